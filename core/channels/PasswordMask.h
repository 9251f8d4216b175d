#pragma once

#include <QString>

// The message with every place that quotes the password replaced by "***". A place counts only
// where the password stands as a token of its own: an occurrence inside a longer word ("on" in
// "Connection") is left alone, so the rest of the message stays readable.
QString maskPassword(const QString& message, const QString& password);
