#pragma once

#include <QByteArrayView>

#include <span>

// Each check feeds one input through a family of parsers and throws std::runtime_error naming the
// rule that a result broke. The input is arbitrary bytes; how a check cuts it into the parsers'
// arguments is said at the check.

// The INI reader. The whole input is the file.
void checkIniFile(QByteArrayView input);
// The [Run] argument splitter and the $IP$ replacement. Before the first LF: the first line of the
// answer; after it: the parameter string. Without LF the whole input is the parameter string.
void checkArguments(QByteArrayView input);
// Answer lines, acceptance test, first line and full answer. The whole input is the body.
void checkAnswer(QByteArrayView input);
// The Telegram query encoding and URL. The whole input is the message text.
void checkTelegram(QByteArrayView input);
// The hexadecimal literal and the database statement. Before the first LF: the statement
// template; after it: the answer. Without LF the whole input is the answer.
void checkSqlLiteral(QByteArrayView input);
// The help contents parser and its character references. The whole input is the contents file.
void checkHelpContents(QByteArrayView input);
// The help alias map. Before the first NUL: Alias.h; after it: Index.h. Without NUL the input is
// both files.
void checkAliasMap(QByteArrayView input);
// Help reference resolution. Each LF-separated line is a reference, resolved in turn as a page
// from the base folder the previous page left.
void checkResolveRef(QByteArrayView input);

struct FuzzCheck {
    const char* harness;  // also its folder under corpus/ and regressions/
    void (*check)(QByteArrayView input);
};

// Every harness with its check.
std::span<const FuzzCheck> fuzzChecks();
