#pragma once

#include <QString>

// How a reference written in a page becomes a member path of the help package. References are
// relative to the base folder of the page last loaded ("" for the top level, otherwise ending in
// "/"); "\" counts as "/", each leading "../" climbs one folder (never above the top), and nothing
// else is normalised.

// The member path of `reference` seen from `baseDir`; `baseDir` stays as it is. For images and
// stylesheets.
QString ResolveRef(const QString& baseDir, const QString& reference);

// The same resolution for a page, which then becomes the base: `baseDir` is set to the folder of
// the result.
QString ResolvePagePath(QString& baseDir, const QString& reference);

// A member of one of these kinds (".zip", ".txt", ".reg", ".bat", any letter case) is offered
// for saving instead of being shown.
bool isSavedKind(const QString& path);

// The file name part of a path: the text after its last "/" or "\".
QString fileNamePart(const QString& path);
