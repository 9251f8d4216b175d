/*
 * Runs the help window: it fills the contents tree from the package, shows pages, keeps the back
 * and forward history and searches the page texts. Tree clicks, search results, links and history
 * buttons all end in LoadPage, which resolves a reference against sBaseDir and moves that base to
 * the page's folder. Callers that pass a full member path therefore clear sBaseDir first. Tree
 * nodes and search results hold indexes into slPages, which grows as contents and searches name
 * new pages. Page texts for the search are read one by one through a hidden second view. Handlers
 * run inside guarded, which turns exceptions into messages.
 */
#include "gui/help/fHilfe.h"

#include "ui_fHilfe.h"

#include "gui/SavedFile.h"
#include "gui/help/BranchLinesStyle.h"
#include "gui/help/ContentsParser.h"
#include "gui/help/HelpPackage.h"
#include "gui/help/HelpPaths.h"
#include "gui/help/HelpSearch.h"
#include "gui/help/HelpText.h"
#include "gui/help/SelectedText.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QResource>
#include <QScopeGuard>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidgetItemIterator>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

constexpr int kLeftPanelWidth = 182;
constexpr std::chrono::milliseconds kReadingForSearchAfterShow{250};

// Shows an item's text as a tooltip only when the view has had to cut it off.
class CutOffTextToolTips : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The item's full width, from sizeHint, is compared with the part of it that lies inside the
    // viewport, so a title cut off by scrolling gets a tooltip too. Returning true marks the event
    // as handled.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        if (event->type() != QEvent::ToolTip || !index.isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        const QRect shown = view->visualRect(index).intersected(view->viewport()->rect());
        // A tooltip takes anything that looks like markup for markup: the title is escaped to show as written.
        if (sizeHint(option, index).width() > shown.width())
            QToolTip::showText(event->globalPos(), Qt::convertFromPlainText(index.data().toString(), Qt::WhiteSpaceNoWrap), view);
        else
            QToolTip::hideText();
        return true;
    }
};

// The drawn magnifier is the fallback for an icon theme that has no "edit-find".
QIcon magnifierIcon(const QColor& colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 2));
    painter.drawEllipse(QRectF(2, 2, 8, 8));
    painter.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
    return QIcon::fromTheme(u"edit-find"_s, QIcon(pixmap));
}

// The embedded package, read in place: resource data lives as long as the program.
QByteArray embeddedPackage()
{
    const QResource resource(u":/help/Hilfe.zip"_s);
    const QByteArray bytes = resource.isValid() ? resource.uncompressedData() : QByteArray();
    if (bytes.isEmpty())
        throw std::runtime_error("Cannot read the help package :/help/Hilfe.zip");
    return bytes;
}

// Item data that was not set counts as -1, the same value as a node that names no page.
qsizetype pageOf(const QVariant& data)
{
    return data.isValid() ? qsizetype(data.toLongLong()) : -1;
}

} // namespace

