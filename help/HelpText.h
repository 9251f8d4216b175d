#pragma once

#include <QString>
#include <QStringList>

class QByteArray;

// Small text rules shared by the help viewer's readers.

// Splits text into lines: CR, LF and CRLF each end a line; the last line needs no line end, and
// text that ends with a line end has no empty line after it.
QStringList splitLines(const QString& text);
QStringList splitLines(const QByteArray& utf8);

// Removes blanks and control characters (everything up to U+0020) from both ends.
QString trimBlanksAndControls(const QString& text);

// Compares without regard to ASCII letter case, the way the package looks names up: other
// letters must match exactly.
bool sameIgnoringAsciiCase(const QString& a, const QString& b);

// The extension of a member path: the text from the last "." of its file name (the part after
// the last "/"), or empty when the file name has no ".".
QString fileExtension(const QString& path);
