#pragma once

#include <QHash>
#include <QString>

// What Quorix remembers of its DNS records between starts, in "dns-state.json" beside the daily
// logs: for each record (by the key of its settings and the watched family) the address of the
// last update the provider accepted, and a refusal that stopped its updates. It holds the record's
// section and name for the reader, and never a secret nor a URL.
class DnsStateFile {
public:
    struct Entry {
        QString section;
        QString name;
        QString acceptedAddress;  // empty: no update accepted, or not known
        QString refusal;          // empty: updates go on
    };

    explicit DnsStateFile(const QString& folder);  // empty: the working directory

    QString path() const;
    // Reads the file once; a missing or unreadable file is an empty state. Throws nothing.
    void load();
    Entry entry(const QString& key) const;
    // Sets the entry and writes the file at once (replaced whole, readable by the owner only).
    // Throws std::runtime_error naming the file when it cannot be written.
    void store(const QString& key, const Entry& entry);
    // Forgets the entries of the same section and family under another key: settings that have
    // changed since, whose refusal no longer holds.
    void forgetOtherKeysOf(const QString& section, const QString& family, const QString& key);

private:
    void save() const;

    QString m_path;
    QHash<QString, Entry> m_entries;
};