TfrmHilfe::TfrmHilfe(QWidget* mainWindow, std::function<void(const QString& message)> reportError, HelpWindowSeams seams)
    : QWidget(nullptr, Qt::Window)
    , ui(std::make_unique<Ui::TfrmHilfe>())
    , m_mainWindow(mainWindow)
    , m_reportError(std::move(reportError))
    , m_seams(std::move(seams))
{
    ui->setupUi(this);
    // Must precede LoadAliasMap, which reads from the package. An unreadable package throws out of
    // the constructor, as nothing here runs under guarded.
    zipHelp = std::make_unique<HelpPackage>(m_seams.package.isEmpty() ? embeddedPackage() : m_seams.package);
    LoadAliasMap();

    ui->spHilfe->setSizes({kLeftPanelWidth, width() - kLeftPanelWidth - ui->spHilfe->handleWidth()});
    ui->spHilfe->setStretchFactor(0, 0);
    ui->spHilfe->setStretchFactor(1, 1);
    ui->pgMain->setTabVisible(ui->pgMain->indexOf(ui->tabIndex), false);
    ui->spBack->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    ui->spFwd->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
    ui->spSuche->setIcon(magnifierIcon(palette().color(QPalette::ButtonText)));

    ui->tvHilfe->setStyle(new BranchLinesStyle(ui->tvHilfe));
    // The tree keeps showing which page is open while another control has the focus.
    QPalette treeColours = ui->tvHilfe->palette();
    // Gives the inactive colour group the selection colours of the active one.
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        treeColours.setColor(QPalette::Inactive, role, treeColours.color(QPalette::Active, role));
    ui->tvHilfe->setPalette(treeColours);
    ui->tvHilfe->setItemDelegate(new CutOffTextToolTips(ui->tvHilfe));

    for (HelpView* view : {ui->html, ui->htmlSuche}) {
        // When the handler throws, guarded reports the error and bytes stays empty, so the view
        // still gets an answer.
        view->resourceRequest = [this](const QString& reference) {
            QByteArray bytes;
            guarded([&] { bytes = htmlStreamRequest(reference); });
            return bytes;
        };
        connect(view, &HelpView::linkClicked, this,
                [this](const QString& target) { guarded([&] { htmlHotSpotClick(target); }); });
    }
    // Wraps a member function so that an exception from it ends in guarded and does not travel
    // into Qt's event loop.
    const auto guardedSlot = [this](void (TfrmHilfe::*handler)()) {
        return [this, handler] { guarded([this, handler] { (this->*handler)(); }); };
    };
    connect(ui->spBack, &QToolButton::clicked, this, guardedSlot(&TfrmHilfe::spBackClick));
    connect(ui->spFwd, &QToolButton::clicked, this, guardedSlot(&TfrmHilfe::spFwdClick));
    connect(ui->spSuche, &QToolButton::clicked, this, guardedSlot(&TfrmHilfe::spSucheClick));
    connect(ui->edSuche, &QLineEdit::textChanged, this, guardedSlot(&TfrmHilfe::edSucheChange));
    connect(ui->edSuche, &QLineEdit::returnPressed, this, guardedSlot(&TfrmHilfe::edSucheEnter));

    // Key preview: the window sees key releases before its controls. Clicks on the tree and the
    // result list are taken here too, so that every click counts, not only those on an item.
    qApp->installEventFilter(this);
}

TfrmHilfe::~TfrmHilfe()
{
    qApp->removeEventFilter(this);
}

// Loads the contents before looking up the page, since LoadPage marks the page's node in the tree.
// If the lookup finds nothing, the window still opens with whatever it showed before.
void TfrmHilfe::ShowHelp(int context)
{
    guarded([&] {
        LoadContents();
        const qsizetype page = FindContextPage(context);
        if (page >= 0) {
            sBaseDir.clear();
            LoadPage(slPages.at(page).path, true);
        }
        // Clears only the minimised flag, so a maximised window stays maximised.
        setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
        raise();
        activateWindow();
        // The reading begins once the first show is painted, well before a word is typed.
        if (!m_pagesToRead) {
            // Once set, the list is kept, even when it has become empty, so later calls do not
            // start the reading again.
            m_pagesToRead = searchedPages(*zipHelp);
            readNextPageForSearchLater(kReadingForSearchAfterShow);
        }
    });
}

void TfrmHilfe::LoadAliasMap()
{
    if (slPages.isEmpty())
        slPages = ::LoadAliasMap(zipHelp->extract(u"Alias.h"_s), zipHelp->extract(u"Index.h"_s));
}

qsizetype TfrmHilfe::FindContextPage(int context) const
{
    return ::FindContextPage(slPages, context);
}

QString TfrmHilfe::ResolvePagePath(const QString& reference)
{
    return ::ResolvePagePath(sBaseDir, reference);
}

QString TfrmHilfe::ResolveRef(const QString& reference) const
{
    return ::ResolveRef(sBaseDir, reference);
}

