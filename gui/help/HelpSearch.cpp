#include "gui/help/HelpSearch.h"

#include "gui/help/HelpPackage.h"
#include "gui/help/HelpText.h"
#include "gui/help/HelpView.h"

#include <QTextCursor>
#include <QTextDocument>

using namespace Qt::StringLiterals;

std::vector<FoundPage> findPagesContaining(const HelpPackage& package, HelpView& view, const QString& text)
{
    std::vector<FoundPage> found;
    for (int i = 0; i < package.count(); ++i) {
        const QString path = package.name(i);
        const QString extension = fileExtension(path).toLower();
        if (extension != u".htm"_s && extension != u".html"_s)
            continue;
        view.loadDocument(package.extract(path));
        // QTextDocument::find without flags ignores letter case and looks at the displayed text only.
        if (!view.document()->find(text).isNull())
            found.push_back(FoundPage{path, view.documentTitle()});
    }
    return found;
}
