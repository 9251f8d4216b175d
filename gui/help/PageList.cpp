/*
 * Builds the page list by joining two text files on their symbols, and looks entries up by path or
 * by context number. Both lookups are linear and take the first match, so the order of the list
 * decides between duplicates.
 */
#include "gui/help/PageList.h"

#include "gui/help/HelpText.h"

#include <optional>

using namespace Qt::StringLiterals;

namespace {

std::optional<int> decimalNumber(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? std::optional(value) : std::nullopt;
}

// The context number a "#define SYMBOL number" line gives, with its symbol; nothing for any other line.
std::optional<std::pair<QString, int>> definition(const QString& line)
{
    // For "#define ABC 12" the rest is "ABC 12", blank is 3, and the field starting there holds "
    // 12", which gives the pair ("ABC", 12).
    static const QString prefix = u"#define "_s;
    if (!line.startsWith(prefix))
        return std::nullopt;
    const QString rest = line.sliced(prefix.size());
    const qsizetype blank = rest.indexOf(u' ');
    if (blank < 0)
        return std::nullopt;
    // The number field is eight characters wide, counted from the blank after the symbol.
    const std::optional<int> number = decimalNumber(trimControls(rest.mid(blank, 8)));
    // 0 marks a page without a context number in HelpPage, so it cannot serve as a number here.
    if (!number || *number == 0)
        return std::nullopt;
    return std::pair(rest.first(blank), *number);
}

} // namespace

qsizetype indexOfPage(const PageList& pages, const QString& path)
{
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (sameIgnoringAsciiCase(pages.at(i).path, path))
            return i;
    }
    return -1;
}

PageList LoadAliasMap(const QByteArray& aliasH, const QByteArray& indexH)
{
    PageList pages;
    // Until the last loop, path holds the whole "SYMBOL=page" line, because the symbol is still
    // needed for the match with the definitions.
    for (const QString& line : splitLines(QString::fromUtf8(aliasH)))
        pages.append(HelpPage{line, 0});

    for (const QString& line : splitLines(QString::fromUtf8(indexH))) {
        const auto found = definition(line);
        if (!found)
            continue;
        // Only the first entry with the symbol gets the number. When a symbol is defined twice,
        // the later definition overwrites the earlier one.
        for (HelpPage& page : pages) {
            const qsizetype equals = page.path.indexOf(u'=');
            if (equals >= 0 && page.path.first(equals).compare(found->first, Qt::CaseInsensitive) == 0) {
                page.context = found->second;
                break;
            }
        }
    }

    // Runs backwards so that removing an entry does not shift those still to be visited.
    // "ABC=html\a.htm" becomes "html/a.htm"; lines without "=" are dropped.
    for (qsizetype i = pages.size() - 1; i >= 0; --i) {
        const qsizetype equals = pages.at(i).path.indexOf(u'=');
        if (equals < 0)
            pages.removeAt(i);
        else
            pages[i].path = pages.at(i).path.sliced(equals + 1).replace(u'\\', u'/');
    }
    return pages;
}

qsizetype FindContextPage(const PageList& pages, int context)
{
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (pages.at(i).context == context)
            return i;
    }
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (pages.at(i).context == 0)
            return i;
    }
    return -1;
}
