#include "SqlLiteral.h"

#include "DatabaseProtocols.h"

#include <QByteArray>

using namespace Qt::StringLiterals;

namespace {

QString upperHex(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toHex().toUpper());
}

// The answer's bytes only ever enter the statement as hexadecimal digits. x'..' fits every engine
// that reads it as a string of bytes; PostgreSQL reads it as a bit string (a text column would get
// "0011..."), and SQL Server and Sybase know only 0x.. for bytes.
QString answerLiteral(const QString& protocol, const QString& answer)
{
    if (protocol == DatabaseProtocol::Postgres)
        return u"convert_from(decode('"_s + upperHex(answer) + u"','hex'),'UTF8')"_s;
    if (protocol == DatabaseProtocol::SqlServer || protocol == DatabaseProtocol::Sybase)
        return u"0x"_s + upperHex(answer);
    return SqlHexLiteral(answer);
}

} // namespace

QString SqlHexLiteral(const QString& text)
{
    return u"x'"_s + upperHex(text) + u"'"_s;
}

QString databaseStatement(const QString& statementTemplate, const QString& protocol, const QString& answer)
{
    QString statement = statementTemplate;
    return statement.replace(u"$IP$"_s, answerLiteral(protocol, answer), Qt::CaseSensitive);
}
