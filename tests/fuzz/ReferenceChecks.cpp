/*
 * Resolves help references one after the other and compares each result with a small model of
 * climbing folders. One base folder lasts for the whole input: resolving a page moves it, so each
 * line starts where the one before it led.
 */
#include "FuzzChecks.h"
#include "InvariantCheck.h"

#include "gui/help/HelpPaths.h"

#include <QString>
#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

void checkReference(QString& baseDir, const QString& reference)
{
    const QString before = baseDir;
    // ResolveRef has to run first: ResolvePagePath changes the base, and both must start from the
    // same one to be comparable.
    const QString image = ResolveRef(baseDir, reference);
    expectThat(baseDir == before, "ResolveRef leaves the base folder as it is");
    const QString page = ResolvePagePath(baseDir, reference);
    expectThat(image == page, "an image and a page resolve alike");

    expectThat(!page.contains(u'\\'), "a resolved path has '/' for every '\\'");
    expectThat(!page.startsWith(u"../"_s), "resolution never climbs above the top");
    expectThat(baseDir.isEmpty() || baseDir.endsWith(u'/'), "the base folder is empty or ends in '/'");
    expectThat((baseDir.isEmpty() || page.startsWith(baseDir)) && !QStringView(page).sliced(baseDir.size()).contains(u'/'),
               "the new base folder is the resolved path up to its last '/'");
    expectThat(fileNamePart(page) == QStringView(page).sliced(baseDir.size()), "the file name follows the base folder");

    // Each leading "../" takes one folder off the base and is dropped; the rest is appended as it is.
    QString rest = reference;
    rest.replace(u'\\', u'/');
    qsizetype climbs = 0;
    while (rest.startsWith(u"../"_s)) {
        rest.remove(0, 3);
        ++climbs;
    }
    expectThat(page.endsWith(rest), "the reference behind its leading ../ ends the path");
    // Cutting off rest is valid because the path was just shown to end with it.
    const QString kept = page.chopped(rest.size());
    // A null QString starts with nothing but a null one, so the empty case is taken apart.
    expectThat(kept.isEmpty() || (before.startsWith(kept) && kept.endsWith(u'/')),
               "what comes before is a folder of the old base");
    // From "a/b/" the reference "../c.htm" keeps "a/", one slash of two. Three climbs from there
    // would give -1, so the count stops at 0.
    expectThat(kept.count(u'/') == std::max(qsizetype(0), before.count(u'/') - climbs),
               "each leading ../ climbs exactly one folder");
}

} // namespace

void checkResolveRef(QByteArrayView input)
{
    QString baseDir;
    for (const QString& reference : QString::fromUtf8(input).split(u'\n'))
        checkReference(baseDir, reference);
}
