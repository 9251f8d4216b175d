/*
 * Parses INI text into sections that hold their entries in file order, and answers lookups from
 * them. load() reads the file and hands the bytes to loadFromData(), which replaces whatever was
 * held before. Lookups go through findSection(), which folds the section name the same way as the
 * parser; keys keep their spelling and are compared without case on reading.
 */
#include "core/settings/IniFile.h"

#include <QFile>
#include <QFileInfo>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// A value written in matching quotes loses them, so blanks at its ends can be kept.
QString unquoted(const QString& value)
{
    // The size test keeps a lone quote from counting as a pair. Only the outer pair goes, and
    // nothing inside is unescaped: "a"b" gives a"b.
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == u'"' || first == u'\'') && value.back() == first)
            return value.sliced(1, value.size() - 2);
    }
    return value;
}

// Only a plain decimal number counts: optional sign, ASCII digits, nothing else.
bool isDecimalInteger(const QString& text)
{
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    // Rejects empty text as well as a sign without digits.
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
    }
    return true;
}

} // namespace

bool IniFile::exists(const QString& path)
{
    // A dangling symlink is something too: load() then reports why it cannot be read.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

void IniFile::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(u"Cannot read \"%1\": %2"_s.arg(path, file.errorString()).toStdString());
    const QByteArray data = file.readAll();
    // readAll() has no error result of its own, so a failed read would otherwise pass for a short
    // or empty file.
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error(u"Cannot read \"%1\": %2"_s.arg(path, file.errorString()).toStdString());
    loadFromData(data);
}

void IniFile::loadFromData(const QByteArray& utf8)
{
    m_sections.clear();
    m_sectionOrder.clear();

    // Skipped here rather than left to the decoder, whose BOM handling is not documented.
    QByteArrayView bytes(utf8);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    QString text = QString::fromUtf8(bytes);
    // Files edited on other systems may end their lines with CR LF or a bare CR.
    text.replace(u'\r', u'\n');

    // Points into the hash, where an insertion may move the sections. That is harmless here
    // because only a section header inserts, and it sets the pointer anew.
    Section* current = nullptr;
    for (const QString& rawLine : text.split(u'\n', Qt::SkipEmptyParts)) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty())
            continue;
        if (line.size() >= 2 && line.front() == u'[' && line.back() == u']') {
            const QString name = line.sliced(1, line.size() - 2).trimmed();
            // Must come before the operator[] below, which creates the section and would make
            // every name look known.
            if (!m_sections.contains(name.toCaseFolded()))
                m_sectionOrder.append(name);
            current = &m_sections[name.toCaseFolded()];
            continue;
        }
        // Lines before the first header belong to no section and are dropped. Only ";" at the
        // start marks a comment; within a value it is kept.
        if (!current || line.front() == u';')
            continue;
        // Set before the search for "=", so a line without one still makes the section exist.
        current->present = true;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        // Splits at the first "=", so a URL ending in "?a=b" stays whole.
        current->entries.append({line.first(eq).trimmed(), unquoted(line.sliced(eq + 1).trimmed())});
    }
}

const IniFile::Section* IniFile::findSection(const QString& section) const
{
    // The pointer returned holds only until the next load.
    const auto it = m_sections.constFind(section.toCaseFolded());
    return it == m_sections.cend() ? nullptr : &it.value();
}

bool IniFile::sectionExists(const QString& section) const
{
    const Section* s = findSection(section);
    return s && s->present;
}

QStringList IniFile::sections() const
{
    return m_sectionOrder;
}

QStringList IniFile::keys(const QString& section) const
{
    QStringList names;
    if (const Section* s = findSection(section)) {
        for (const Entry& entry : s->entries)
            names.append(entry.key);
    }
    return names;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const
{
    if (const Section* s = findSection(section)) {
        for (const Entry& entry : s->entries) {
            // The first of several equal keys wins, and a key with an empty value returns that
            // empty value, not the default.
            if (entry.key.compare(key, Qt::CaseInsensitive) == 0)
                return entry.value;
        }
    }
    return defaultValue;
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const
{
    const QString text = readString(section, key, QString());
    if (!isDecimalInteger(text))
        return defaultValue;
    bool ok = false;
    // Digits alone do not ensure a fit: 99999999999 passes the check above but overflows int, so
    // the default is returned.
    const int value = text.toInt(&ok, 10);
    return ok ? value : defaultValue;
}
