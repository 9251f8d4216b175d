#pragma once

#include <QString>
#include <QStringList>

// Line rules shared by the answers of echo pages and the help package's own files.

// Splits text at CR, LF and CR LF; the last line needs no line end, and text that ends with a
// line end has no empty line after it.
QStringList splitLines(const QString& text);

// Removes the characters with codes 0 to 32 (blanks and control characters) from both ends.
QString trimControls(const QString& text);
