/*
 * Rewrites the percent signs in image and stylesheet references of an HTML text and copies all
 * other text unchanged. One expression finds the tags and a second finds the values inside each
 * tag; the result is pieced together from the stretches between the matches.
 */
#include "gui/help/ResourceReferences.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

QString keepResourceReferencesAsWritten(const QString& html)
{
    static const QRegularExpression resourceTag(u"<(?:img|link)\\b[^>]*>"_s, QRegularExpression::CaseInsensitiveOption);
    // The attribute's value, quoted either way or bare; "data-src" and the like are other attributes.
    static const QRegularExpression reference(u"(?<=\\s)(?:src|href)\\s*=\\s*(\"[^\"]*\"|'[^']*'|[^\\s\"'>]+)"_s,
                                              QRegularExpression::CaseInsensitiveOption);
    if (!html.contains(u'%'))
        return html;

    QString result;
    result.reserve(html.size() + 64);
    qsizetype copied = 0;
    for (const QRegularExpressionMatch& tag : resourceTag.globalMatch(html)) {
        const QString tagText = tag.captured();
        if (!tagText.contains(u'%'))
            continue;
        QString escaped;
        qsizetype tagCopied = 0;
        // Group 1 includes any quotes, which the replacement leaves alone: src="a%41.png" becomes
        // src="a%2541.png". tagCopied marks how much of the tag has already been taken over.
        for (const QRegularExpressionMatch& value : reference.globalMatch(tagText)) {
            escaped += QStringView(tagText).sliced(tagCopied, value.capturedStart(1) - tagCopied);
            escaped += value.captured(1).replace(u"%"_s, u"%25"_s);
            tagCopied = value.capturedEnd(1);
        }
        escaped += QStringView(tagText).sliced(tagCopied);
        result += QStringView(html).sliced(copied, tag.capturedStart() - copied);
        result += escaped;
        copied = tag.capturedEnd();
    }
    // Adds the text after the last rewritten tag, or the whole text when no tag was rewritten.
    result += QStringView(html).sliced(copied);
    return result;
}
