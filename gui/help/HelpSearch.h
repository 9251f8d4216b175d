#pragma once

#include <QString>
#include <QStringList>

class HelpPackage;
class HelpView;

// A page as the search reads it: its displayed text, paragraph by paragraph, with no-break spaces
// as blanks (the way QTextDocument::find reads a document). Words that occur only in markup are
// not in it.
struct SearchablePage {
    QString path;   // member path in the package
    QString title;  // the document's title; empty for a page without one
    QStringList paragraphs;
};

// The pages a search looks through: members ending in ".htm" or ".html", any letter case, in
// archive order.
QStringList searchedPages(const HelpPackage& package);

// Renders the page in `view` and keeps what a search reads. The view asks for the page's
// stylesheet and images as it renders it.
SearchablePage searchablePage(const HelpPackage& package, HelpView& view, const QString& path);

// Whether one paragraph of the page's displayed text contains `text` regardless of letter case;
// an empty text is found nowhere.
bool pageContains(const SearchablePage& page, const QString& text);
