/*
 * Checks the hexadecimal literal of an answer and the statements built with it for each protocol
 * in a table. The input is cut into a template and an answer, and the literal alone must decode
 * back to the answer's UTF-8 bytes. isTemplateWithLiterals then reads each statement from left to
 * right against the template's pieces and the protocol's literal shape.
 */
#include "FuzzChecks.h"
#include "InvariantCheck.h"

#include "core/channels/SqlLiteral.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// True for an empty text too, as an empty answer has no digits.
bool isUpperHex(QStringView text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F');
    });
}

// The literal each engine gets around the hex digits of the answer's UTF-8 bytes.
struct LiteralShape {
    QString protocol;
    QString before;
    QString after;
};

const LiteralShape kShapes[] = {
    {u"sqlite-3"_s, u"x'"_s, u"'"_s},
    {u"MariaDB-10"_s, u"x'"_s, u"'"_s},
    {u"mysql-5"_s, u"x'"_s, u"'"_s},
    {u"firebird"_s, u"x'"_s, u"'"_s},
    {u"interbase"_s, u"x'"_s, u"'"_s},
    {u"postgresql-9"_s, u"convert_from(decode('"_s, u"','hex'),'UTF8')"_s},
    {u"FreeTDS_MsSQL>=2005"_s, u"0x"_s, QString()},
    {u"sybase"_s, u"0x"_s, QString()},
};

// Whether the statement is the template with a literal of the answer's bytes, in the protocol's
// shape, standing at each $IP$; read piece by piece, so the answer's text can never show through.
bool isTemplateWithLiterals(const QString& statement, const QString& statementTemplate,
                            const LiteralShape& shape, const QByteArray& utf8)
{
    // Only the length of this text is used; the zeros hold the place of two digits per byte. For
    // "1.2" in the x'' shape that is 2 + 6 + 1 = 9 characters.
    const QString literal = shape.before + QString(utf8.size() * 2, u'0') + shape.after;
    // Each $IP$ lies between two pieces, so a literal is due before every piece but the first:
    // "a=$IP$" splits into "a=" and an empty piece.
    const QStringList pieces = statementTemplate.split(u"$IP$"_s);
    qsizetype at = 0;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            if (statement.size() - at < literal.size())
                return false;
            const QStringView found = QStringView(statement).sliced(at, literal.size());
            if (!found.startsWith(shape.before) || !found.endsWith(shape.after))
                return false;
            const QStringView hex = found.sliced(shape.before.size(), utf8.size() * 2);
            // The digit test must come first, because fromHex skips characters that are not
            // hexadecimal.
            if (!isUpperHex(hex) || QByteArray::fromHex(hex.toLatin1()) != utf8)
                return false;
            at += literal.size();
        }
        if (!pieces[i].isEmpty() && !QStringView(statement).sliced(at).startsWith(pieces[i]))
            return false;
        // The position moves only over text that has just matched, so it never passes the end of
        // the statement.
        at += pieces[i].size();
    }
    return at == statement.size();
}

} // namespace

void checkSqlLiteral(QByteArrayView input)
{
    const QString text = QString::fromUtf8(input);
    const qsizetype cut = text.indexOf(u'\n');
    // Without a line feed a fixed template with one $IP$ is used, so the answer still ends up in a
    // statement.
    const QString statementTemplate = cut >= 0 ? text.first(cut) : u"UPDATE ip SET answer=$IP$ WHERE id=1"_s;
    const QString answer = cut >= 0 ? text.sliced(cut + 1) : text;
    const QByteArray utf8 = answer.toUtf8();

    const QString literal = SqlHexLiteral(answer);
    // The length matters beside both ends: x' alone also starts with x' and ends with a quote.
    expectThat(literal.startsWith(u"x'"_s) && literal.endsWith(u'\'') && literal.size() == 3 + utf8.size() * 2,
               "the literal is x' and two digits per byte and '");
    const QStringView hex = QStringView(literal).sliced(2, literal.size() - 3);
    expectThat(isUpperHex(hex), "the literal holds upper-case hex digits only");
    const QByteArray decoded = QByteArray::fromHex(hex.toLatin1());
    expectThat(decoded == utf8 && QString::fromUtf8(decoded) == answer,
               "the literal decodes back to the answer's UTF-8 bytes");

    for (const LiteralShape& shape : kShapes) {
        expectThat(isTemplateWithLiterals(databaseStatement(statementTemplate, shape.protocol, answer),
                                          statementTemplate, shape, utf8),
                   "the statement is the template with the answer's literal at each $IP$");
    }
}
