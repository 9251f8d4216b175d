/*
 * Splits the input at its first zero byte into an alias text and a text of #define lines, loads
 * pages from both with LoadAliasMap, then checks them against a second, simpler reading of the
 * same texts. The kept alias lines stay in order, so alias i belongs to page i. Context numbers
 * are compared where the #define is plain; otherwise just their range and origin are checked.
 * FindContextPage is then tried on the loaded pages.
 */
#include "FuzzChecks.h"
#include "InvariantCheck.h"

#include "gui/help/PageList.h"

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Empty lines between CR and LF change nothing here: they hold neither "=" nor "#define ".
QStringList linesOf(const QByteArray& utf8)
{
    static const QRegularExpression lineEnd(u"[\r\n]"_s);
    return QString::fromUtf8(utf8).split(lineEnd);
}

struct Definition {
    QString symbol;
    std::optional<int> plainNumber;  // set for "#define SYMBOL digits" with 1 to 7 digits, not 0
};

QList<Definition> definitionsIn(const QStringList& lines)
{
    static const QRegularExpression plain(u"^ ([0-9]{1,7})$"_s);
    QList<Definition> definitions;
    for (const QString& line : lines) {
        if (!line.startsWith(u"#define "_s))
            continue;
        // 8 is the length of "#define ", so rest starts with the symbol.
        const QString rest = line.sliced(8);
        const qsizetype blank = rest.indexOf(u' ');
        if (blank < 0)
            continue;
        Definition definition{rest.first(blank), std::nullopt};
        // The slice keeps the blank that the pattern starts with. "#define A 5" yields " 5" and
        // matches; a second blank or text behind the digits fails, and plainNumber stays unset.
        const QRegularExpressionMatch match = plain.match(rest.sliced(blank));
        if (match.hasMatch() && match.captured(1).toInt() != 0)
            definition.plainNumber = match.captured(1).toInt();
        definitions.append(definition);
    }
    return definitions;
}

bool sameSymbol(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

void checkFindContextPage(const PageList& pages, int context)
{
    const auto withContext = [&](int wanted) {
        const auto it = std::find_if(pages.cbegin(), pages.cend(), [&](const HelpPage& page) { return page.context == wanted; });
        // -1 stands for no match, and is also the expected result when neither the number nor a
        // page with 0 exists.
        return it == pages.cend() ? qsizetype(-1) : qsizetype(it - pages.cbegin());
    };
    const qsizetype exact = withContext(context);
    expectThat(FindContextPage(pages, context) == (exact >= 0 ? exact : withContext(0)),
               "a context number finds its first page, else the first page without a number");
}

} // namespace

void checkAliasMap(QByteArrayView input)
{
    // Without a zero byte the whole input serves as both texts.
    const qsizetype cut = input.indexOf('\0');
    const QByteArray aliasH = (cut >= 0 ? input.first(cut) : input).toByteArray();
    const QByteArray indexH = (cut >= 0 ? input.sliced(cut + 1) : input).toByteArray();
    const PageList pages = LoadAliasMap(aliasH, indexH);

    QStringList aliases = linesOf(aliasH);
    aliases.removeIf([](const QString& line) { return !line.contains(u'='); });
    const QList<Definition> definitions = definitionsIn(linesOf(indexH));

    expectThat(pages.size() == aliases.size(), "each Alias.h line with '=' gives one page, and only those");
    for (qsizetype i = 0; i < pages.size() && i < aliases.size(); ++i) {
        const qsizetype equals = aliases[i].indexOf(u'=');
        const QString name = aliases[i].first(equals);
        // Later equals signs belong to the path: "a=b=c\d" must give "b=c/d".
        expectThat(pages[i].path == aliases[i].sliced(equals + 1).replace(u'\\', u'/'),
                   "a page is the text after the first '=', with '/' for '\\'");

        const int context = pages[i].context;
        const bool namedBefore = std::any_of(aliases.cbegin(), aliases.cbegin() + i, [&](const QString& earlier) {
            return sameSymbol(earlier.first(earlier.indexOf(u'=')), name);
        });
        // Filtering keeps the order of the lines, so last() below is the symbol's last #define.
        QList<Definition> matching = definitions;
        matching.removeIf([&](const Definition& definition) { return !sameSymbol(definition.symbol, name); });

        if (context != 0) {
            expectThat(!namedBefore, "only the first alias of a symbol gets its number");
            expectThat(!matching.isEmpty(), "a context number comes from a #define of the alias's symbol");
            // The minus sign counts as a character, hence six digits below zero and seven above.
            expectThat(context >= -999999 && context <= 9999999, "a context number has at most seven characters");
        }
        if (!namedBefore && !matching.isEmpty() && matching.last().plainNumber)
            expectThat(context == *matching.last().plainNumber, "the last #define of a symbol sets its number");
    }

    checkFindContextPage(pages, 0);
    checkFindContextPage(pages, 100);
    // Each check searches the list from its start, so the limit of 32 keeps long lists from
    // costing quadratic time.
    for (const HelpPage& page : pages.first(std::min(pages.size(), qsizetype(32))))
        checkFindContextPage(pages, page.context);
}