// A filled tree is kept, so the contents are read once. The first contents file in archive order
// is used; without one the tab stays hidden.
void TfrmHilfe::LoadContents()
{
    if (ui->tvHilfe->topLevelItemCount() > 0)
        return;
    for (int i = 0; i < zipHelp->count(); ++i) {
        const QString name = zipHelp->name(i);
        if (!isContentsFile(name))
            continue;
        ui->pgMain->setTabVisible(ui->pgMain->indexOf(ui->tabIndex), true);
        // Parsing also appends pages that the alias map did not name, so slPages may grow here.
        addContentsNodes(ParseContentsFile(zipHelp->extract(name), slPages), nullptr);
        return;
    }
}

// Adds the nodes depth first in file order; a null parent puts them at the top level of the tree.
void TfrmHilfe::addContentsNodes(const std::vector<ContentsNode>& nodes, QTreeWidgetItem* parent)
{
    for (const ContentsNode& node : nodes) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(ui->tvHilfe);
        item->setText(0, node.text);
        item->setData(0, Qt::UserRole, QVariant::fromValue(qlonglong(node.page)));
        addContentsNodes(node.children, item);
    }
}

// Splits the reference at its first "#": "a.htm#top" loads a.htm and then scrolls to "top", while
// "#top" alone leaves the path empty and just scrolls in the page already shown. With addToHistory
// false the back list stays as it is.
void TfrmHilfe::LoadPage(const QString& reference, bool addToHistory)
{
    if (reference.isEmpty())
        return;
    if (reference.startsWith(u"http"_s)) {
        const QUrl url(reference);
        if (m_seams.openUrl)
            m_seams.openUrl(url);
        else
            QDesktopServices::openUrl(url);
        return;
    }

    QString path = reference;
    QString anchor;
    const qsizetype hash = path.indexOf(u'#');
    if (hash >= 0) {
        anchor = path.sliced(hash + 1);
        path.truncate(hash);
    }

    if (!path.isEmpty()) {
        // Has to happen before the page is rendered: loadDocument asks for images and stylesheets,
        // and htmlStreamRequest resolves those against the base set here.
        path = ResolvePagePath(path);
        const qsizetype page = indexOfPage(slPages, path);
        if (page >= 0)
            selectTreeNodeOf(page);
        const bool saved = isSavedKind(path);
        // The last entry of slBack is the page now open, so loading it again adds nothing. Files
        // offered for saving are not displayed and stay out of the history.
        if (addToHistory && !saved && (slBack.isEmpty() || slBack.last() != path)) {
            slBack.append(path);
            // With one entry there is only the current page and nothing to go back to.
            ui->spBack->setEnabled(slBack.size() > 1);
        }
        ui->stBar->showMessage(path);
        const QByteArray bytes = zipHelp->extract(path);
        if (bytes.isEmpty())
            ui->stBar->showMessage(u"Side not found: "_s + path);
        else if (saved)
            saveMember(path, bytes);
        else if (fileExtension(path).toLower() == u".md"_s)
            ui->html->loadMarkdown(bytes);  // the licence would otherwise run on as one paragraph
        else
            ui->html->loadDocument(bytes);
    }

    if (!anchor.isEmpty())
        ui->html->scrollToAnchor(anchor);
}

// Marks the first node in tree order that refers to the page, or removes the marking when there is
// none. Selecting a node this way does not load it again, because loading hangs on the mouse
// release in eventFilter.
void TfrmHilfe::selectTreeNodeOf(qsizetype page)
{
    for (QTreeWidgetItemIterator it(ui->tvHilfe); *it; ++it) {
        if (pageOf((*it)->data(0, Qt::UserRole)) == page) {
            ui->tvHilfe->setCurrentItem(*it);
            return;
        }
    }
    ui->tvHilfe->clearSelection();
    ui->tvHilfe->setCurrentItem(nullptr);
}

