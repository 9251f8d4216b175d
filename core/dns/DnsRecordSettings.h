#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

class IniFile;

// How a record is kept up to date.
enum class DnsProtocol {
    Rfc2136,  // a dynamic update signed with TSIG, sent to the zone's primary server
    Dyndns2,  // the common update protocol of dynamic-DNS providers
    Url,      // a provider's own update URL, with the address put in for $IP$
};

// One record that follows the watched address: an INI section whose name begins with "DNS".
struct DnsRecordSettings {
    QString section;  // as the INI file spells it, e.g. "DNS-home"
    DnsProtocol protocol = DnsProtocol::Rfc2136;
    QString name;  // dyndns2: one or more names, separated by commas

    // rfc2136
    QString server;  // the zone's primary: a host name or an address
    int port = 53;
    QString zone;  // empty: the zone is asked of the server (the SOA of name)
    int ttl = 60;
    QString keyName;
    QString keyAlgorithm = QStringLiteral("hmac-sha256");  // hmac-sha256, hmac-sha512 or hmac-sha1
    QString keySecret;  // base64

    // dyndns2 and url
    QString url;       // url: with $IP$ where the address goes
    QString username;  // dyndns2
    QString password;  // dyndns2
    QString success;   // url: a regular expression the body must match; empty: any 2xx status
};

// The [DNS…] sections in file order. A section without a usable Protocol or Name, or with
// settings that cannot work (an unknown key algorithm, a secret that is no base64, a secret file
// that cannot be read), is reported through report with the reason and left out. The protocol's
// secret (KeySecret, Password, URL) may stand in a file of its own that the INI file at iniPath
// names (KeySecretFile, PasswordFile, URLFile), as SecretFiles reads it.
QList<DnsRecordSettings> readDnsRecords(const IniFile& ini, const QString& iniPath,
                                        const std::function<void(const QString& line)>& report);

// The start-up line of a record: "DNS: home.example.org (rfc2136, 192.0.2.53:53)", with the host
// of the URL for the HTTP protocols, never the URL itself.
QString dnsStartLine(const DnsRecordSettings& record);

// A hash of every setting of the record, secrets included (those read from files too): what its
// remembered state is kept under, so that a changed setting (a corrected password, in the INI file
// or in its own file) starts it afresh. Hex text.
QByteArray settingsKey(const DnsRecordSettings& record);
