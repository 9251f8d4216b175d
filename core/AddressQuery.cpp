/*
 * Asks one page after another, turns each usable body into lines and stops at the first accepted
 * answer.
 */
#include "core/AddressQuery.h"

#include "core/AnswerText.h"

#include <exception>

AddressQueryResult queryAddress(const QStringList& urls, const HttpGetOptions& options)
{
    AddressQueryResult result;
    try {
        for (const QString& url : urls) {
            // Reset for every URL: when a page without a leading digit is followed by a failing
            // one, its lines stay in the result but no longer count as an answer.
            result.answered = false;
            const HttpResponse response = httpGet(url, options);
            // A stopped cycle has no answer, not even one that came in just before.
            if (options.stop && options.stop->load())
                return {};
            if (!isUsable(response))
                continue;
            result.lines = answerLines(response.body);
            result.answered = true;
            if (isAcceptedAnswer(result.lines))
                break;
        }
    } catch (const std::exception&) {
        result.answered = false;
    }
    return result;
}
