#pragma once

#include "core/address/TextLines.h"

#include <QString>

// Small text rules shared by the help viewer's readers; the line rules are those of core/TextLines.

// Compares without regard to ASCII letter case, the way the package looks names up: other
// letters must match exactly.
bool sameIgnoringAsciiCase(const QString& a, const QString& b);

// The extension of a member path: the text from the last "." of its file name (the part after
// the last "/"), or empty when the file name has no ".".
QString fileExtension(const QString& path);
