#pragma once

#include <string>

// The anchor the tool's query is measured against: the least a client does for one GET with
// libcurl, a fresh handle, the URL and a buffer for the body. Without CURLOPT_NOSIGNAL libcurl
// swaps the SIGPIPE handler around each step, about 16 sigaction calls a transfer; the tool's
// client sets it, so that variant can be asked for too. An empty body when the transfer fails.
std::string bareCurlGet(const char* url, bool noSignal = false);
