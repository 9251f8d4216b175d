#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// Read-only INI reader for quorix.ini. QSettings would sort the keys and has
// its own quoting and comment rules, so the Link key order and the quoting of
// values would be lost.
class IniFile {
public:
    // True when anything exists at the path (a directory there makes load() fail,
    // which is how an unreadable file shows up).
    static bool exists(const QString& path);
    // Reads the file as UTF-8 (a leading UTF-8 BOM is skipped). Throws
    // std::runtime_error with a readable message naming the file when it cannot be read.
    void load(const QString& path);
    // Same parsing on text already in memory.
    void loadFromData(const QByteArray& utf8);

    // Present means at least one non-comment line in it.
    bool sectionExists(const QString& section) const;
    // Section names as the file spells them, in file order, each once (the first spelling of a
    // name that comes again), those without a non-comment line included.
    QStringList sections() const;
    // Key names in file order, duplicates included.
    QStringList keys(const QString& section) const;
    QString readString(const QString& section, const QString& key, const QString& defaultValue) const;
    int readInteger(const QString& section, const QString& key, int defaultValue) const;

private:
    struct Entry {
        QString key;
        QString value;
    };
    struct Section {
        bool present = false;
        QList<Entry> entries;
    };

    const Section* findSection(const QString& section) const;

    // Keyed by the case-folded section name, so "[prog]" and "[Prog]" are one section.
    QHash<QString, Section> m_sections;
    QStringList m_sectionOrder;
};
