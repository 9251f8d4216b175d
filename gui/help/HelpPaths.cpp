/*
 * Turns references into member paths by plain string work on a base folder, and picks file names
 * and kinds out of paths.
 */
#include "gui/help/HelpPaths.h"

#include "gui/help/HelpText.h"

#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

QString ResolveRef(const QString& baseDir, const QString& reference)
{
    QString base = baseDir;
    QString rest = reference;
    rest.replace(u'\\', u'/');
    // With base "a/b/" and reference "../c.htm", the chop gives "a/b", the cut after its last "/"
    // gives "a/", and the result is "a/c.htm".
    while (rest.startsWith(u"../"_s)) {
        if (base.endsWith(u'/'))
            base.chop(1);
        const qsizetype slash = base.lastIndexOf(u'/');
        base = slash >= 0 ? base.first(slash + 1) : QString();
        rest.remove(0, 3);
    }
    return base + rest;
}

QString ResolvePagePath(QString& baseDir, const QString& reference)
{
    const QString path = ResolveRef(baseDir, reference);
    // Without a "/" lastIndexOf gives -1, so the base becomes the first 0 characters: the top
    // level.
    baseDir = path.first(path.lastIndexOf(u'/') + 1);
    return path;
}

bool isSavedKind(const QString& path)
{
    static const QStringList saveExtensions{u".zip"_s, u".txt"_s, u".reg"_s, u".bat"_s};
    return saveExtensions.contains(fileExtension(path).toLower());
}

QString fileNamePart(const QString& path)
{
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.sliced(cut + 1);
}
