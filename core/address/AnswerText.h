#pragma once

#include "core/address/TextLines.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// How the body of an echo page becomes an answer: its lines, the acceptance test, its first line
// and the full answer that the channels receive.

// Decodes the body (a byte-order mark selects UTF-8 or UTF-16 and is dropped, otherwise UTF-8)
// and splits it at CR, LF and CR LF; a final line break adds no empty line.
QStringList answerLines(const QByteArray& body);

// The address an answer begins with, in the family watched (4 or 6), written as addresses are
// compared: IPv4 in dotted decimal, IPv6 as inet_ntop writes it (lower case, compressed). Leading blanks
// and line breaks do not count. The address must end the text or be followed by a character that
// cannot continue it (a line break, a blank, "<", ",", ";", "(" and the like). Empty when the
// answer begins with anything else, among them an IPv4-mapped IPv6 address, a date, a status text
// such as "503 Service Unavailable", or an address of the other family.
QString leadingAddress(const QStringList& lines, int ipVersion);

// True when the answer begins with an address of the watched family (see leadingAddress).
bool isAcceptedAnswer(const QStringList& lines, int ipVersion);

// Removes one last line that is blank after trimming.
void dropTrailingBlankLine(QStringList& lines);

// The first line, trimmed; "<br>" inside it stays as text. Empty for no lines.
QString firstAnswerLine(const QStringList& lines);

// All lines joined with LF, every "<br>" replaced by CR LF, trimmed.
QString fullAnswer(const QStringList& lines);
