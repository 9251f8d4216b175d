/*
 * Turns the DNS sections of the INI file into a list of record settings, leaving out those that
 * cannot work and reporting why. For each section the plain values are read first, then the secret
 * its protocol needs is fetched through SecretFiles, and only then are the settings checked,
 * because the checks look at that secret. Two helpers work on a finished record: one words its
 * line for the start of the program, the other condenses its settings into a fixed-length key.
 */
#include "core/dns/DnsRecordSettings.h"

#include "core/address/FurtherPages.h"
#include "core/dns/Rfc2136Update.h"
#include "core/settings/IniFile.h"
#include "core/settings/SecretFiles.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QUrl>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Case and surrounding spaces do not matter. A missing Protocol arrives as an empty text and gives
// nullopt just as an unknown one does, so the caller has one message for both.
std::optional<DnsProtocol> protocolNamed(const QString& text)
{
    const QString name = text.trimmed().toLower();
    if (name == u"rfc2136")
        return DnsProtocol::Rfc2136;
    if (name == u"dyndns2")
        return DnsProtocol::Dyndns2;
    if (name == u"url")
        return DnsProtocol::Url;
    return std::nullopt;
}

// These names also enter settingsKey(): changing one changes the key of every record with that
// protocol.
QString protocolName(DnsProtocol protocol)
{
    switch (protocol) {
    case DnsProtocol::Rfc2136:
        return u"rfc2136"_s;
    case DnsProtocol::Dyndns2:
        return u"dyndns2"_s;
    case DnsProtocol::Url:
        break;
    }
    return u"url"_s;
}

// Decoding stops at the first invalid character instead of skipping it, so a mistyped secret is
// noticed here. A text that decodes to no bytes is refused too.
bool isBase64(const QString& text)
{
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return !text.isEmpty() && decoded && !decoded.decoded.isEmpty();
}

// Why a record with these settings cannot work; empty when it can.
QString settingsProblem(const DnsRecordSettings& record)
{
    // The first problem found is the one returned. Rfc2136 is settled inside the switch; the other
    // two protocols leave it for the URL checks they share.
    switch (record.protocol) {
    case DnsProtocol::Rfc2136:
        if (record.server.isEmpty())
            return u"Server fehlt"_s;
        if (record.port < 1 || record.port > 65535)
            return u"Port %1 ist ungültig"_s.arg(record.port);
        if (record.keyName.isEmpty())
            return u"KeyName fehlt"_s;
        if (!isSupportedKeyAlgorithm(record.keyAlgorithm))
            return u"KeyAlgorithm %1 wird nicht unterstützt (hmac-sha256, hmac-sha512 oder hmac-sha1)"_s.arg(
                record.keyAlgorithm);
        if (!isBase64(record.keySecret))
            return u"KeySecret ist kein Base64"_s;
        return {};
    case DnsProtocol::Dyndns2:
    case DnsProtocol::Url:
        break;
    }
    const QUrl url(record.url, QUrl::StrictMode);
    if (record.url.isEmpty() || !url.isValid() || url.host().isEmpty()
        || (url.scheme() != u"https" && url.scheme() != u"http"))
        return u"URL fehlt oder ist keine http(s)-URL"_s;
    // An empty pattern is a valid expression, so a missing Success is no problem here.
    if (record.protocol == DnsProtocol::Url && !QRegularExpression(record.success).isValid())
        return u"Success ist kein gültiger regulärer Ausdruck"_s;
    return {};
}

// Reads the keys of every protocol, whichever one the section names; the caller sets
// record.protocol afterwards. Username, Password and Success keep their surrounding spaces, which
// may belong to the value.
DnsRecordSettings readRecord(const IniFile& ini, const QString& section)
{
    DnsRecordSettings record;
    record.section = section;
    record.name = ini.readString(section, u"Name"_s, QString()).trimmed();
    record.server = ini.readString(section, u"Server"_s, QString()).trimmed();
    record.port = ini.readInteger(section, u"Port"_s, 53);
    record.zone = ini.readString(section, u"Zone"_s, QString()).trimmed();
    record.ttl = ini.readInteger(section, u"TTL"_s, 60);
    record.keyName = ini.readString(section, u"KeyName"_s, QString()).trimmed();
    // The member's initial value serves as the fallback, so the default algorithm is defined in
    // one place, the struct.
    record.keyAlgorithm = ini.readString(section, u"KeyAlgorithm"_s, record.keyAlgorithm).trimmed();
    record.keySecret = ini.readString(section, u"KeySecret"_s, QString()).trimmed();
    record.url = ini.readString(section, u"URL"_s, QString()).trimmed();
    record.username = ini.readString(section, u"Username"_s, QString());
    record.password = ini.readString(section, u"Password"_s, QString());
    record.success = ini.readString(section, u"Success"_s, QString());
    return record;
}

