#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Small ZIP archives that the help tests write themselves, for the cases the shipped help
// package cannot show.
struct ArchiveMember {
    QString name;
    QByteArray bytes;
    bool stored = false;  // false: deflate-compressed
};

// A ZIP archive holding the members in the given order. Throws std::runtime_error when libzip
// cannot write it.
QByteArray makeZipArchive(const QList<ArchiveMember>& members);
