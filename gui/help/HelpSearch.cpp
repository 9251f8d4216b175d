/*
 * Picks the HTML members of a package, renders each through a HelpView into plain paragraphs, and
 * tests those paragraphs for a text. The rendered copy is independent of the view, so one view can
 * serve page after page.
 */
#include "gui/help/HelpSearch.h"

#include "gui/help/HelpPackage.h"
#include "gui/help/HelpText.h"
#include "gui/help/HelpView.h"

#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

using namespace Qt::StringLiterals;

QStringList searchedPages(const HelpPackage& package)
{
    QStringList pages;
    for (int i = 0; i < package.count(); ++i) {
        const QString path = package.name(i);
        const QString extension = fileExtension(path).toLower();
        if (extension == u".htm"_s || extension == u".html"_s)
            pages.append(path);
    }
    return pages;
}

SearchablePage searchablePage(const HelpPackage& package, HelpView& view, const QString& path)
{
    // Must come first: the title and the blocks below are read from the document that this call
    // puts into the view.
    view.loadDocument(package.extract(path));
    SearchablePage page{path, view.documentTitle(), {}};
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next())
        page.paragraphs.append(block.text().replace(QChar::Nbsp, u' '));
    return page;
}

bool pageContains(const SearchablePage& page, const QString& text)
{
    // Each paragraph is tested by itself, so a phrase that runs from one paragraph into the next
    // is not found.
    return !text.isEmpty() && std::any_of(page.paragraphs.cbegin(), page.paragraphs.cend(), [&](const QString& paragraph) {
        return paragraph.contains(text, Qt::CaseInsensitive);
    });
}