// The secret the record's protocol uses, from its file where the INI file names one; why the
// file gives none, or an empty text.
QString readProtocolSecret(const SecretFiles& secrets, DnsRecordSettings& record)
{
    // Replaces the value that readRecord() took straight from the INI file, even when a problem is
    // returned; the caller then drops the record. For the url protocol the whole URL is handled as
    // the secret.
    const QString prefix = u"DNS: [%1] "_s.arg(record.section);
    SecretValue secret;
    switch (record.protocol) {
    case DnsProtocol::Rfc2136:
        secret = secrets.read(record.section, u"KeySecret"_s, prefix);
        record.keySecret = secret.value.trimmed();
        break;
    case DnsProtocol::Dyndns2:
        secret = secrets.read(record.section, u"Password"_s, prefix);
        record.password = secret.value;
        break;
    case DnsProtocol::Url:
        secret = secrets.read(record.section, u"URL"_s, prefix);
        record.url = secret.value.trimmed();
        break;
    }
    return secret.problem;
}

} // namespace

// The records come back in the order of ini.sections(). A section with a problem costs only
// itself: it is reported with its first problem and the loop goes on.
QList<DnsRecordSettings> readDnsRecords(const IniFile& ini, const QString& iniPath,
                                        const std::function<void(const QString& line)>& report)
{
    const SecretFiles secrets(ini, iniPath, report);
    QList<DnsRecordSettings> records;
    for (const QString& section : ini.sections()) {
        // A section of comments alone counts as absent, as every other section does.
        if (!section.startsWith(u"DNS"_s, Qt::CaseInsensitive) || !ini.sectionExists(section))
            continue;
        const std::optional<DnsProtocol> protocol = protocolNamed(ini.readString(section, u"Protocol"_s, QString()));
        DnsRecordSettings record = readRecord(ini, section);
        QString problem;
        if (!protocol)
            problem = u"Protocol fehlt oder ist unbekannt (rfc2136, dyndns2 oder url)"_s;
        else if (record.name.isEmpty())
            problem = u"Name fehlt"_s;
        else {
            // Must come before the next two calls, since both switch on record.protocol to choose
            // what to read and check.
            record.protocol = *protocol;
            problem = readProtocolSecret(secrets, record);
            if (problem.isEmpty())
                problem = settingsProblem(record);
        }
        if (!problem.isEmpty()) {
            report(u"DNS: [%1] wird übergangen: %2."_s.arg(section, problem));
            continue;
        }
        records.append(record);
    }
    return records;
}

QString dnsStartLine(const DnsRecordSettings& record)
{
    QString where;
    if (record.protocol == DnsProtocol::Rfc2136) {
        // Only an IPv6 address has a colon; it is bracketed before the port as in a URL.
        const bool ipv6 = record.server.contains(u':');
        where = (ipv6 ? u'[' + record.server + u']' : record.server) + u':' + QString::number(record.port);
    } else {
        where = urlHost(record.url);
    }
    return u"DNS: %1 (%2, %3)"_s.arg(record.name, protocolName(record.protocol), where);
}

// The section name is not part of the key, so renaming a section leaves it unchanged. The secrets
// are part of it, so a new password gives a new key. The result is 64 hexadecimal digits.
QByteArray settingsKey(const DnsRecordSettings& record)
{
    // Each value with its length before it, so that no two different settings run together into
    // the same text.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The order of the values is part of the key. The algorithm goes in as lower case, so a change
    // of case alone does not count as a new setting.
    for (const QString& value : {protocolName(record.protocol), record.name, record.server,
                                 QString::number(record.port), record.zone, QString::number(record.ttl),
                                 record.keyName, record.keyAlgorithm.toLower(), record.keySecret, record.url,
                                 record.username, record.password, record.success}) {
        const QByteArray bytes = value.toUtf8();
        // Name "ab" and server "c" enter as "2:ab1:c", name "a" and server "bc" as "1:a2:bc";
        // without the lengths both would be "abc". The length counts UTF-8 bytes, not characters.
        hash.addData(QByteArray::number(bytes.size()) + ':');
        hash.addData(bytes);
    }
    return hash.result().toHex();
}