void TfrmHilfe::saveMember(const QString& path, const QByteArray& bytes)
{
    const QString suggested = fileNamePart(path);
    // An empty name means that the user cancelled, and then nothing is written.
    const QString target = m_seams.saveFileName ? m_seams.saveFileName(this, suggested) : askSaveFileName(this, suggested);
    if (!target.isEmpty())
        writeWholeFile(target, bytes);
}

QByteArray TfrmHilfe::htmlStreamRequest(const QString& reference)
{
    const QString path = ResolveRef(reference);
    QByteArray bytes = zipHelp->extract(path);
    // While pages are read for the search, a missing image must not put messages into the status
    // bar of the page the user is looking at.
    if (!bSearching && bytes.isEmpty())
        ui->stBar->showMessage(u"Data not found: "_s + path);
    return bytes;
}

void TfrmHilfe::htmlHotSpotClick(const QString& target)
{
    // A target such as "abc()" is no page but names a control of the main window: "()" stands at
    // index 3, and cutting two characters leaves "abc". At least one character must come before
    // the brackets.
    if (target.indexOf(u"()"_s) >= 1) {
        runMainWindowHandler(target.chopped(2));
        return;
    }
    LoadPage(target, true);
    // Following a link starts a new path, so the pages left by going back can no longer be reached
    // forward.
    slForward.clear();
    ui->spFwd->setEnabled(false);
}

