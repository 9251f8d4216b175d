#pragma once

#include <QString>

// Decodes the character references in text taken from an HTML attribute: named ones (the
// HTML 4.01 set and "&apos;"), decimal ("&#228;") and hexadecimal ("&#xE4;"). A reference must
// end with ";"; one that is unknown, unterminated or names no valid character stays as written.
QString decodeCharacterReferences(const QString& text);
