#pragma once

#include "gui/help/PageList.h"

#include <QString>
#include <QStringList>

#include <vector>

// Reads the help package's contents file (an HTML Help sitemap, Quorix.hhc) into tree nodes.
// The reader relies only on the tokens "<UL>", "</UL>", "<LI>", <param name="Name" and
// <param name="Local" (exact, case-sensitive substrings of a line) and on value=".

struct ContentsNode {
    QString text = QStringLiteral("#");  // "#" until the entry's Name has been read
    qsizetype page = -1;                 // index into the page list; -1: the entry names no page
    std::vector<ContentsNode> children;
};

// The lines of the contents file not read yet, first line first.
struct SitemapLines {
    QStringList lines;
    qsizetype next = 0;

    bool atEnd() const { return next >= lines.size(); }
};

// The value of a param line: the text after the first value=" up to the next double quote, or to
// the end of the line when none follows. Blanks and control characters around the line are
// ignored. A line without value=" has the empty value.
QString SitemapValue(const QString& line);

// Reads one list level from `pending` and adds its entries to `level` (the children of the level's
// parent). Pages the entries name are looked up in `pages`, ignoring case; new ones are appended.
void ParseSitemapLevel(SitemapLines& pending, std::vector<ContentsNode>& level, PageList& pages);

// The whole contents file: every top-level list adds its entries at the root.
std::vector<ContentsNode> ParseContentsFile(const QByteArray& utf8, PageList& pages);

// Whether a member path names a contents file (extension ".hhc", any letter case).
bool isContentsFile(const QString& path);
