#pragma once

#include <QString>

// A changed answer as change handling hands it to each step: every step reads this value, never
// state that a later cycle may overwrite, so an MQTT publish that comes after its cycle has ended
// still carries the answer it was made for.
struct AddressChange {
    QString answer;     // the full answer, for MQTT, Telegram and the database
    QString firstLine;  // for the command and the daily log
    QString stamp;      // the query's date and time, as the event log and the daily log show it
    QString address;    // the address the answer begins with, for the DNS records
};
