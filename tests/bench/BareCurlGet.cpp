/*
 * Fetches one URL with a blocking libcurl transfer, whose write callback gathers the body in a
 * string.
 */
#include "BareCurlGet.h"

#include <curl/curl.h>

#include <memory>

namespace {

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

size_t collectBody(char* data, size_t size, size_t count, void* buffer)
{
    static_cast<std::string*>(buffer)->append(data, size * count);
    return size * count;
}

} // namespace

std::string bareCurlGet(const char* url, bool noSignal)
{
    std::string body;
    const std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    curl_easy_setopt(curl.get(), CURLOPT_URL, url);
    if (noSignal)
        curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &collectBody);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
    // Drops a partly received body. An HTTP error such as 404 still returns its page, since
    // CURLOPT_FAILONERROR is not set.
    if (curl_easy_perform(curl.get()) != CURLE_OK)
        body.clear();
    return body;
}
