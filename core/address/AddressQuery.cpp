/*
 * Gets an address from echo pages: askPage() judges a single page, and queryAddress() returns the
 * first answer with its position in the list, from which confirmation knows which URLs are still
 * unasked.
 */
#include "core/address/AddressQuery.h"

#include "core/address/AnswerText.h"

#include <exception>

std::optional<PageAnswer> askPage(const QString& url, const HttpGetOptions& options)
{
    const HttpResponse response = httpGet(url, options);
    if (!isUsable(response))
        return std::nullopt;
    PageAnswer answer;
    answer.lines = answerLines(response.body);
    answer.address = leadingAddress(answer.lines, options.family == AddressFamily::IPv6 ? 6 : 4);
    if (answer.address.isEmpty())
        return std::nullopt;
    return answer;
}

AddressQueryResult queryAddress(const QStringList& urls, const HttpGetOptions& options)
{
    // The try surrounds the whole loop, so an exception at one page skips the URLs after it too.
    try {
        for (qsizetype at = 0; at < urls.size(); ++at) {
            std::optional<PageAnswer> answer = askPage(urls.at(at), options);
            // A stopped cycle has no answer, not even one that came in just before.
            if (options.stop && options.stop->load())
                return {};
            if (answer)
                return {true, std::move(answer->lines), std::move(answer->address), at};
        }
    } catch (const std::exception&) {
    }
    return {};
}
