#include "gui/help/ContentsParser.h"

#include "gui/help/CharacterReferences.h"
#include "gui/help/HelpText.h"

#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString kListOpen = u"<UL>"_s;
const QString kListClose = u"</UL>"_s;
const QString kItem = u"<LI>"_s;
const QString kNameParam = u"<param name=\"Name\""_s;
const QString kLocalParam = u"<param name=\"Local\""_s;

} // namespace

QString SitemapValue(const QString& line)
{
    static const QString marker = u"value=\""_s;
    const QString trimmed = trimControls(line);
    const qsizetype start = trimmed.indexOf(marker);
    if (start < 0)
        return {};
    const qsizetype from = start + marker.size();
    const qsizetype quote = trimmed.indexOf(u'"', from);
    return quote < 0 ? trimmed.sliced(from) : trimmed.sliced(from, quote - from);
}

void ParseSitemapLevel(SitemapLines& pending, std::vector<ContentsNode>& level, PageList& pages)
{
    // The open list levels, innermost last: a stack of our own rather than recursion, so a deeply
    // nested file cannot exhaust the call stack. Only the innermost level is ever appended to, so
    // the outer levels' pointers stay valid.
    struct OpenLevel {
        std::vector<ContentsNode>* nodes;
        // The entry that Name and Local lines fill in: the last one opened by "<LI>" until its
        // Local has been read.
        std::optional<size_t> current;
        // A nested list hangs under the last entry of this level, or under the level's own parent
        // (beside this level's entries) while the level has none yet.
        std::optional<size_t> last;
    };
    std::vector<OpenLevel> open{{&level, std::nullopt, std::nullopt}};

    while (!pending.atEnd() && !open.empty()) {
        const QString& line = pending.lines.at(pending.next);
        ++pending.next;
        OpenLevel& top = open.back();
        if (line.contains(kListClose)) {
            open.pop_back();
            continue;
        }
        if (line.contains(kListOpen)) {
            std::vector<ContentsNode>* children = top.last ? &(*top.nodes)[*top.last].children : top.nodes;
            open.push_back({children, std::nullopt, std::nullopt});
            continue;
        }
        if (line.contains(kItem)) {
            top.nodes->emplace_back();
            top.current = top.last = top.nodes->size() - 1;
        }
        if (top.current) {
            ContentsNode& node = (*top.nodes)[*top.current];
            if (line.contains(kNameParam))
                node.text = decodeCharacterReferences(SitemapValue(line));
            if (line.contains(kLocalParam)) {
                QString local = SitemapValue(line);
                qsizetype index = indexOfPage(pages, local);
                if (index < 0) {
                    pages.append(HelpPage{local.replace(u'\\', u'/'), 0});
                    index = pages.size() - 1;
                }
                node.page = index;
                top.current.reset();
            }
        }
    }
}

std::vector<ContentsNode> ParseContentsFile(const QByteArray& utf8, PageList& pages)
{
    SitemapLines pending{splitLines(QString::fromUtf8(utf8))};
    std::vector<ContentsNode> root;
    while (!pending.atEnd()) {
        const bool opensList = pending.lines.at(pending.next).contains(kListOpen);
        ++pending.next;
        if (opensList)
            ParseSitemapLevel(pending, root, pages);
    }
    return root;
}

bool isContentsFile(const QString& path)
{
    return fileExtension(path).compare(u".hhc"_s, Qt::CaseInsensitive) == 0;
}
