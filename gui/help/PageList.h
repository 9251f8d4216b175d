#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The help window's page list: member paths that tree nodes and search results refer to by
// index. Entries are only ever appended, so an index stays valid while the window lives.
struct HelpPage {
    QString path;
    int context = 0;  // 0: no context number
};
using PageList = QList<HelpPage>;

// Index of the first entry whose path equals `path` without regard to ASCII case, or -1.
qsizetype indexOfPage(const PageList& pages, const QString& path);

// The pages named by Alias.h ("SYMBOL=page" lines), each with the context number that Index.h
// ("#define SYMBOL number" lines) gives its symbol.
PageList LoadAliasMap(const QByteArray& aliasH, const QByteArray& indexH);

// Index of the first entry with this context number; failing that, of the first entry without
// one; failing that, -1.
qsizetype FindContextPage(const PageList& pages, int context);
