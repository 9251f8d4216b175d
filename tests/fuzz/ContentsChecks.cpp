/*
 * Parses arbitrary bytes as a help contents file and compares the resulting tree with a second,
 * much simpler reading of the same bytes line by line. checkHelpContents runs the parser on a page
 * list that already holds one entry, walks the tree for its node count, depth and used page
 * indexes, and sets these against the list tokens. Each line then goes on its own through the
 * sitemap value and character reference checks. A broken rule leaves through the exception of
 * expectThat, so the steps after it rely on the rules before it.
 */
#include "FuzzChecks.h"
#include "InvariantCheck.h"

#include "gui/help/CharacterReferences.h"
#include "gui/help/ContentsParser.h"
#include "gui/help/PageList.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Code units 0 to 32: tab, CR and space count, a no-break space (160) does not.
bool isBlankOrControl(QChar c)
{
    return c.unicode() <= 32;
}

// What the list tokens alone say about the tree: at each line the list depth changes or, inside
// a list, "<LI>" opens one entry.
struct ListShape {
    qsizetype entries = 0;
    int maxDepth = 0;
};

ListShape listShape(const QStringList& lines)
{
    ListShape shape;
    int depth = 0;
    for (const QString& line : lines) {
        // The order of the branches decides a line with several tokens, which counts for one of
        // them only: inside a list "</UL>" wins over "<UL>", and that over "<LI>". A "</UL>"
        // outside a list is ignored, so depth never falls below 0.
        if (depth > 0 && line.contains(u"</UL>"_s)) {
            --depth;
        } else if (line.contains(u"<UL>"_s)) {
            ++depth;
            shape.maxDepth = std::max(shape.maxDepth, depth);
        } else if (depth > 0 && line.contains(u"<LI>"_s)) {
            ++shape.entries;
        }
    }
    return shape;
}

struct TreeShape {
    qsizetype nodes = 0;
    int depth = 0;
};

void walk(const std::vector<ContentsNode>& level, int depth, const PageList& pages, QSet<qsizetype>& usedPages,
          TreeShape& shape)
{
    for (const ContentsNode& node : level) {
        ++shape.nodes;
        shape.depth = std::max(shape.depth, depth);
        expectThat(node.page >= -1 && node.page < pages.size(), "a node's page is -1 or an entry of the page list");
        // -1 goes into the set too; the caller looks up only indexes of appended pages, which
        // start at 1.
        usedPages.insert(node.page);
        walk(node.children, depth + 1, pages, usedPages, shape);
    }
}

void checkSitemapValue(const QString& line)
{
    const QString value = SitemapValue(line);
    expectThat(!value.contains(u'"'), "a sitemap value holds no double quote");
    static const QString marker = u"value=\""_s;
    const qsizetype start = line.indexOf(marker);
    if (start < 0) {
        expectThat(value.isEmpty(), "a line without value=\" has the empty value");
        return;
    }
    const QStringView after = QStringView(line).sliced(start + marker.size());
    expectThat(after.startsWith(value), "the value is the text after the first value=\"");
    const QStringView rest = after.sliced(value.size());
    // An unclosed value="abc with two blanks behind it gives abc and leaves just the blanks. An
    // empty rest passes as well, since all_of holds for an empty range.
    expectThat(rest.startsWith(u'"') || std::all_of(rest.cbegin(), rest.cend(), isBlankOrControl),
               "the value ends at a double quote or at the end of the trimmed line");
}

// Every character as a numeric reference, decimal and hexadecimal in turn; NUL names no
// character and stays as it is.
QString asNumericReferences(const QString& text)
{
    QString encoded;
    encoded.reserve(text.size() * 10);
    bool hex = false;
    // Going by code points makes a surrogate pair one reference, not two.
    for (const char32_t character : text.toUcs4()) {
        if (character == 0) {
            encoded += QChar(0);
        } else {
            encoded += hex ? u"&#x"_s : u"&#"_s;
            const uint base = hex ? 16 : 10;
            // The largest code point, 1114111, has seven decimal digits, so eight places are
            // enough.
            char16_t digits[8];
            int count = 0;
            // The digits come out lowest first and are written backwards: 65 is stored as 5, 6 and
            // written as 65, or in hexadecimal as 1, 4 and written as 41. "AB" thus becomes
            // "&#65;&#x42;".
            for (uint rest = character; rest > 0; rest /= base)
                digits[count++] = u"0123456789abcdef"[rest % base];
            while (count > 0)
                encoded += QChar(digits[--count]);
            encoded += u';';
        }
        hex = !hex;
    }
    return encoded;
}

void checkCharacterReferences(const QString& text)
{
    const QString decoded = decodeCharacterReferences(text);
    expectThat(decoded.size() <= text.size(), "decoding never makes a text longer");
    if (!text.contains(u'&'))
        expectThat(decoded == text, "a text without '&' stays as it is");
    // This holds only if decoding makes a single pass: "&lt;" becomes "&amp;lt;", which must give
    // "&lt;" again and not "<".
    expectThat(decodeCharacterReferences(QString(text).replace(u'&', u"&amp;"_s)) == text,
               "&amp; for every '&' decodes back to the text");
    expectThat(decodeCharacterReferences(asNumericReferences(text)) == text,
               "numeric references decode back to their characters");
}

} // namespace

void checkHelpContents(QByteArrayView input)
{
    const QByteArray data = input.toByteArray();
    // One entry in front lets the check below see whether the parser touches what the list held
    // before.
    const PageList aliasPages{HelpPage{u"Index.htm"_s, 100}};
    PageList pages = aliasPages;
    const std::vector<ContentsNode> root = ParseContentsFile(data, pages);

    expectThat(pages.size() >= aliasPages.size() && pages[0].path == aliasPages[0].path
                   && pages[0].context == aliasPages[0].context,
               "the parser only appends to the page list");
    QSet<qsizetype> usedPages;
    TreeShape tree;
    // The top level counts as depth 1, as an entry of the outermost list does in listShape.
    walk(root, 1, pages, usedPages, tree);
    for (qsizetype i = aliasPages.size(); i < pages.size(); ++i) {
        expectThat(usedPages.contains(i), "an appended page belongs to a node");
        expectThat(!pages[i].path.contains(u'\\') && pages[i].context == 0,
                   "an appended page has '/' for '\\' and no context number");
    }

    // Empty lines between CR and LF change nothing here: the tokens hold no line end.
    static const QRegularExpression lineEnd(u"[\r\n]"_s);
    const QStringList lines = QString::fromUtf8(data).split(lineEnd);
    const ListShape shape = listShape(lines);
    expectThat(tree.nodes == shape.entries, "each <LI> line inside a list makes one node, and only those");
    // Not equal, because a list without entries adds depth but no node: two nested "<UL>" without
    // any "<LI>" give 2 against 0.
    expectThat(tree.depth <= shape.maxDepth, "nodes nest no deeper than the lists");

    for (const QString& line : lines) {
        checkSitemapValue(line);
        checkCharacterReferences(line);
    }
}
