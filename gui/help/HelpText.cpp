/*
 * Compares names and cuts extensions by simple character rules.
 */
#include "gui/help/HelpText.h"

using namespace Qt::StringLiterals;

bool sameIgnoringAsciiCase(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a.at(i).unicode();
        char16_t y = b.at(i).unicode();
        if (x >= u'A' && x <= u'Z')
            x += u'a' - u'A';
        if (y >= u'A' && y <= u'Z')
            y += u'a' - u'A';
        if (x != y)
            return false;
    }
    return true;
}

QString fileExtension(const QString& path)
{
    const qsizetype nameStart = path.lastIndexOf(u'/') + 1;
    const qsizetype dot = path.lastIndexOf(u'.');
    // A dot in a folder name does not count: for "a.b/readme" nameStart is 4 and dot is 1, so the
    // result is empty. Without a dot, -1 fails the test as well.
    return dot >= nameStart ? path.sliced(dot) : QString();
}
