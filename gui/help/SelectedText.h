#pragma once

#include <QString>

class QTextCursor;

// The selected text of a page as the page shows it: a line break where a paragraph, list item,
// line or table cell ends within the selection, a blank for a non-breaking space, nothing for an
// image. Selected table cells come one to a line.
QString selectedTextAsShown(const QTextCursor& cursor);
