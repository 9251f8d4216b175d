#pragma once

#include <QString>

#include <chrono>

// What a desktop notification says: its summary and its body, both plain text.
struct DesktopNotice {
    QString summary;
    QString body;
};

// The address that change handling handed on, with the one it replaced and how long that one held.
DesktopNotice addressChangedNotice(const QString& previousAddress, const QString& address,
                                   std::chrono::seconds previousHeld);
// No echo page answered; the last address, if there was one, is named.
DesktopNotice connectionLostNotice(const QString& lastAddress);
// The first answer after a lost connection, with how long the line was gone.
DesktopNotice connectionBackNotice(const QString& address, std::chrono::seconds gone);
// A DNS record has begun to fail; the reason as the event log names it.
DesktopNotice dnsRecordFailedNotice(const QString& name, const QString& reason);