// Searches all descendants of the main window and stops at the first one with the name, ignoring
// case, even if it is neither a button nor an action.
void TfrmHilfe::runMainWindowHandler(const QString& name)
{
    if (!m_mainWindow)
        return;
    const QList<QObject*> components = m_mainWindow->findChildren<QObject*>();
    for (QObject* component : components) {
        if (component->objectName().compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // The signals, not click() or trigger(): the handler runs even when the control is disabled.
        if (qobject_cast<QToolButton*>(component) || qobject_cast<QPushButton*>(component))
            emit static_cast<QAbstractButton*>(component)->clicked(false);
        else if (auto* action = qobject_cast<QAction*>(component))
            emit action->triggered(false);
        return;
    }
}

void TfrmHilfe::tvHilfeClick()
{
    const QList<QTreeWidgetItem*> selected = ui->tvHilfe->selectedItems();
    if (selected.isEmpty())
        return;
    const qsizetype page = pageOf(selected.first()->data(0, Qt::UserRole));
    // Nodes that name no page carry -1; clicking them leaves the current page and the history
    // alone.
    if (page < 0 || page >= slPages.size())
        return;
    sBaseDir.clear();
    LoadPage(slPages.at(page).path, true);
    slForward.clear();
    ui->spFwd->setEnabled(false);
}

// With slBack holding A, B, C, the open page C moves to slForward and B, now last, is loaded
// without being added again.
void TfrmHilfe::spBackClick()
{
    if (slBack.size() <= 1)
        return;
    slForward.append(slBack.takeLast());
    sBaseDir.clear();
    const QString page = slBack.last();
    LoadPage(page, false);
    updateHistoryButtons();
}

void TfrmHilfe::spFwdClick()
{
    if (slForward.isEmpty())
        return;
    sBaseDir.clear();
    const QString page = slForward.last();
    // Loads with addToHistory set, so the page returns to the end of slBack. It is taken off
    // slForward here, since LoadPage itself does not touch that list.
    LoadPage(page, true);
    slForward.removeLast();
    updateHistoryButtons();
}

void TfrmHilfe::updateHistoryButtons()
{
    ui->spBack->setEnabled(slBack.size() > 1);
    ui->spFwd->setEnabled(!slForward.isEmpty());
}

void TfrmHilfe::edSucheChange()
{
    ui->spSuche->setEnabled(!ui->edSuche->text().isEmpty());
}

void TfrmHilfe::edSucheEnter()
{
    // The button is enabled only while the field holds text, so Enter in an empty field starts no
    // search.
    if (ui->spSuche->isEnabled())
        spSucheClick();
}

void TfrmHilfe::spSucheClick()
{
    // After a result has been opened, pressing the button again with the same word moves to the
    // next hit in that page. A changed word, or a list from which nothing was opened yet, starts a
    // new search.
    if (m_resultOpened && m_searchWord == ui->edSuche->text()) {
        findNextInPage(m_searchWord);
        return;
    }

    ui->lstSuche->clear();
    m_resultOpened = false;
    m_searchWord = ui->edSuche->text();

    // Reads whatever the background reading has not reached yet, so the search covers the pages
    // from the list, not just those already read.
    readPagesForSearchNow();
    for (const SearchablePage& found : m_searchablePages) {
        if (!pageContains(found, m_searchWord))
            continue;
        // Reuses the entry when the alias map, the contents or an earlier search already listed
        // the page; otherwise it is appended, which leaves existing indexes valid.
        qsizetype page = indexOfPage(slPages, found.path);
        if (page < 0) {
            slPages.append(HelpPage{found.path, 0});
            page = slPages.size() - 1;
        }
        // A page without a title would be an empty row that nobody sees: its member name stands in.
        auto* item = new QListWidgetItem(found.title.isEmpty() ? found.path : found.title, ui->lstSuche);
        item->setData(Qt::UserRole, QVariant::fromValue(qlonglong(page)));
    }
}

// One page, then back to the event loop; the next follows once the events are through.
void TfrmHilfe::readNextPageForSearch()
{
    if (!m_pagesToRead || m_pagesToRead->isEmpty())
        return;
    bSearching = true;
    // Resets the flag on every way out, including an exception; otherwise messages about missing
    // data would stay switched off.
    const auto readingEnded = qScopeGuard([this] { bSearching = false; });
    // The hidden view lays each page out at once only with a width to lay it out at; only then
    // does it ask for the images while it reads the page.
    ui->htmlSuche->document()->setTextWidth(ui->html->viewport()->width());
    // takeFirst removes the page from the list before it is rendered, so a page whose reading
    // throws is not tried a second time.
    m_searchablePages.push_back(searchablePage(*zipHelp, *ui->htmlSuche, m_pagesToRead->takeFirst()));
    if (!m_pagesToRead->isEmpty())
        readNextPageForSearchLater();
}

void TfrmHilfe::readNextPageForSearchLater(std::chrono::milliseconds after)
{
    // With this as the context object, a pending timer does not fire once the window has been
    // destroyed.
    QTimer::singleShot(after, this, [this] { guarded([this] { readNextPageForSearch(); }); });
}

void TfrmHilfe::readPagesForSearchNow()
{
    if (!m_pagesToRead)
        m_pagesToRead = searchedPages(*zipHelp);
    // Each pass but the last also schedules a background reading. Those timers find the list empty
    // and return at once.
    while (!m_pagesToRead->isEmpty())
        readNextPageForSearch();
}

void TfrmHilfe::lstSucheClick()
{
    const QList<QListWidgetItem*> selected = ui->lstSuche->selectedItems();
    if (selected.isEmpty())
        return;
    sBaseDir.clear();
    // The index needs no range test: spSucheClick stores a valid one in every item, and slPages
    // does not shrink afterwards.
    LoadPage(slPages.at(pageOf(selected.first()->data(Qt::UserRole))).path, true);
    findNextInPage(m_searchWord);
    // Set last, after page and first hit are in place; from now on the search button continues in
    // this page.
    m_resultOpened = true;
}

void TfrmHilfe::findNextInPage(const QString& text)
{
    // Forward from the current selection, without regard to case; no wrap-around.
    ui->html->find(text);
}

// Returns true for the keys the window takes for itself, which stops the event from reaching the
// control. Ctrl+C is taken even when the page lacks the focus or nothing is selected; the
// clipboard then keeps its content.
bool TfrmHilfe::FormKeyUp(const QKeyEvent& event)
{
    // Drops the keypad flag so that the comparisons below see just Ctrl, Shift and the like.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    if (event.key() == Qt::Key_C && modifiers == Qt::ControlModifier) {
        if (ui->html->hasFocus()) {
            const QString selected = selectedTextAsShown(ui->html->textCursor());
            if (!selected.isEmpty())
                QGuiApplication::clipboard()->setText(selected);
        }
        return true;
    }
    if (event.key() == Qt::Key_F3 && modifiers == Qt::NoModifier) {
        if (!m_searchWord.isEmpty() && ui->lstSuche->count() > 0)
            findNextInPage(m_searchWord);
        return true;
    }
    return false;
}

