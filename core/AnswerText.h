#pragma once

#include "core/TextLines.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// How the body of an echo page becomes an answer: its lines, the acceptance test, its first line
// and the full answer that the channels receive.

// Decodes the body (a byte-order mark selects UTF-8 or UTF-16 and is dropped, otherwise UTF-8)
// and splits it at CR, LF and CR LF; a final line break adds no empty line.
QStringList answerLines(const QByteArray& body);

// True when the text, with leading blanks and line breaks ignored, begins with a decimal digit.
bool isAcceptedAnswer(const QStringList& lines);

// Removes one last line that is blank after trimming.
void dropTrailingBlankLine(QStringList& lines);

// The first line, trimmed; "<br>" inside it stays as text. Empty for no lines.
QString firstAnswerLine(const QStringList& lines);

// All lines joined with LF, every "<br>" replaced by CR LF, trimmed.
QString fullAnswer(const QStringList& lines);
