#pragma once

#include <QString>

// "x'" + the UTF-8 bytes of the text as upper-case hexadecimal digits + "'".
QString SqlHexLiteral(const QString& text);

// The statement for the protocol: the template with every "$IP$" (case-sensitive) replaced by
// the answer as a literal that the protocol's engine stores as text.
QString databaseStatement(const QString& statementTemplate, const QString& protocol, const QString& answer);
