/*
 * Keeps a table of record states in memory and mirrors it to one JSON file. load fills the table,
 * entry reads from it, and store and forgetOtherKeysOf change it and then write the whole table
 * through save. load has to come first, because a save without it would replace the file with only
 * the entries added since.
 */
#include "core/dns/DnsStateFile.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFileInfo>
#include <QSaveFile>

#include <stdexcept>

using namespace Qt::StringLiterals;

DnsStateFile::DnsStateFile(const QString& folder)
    : m_path(QDir(folder.isEmpty() ? QDir::currentPath() : folder).filePath(u"dns-state.json"_s))
{
}

QString DnsStateFile::path() const
{
    return m_path;
}

void DnsStateFile::load()
{
    m_entries.clear();
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Damaged JSON, or a file cut off by the 1 MiB limit, parses to a null document, and the
    // chained lookups then yield no records instead of an error.
    const QJsonObject records = QJsonDocument::fromJson(file.read(1024 * 1024)).object()[u"records"_s].toObject();
    for (auto it = records.begin(); it != records.end(); ++it) {
        const QJsonObject record = it.value().toObject();
        m_entries.insert(it.key(), Entry{record[u"section"_s].toString(), record[u"name"_s].toString(),
                                         record[u"acceptedAddress"_s].toString(), record[u"refusal"_s].toString()});
    }
}

DnsStateFile::Entry DnsStateFile::entry(const QString& key) const
{
    // An unknown key gives an Entry with empty fields, which reads as no accepted address and no
    // refusal.
    return m_entries.value(key);
}

void DnsStateFile::store(const QString& key, const Entry& entry)
{
    // Inserted before the write, so the entry holds in memory even when save throws.
    m_entries.insert(key, entry);
    save();
}

void DnsStateFile::forgetOtherKeysOf(const QString& section, const QString& family, const QString& key)
{
    // With family "4" only keys ending in "/4" can go, so the section's IPv6 entry stays.
    const QString suffix = u'/' + family;
    const qsizetype before = m_entries.size();
    m_entries.removeIf([&](const auto& item) {
        return item.key() != key && item.key().endsWith(suffix) && item.value().section == section;
    });
    if (m_entries.size() != before)
        save();
}

void DnsStateFile::save() const
{
    QJsonObject records;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        QJsonObject record{{u"section"_s, it->section}, {u"name"_s, it->name}};
        if (!it->acceptedAddress.isEmpty())
            record[u"acceptedAddress"_s] = it->acceptedAddress;
        if (!it->refusal.isEmpty())
            record[u"refusal"_s] = it->refusal;
        records[it.key()] = record;
    }
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // QSaveFile writes to a temporary file that commit renames over the old one, so a failed write
    // leaves the previous state intact.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(u"Cannot write \"%1\": %2"_s.arg(m_path, file.errorString()).toStdString());
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    file.write(QJsonDocument(QJsonObject{{u"records"_s, records}}).toJson());
    if (!file.commit())
        throw std::runtime_error(u"Cannot write \"%1\": %2"_s.arg(m_path, file.errorString()).toStdString());
}