void TfrmHilfe::FormShow()
{
    // Pulls the window back when it starts above or left of the origin, for example after being
    // centred on a smaller main window.
    if (y() < 0)
        move(x(), 0);
    if (x() < 0)
        move(0, y());
    const bool contentsShown = ui->pgMain->isTabVisible(ui->pgMain->indexOf(ui->tabIndex));
    ui->pgMain->setCurrentWidget(contentsShown ? ui->tabIndex : ui->tabSuche);
}

void TfrmHilfe::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window coming back from minimised is not shown anew.
    if (event->spontaneous())
        return;
    // Centres the window on the main window at the first show only, so a position chosen by the
    // user survives closing and reopening. This comes before FormShow, which corrects negative
    // coordinates.
    if (!m_placed && m_mainWindow) {
        m_placed = true;
        QRect frame = frameGeometry();
        frame.moveCenter(m_mainWindow->frameGeometry().center());
        move(frame.topLeft());
    }
    guarded([this] { FormShow(); });
}

void TfrmHilfe::closeEvent(QCloseEvent* event)
{
    // Closing just hides the window, so the history, the tree and the page texts already read are
    // there at the next ShowHelp.
    event->ignore();
    hide();
}

bool TfrmHilfe::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyRelease:
        // The filter sits on the application and sees the events of all windows, so keys released
        // elsewhere are let through here.
        if (watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this) {
            // Stays false when FormKeyUp throws, and the event then goes on to its control.
            bool ours = false;
            guarded([&] { ours = FormKeyUp(*static_cast<QKeyEvent*>(event)); });
            return ours;
        }
        break;
    case QEvent::KeyPress:
        // The item views would put the current item's text on the clipboard.
        if ((watched == ui->tvHilfe || watched == ui->lstSuche) && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy))
            return true;
        break;
    case QEvent::MouseButtonRelease: {
        // The press has already selected what was clicked. A click counts when it lands on the node
        // or item that is selected after it: blank space and an expand button of another node
        // leave the previous selection, which must not be opened again.
        const auto* click = static_cast<QMouseEvent*>(event);
        if (click->button() != Qt::LeftButton)
            break;
        const QPoint at = click->position().toPoint();
        // Item views receive mouse events on their viewport, so that is the object to compare
        // with, and the position is already in the coordinates itemAt expects.
        if (watched == ui->tvHilfe->viewport()) {
            const QTreeWidgetItem* hit = ui->tvHilfe->itemAt(at);
            if (hit && hit->isSelected())
                guarded([this] { tvHilfeClick(); });
        } else if (watched == ui->lstSuche->viewport()) {
            const QListWidgetItem* hit = ui->lstSuche->itemAt(at);
            if (hit && hit->isSelected())
                guarded([this] { lstSucheClick(); });
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// Runs the handler and turns an exception into a message for m_reportError, or into a warning when
// no such function was given. The report is made after the catch blocks, so the exception is
// already finished with by then.
void TfrmHilfe::guarded(const std::function<void()>& handler)
{
    QString message;
    try {
        handler();
        return;
    } catch (const std::exception& error) {
        message = QString::fromUtf8(error.what());
    } catch (...) {
        message = u"Unknown error"_s;
    }
    if (m_reportError)
        m_reportError(message);
    else
        qWarning("%s", qPrintable(message));
}
