#include "ContextMenus.h"
#include "HelpTestArchive.h"

#include "app/GermanQtTexts.h"
#include "gui/fMain.h"
#include "gui/help/HelpView.h"
#include "gui/help/fHilfe.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QWindow>

#include <chrono>
#include <csignal>
#include <memory>

#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

// Builds a page with CRLF line ends. A null title leaves out both the title element and the
// stylesheet link; an empty but non-null title would still write both. Title, body and css are
// inserted as given, so they must already be valid HTML.
QByteArray page(const QByteArray& title, const QByteArray& body, const QByteArray& css = "main.css")
{
    const QByteArray head = title.isNull() ? QByteArray()
                                           : "<title>" + title + "</title>\r\n<link rel=\"stylesheet\" type=\"text/css\" href=\""
                                                 + css + "\">\r\n";
    return "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\r\n<html><head>\r\n"
           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n"
           + head + "</head><body>\r\n" + body + "\r\n</body></html>\r\n";
}

// Gives a 4 by 4 picture in one colour. PNG keeps colours exactly, so a test may look for the very
// colour, and the size of 4 by 4 is compared by the image test.
QByteArray png(Qt::GlobalColor colour = Qt::blue)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Made once: an archive records the time it was written, so two makes may differ.
QByteArray nestedArchive()
{
    static const QByteArray bytes = makeZipArchive({{u"LIESMICH.txt"_s, "FreeTDS"}});
    return bytes;
}

// Writes one node of the contents file. A null `local` leaves the Local line out, which makes a
// node without a page; an empty string would write the line with an empty value.
QByteArray sitemapEntry(const QByteArray& name, const QByteArray& local)
{
    QByteArray lines = "<LI> <OBJECT type=\"text/sitemap\">\r\n<param name=\"Name\" value=\"" + name + "\">\r\n";
    if (!local.isNull())
        lines += "<param name=\"Local\" value=\"" + local + "\">\r\n";
    return lines + "</OBJECT>\r\n";
}

// The start page carries one link for each way a click can be handled. The links stand at the top,
// where clickLink can reach them after scrolling to 0, and 150 filler paragraphs push the anchor
// "ende" below the visible part so that a jump to it has to scroll.
QByteArray startPage()
{
    QByteArray filler;
    for (int i = 0; i < 150; ++i)
        filler += "<p>F\xc3\xbclltext Zeile " + QByteArray::number(i) + "</p>\r\n";
    // clickLink takes the first place where its text occurs, and QTextDocument::find ignores case
    // by default. A new link text must therefore not occur earlier on the page in any spelling.
    return page("Startseite",
                "<p><img src=\"logo.png\"> Willkommen<br>\r\n"
                "<a href=\"A.htm\">zu A</a><br>\r\n"
                "<a href=\"index.HTM\">Startseite klein</a><br>\r\n"
                "<a href=\"Missing.htm\">fehlende Seite</a><br>\r\n"
                "<a href=\"COPYING_LIB.txt\">Bibliothekslizenz</a><br>\r\n"
                "<a href=\"sybdb.zip\">Datenbankclient</a><br>\r\n"
                "<a href=\"sub\\Tools.bat\">Werkzeug</a><br>\r\n"
                "<a href=\"LICENSE.md\">Programmlizenz</a><br>\r\n"
                "<a href=\"http://127.0.0.1:9/hilfe?x=1\">Webseite</a><br>\r\n"
                "<a href=\"#ende\">zum Ende</a><br>\r\n"
                "<a href=\"spStart()\">Abfrage starten</a> <a href=\"SPSTART()\">ABFRAGE gross</a><br>\r\n"
                "<a href=\"mnAktion()\">Aktion</a> <a href=\"lbInfo()\">Beschriftung</a> "
                "<a href=\"Nobody()\">Niemand</a> <a href=\"spBack()\">Eigener Knopf</a><br>\r\n"
                "<a href=\"sub/D.htm\">Unterseite</a> <a href=\"Prozent%20Seite.htm\">Prozentlink</a> "
                "<a href=\"HTTP://127.0.0.1:9/gross\">Grossbuchstaben</a></p>\r\n"
                + filler + "<p><a name=\"ende\"></a>Ende der Seite</p>");
}

// A package that shows what the shipped one cannot: folders, backslashes, missing members, a
// node without a page, a page without a title.
QByteArray testPackage()
{
    // Gives a tree of four root nodes, Inhaltsverzeichnis, Seite A, Gruppe and Seite D, with Seite
    // B and Seite C below Gruppe. Seite D is written with a backslash while the member is named
    // sub/D.htm.
    const QByteArray contents =
        "<HTML><BODY>\r\n<OBJECT type=\"text/site properties\">\r\n</OBJECT>\r\n<UL>\r\n"
        + sitemapEntry("Inhaltsverzeichnis", "Index.htm") + sitemapEntry("Seite A", "A.htm")
        + sitemapEntry("Gruppe", QByteArray()) + "<UL>\r\n" + sitemapEntry("Seite B", "B.htm")
        + sitemapEntry("Seite C", "C.htm") + "</UL>\r\n" + sitemapEntry("Seite D", "sub\\D.htm")
        + "</UL>\r\n</BODY></HTML>\r\n";
    // The search tests count on the words in these pages: "zebra" stands three times in A.htm, in
    // three spellings, and once in C.htm, "quokka" in Quokka.HTML. Using such a word in another
    // page changes the expected results. Untitled.htm, Quokka.HTML and sub/E.htm are absent from
    // the contents file.
    return makeZipArchive({
        {u"Alias.h"_s, "IDH_Index=Index.htm\r\n"},
        {u"Index.h"_s, "#define IDH_Index 100\r\n"},
        {u"Index.htm"_s, startPage()},
        {u"A.htm"_s, page("Seite A", "<p>Ein zebra hier.</p>\r\n<p class=\"klasse\">Noch ein Zebra.</p>\r\n"
                                     "<p>Das letzte ZEBRA.</p>")},
        {u"B.htm"_s, page("Seite B", "<p>Nur B.</p>")},
        {u"C.htm"_s, page("Seite C", "<p>Ein Zebra in C. Gr&uuml;&szlig;e</p>")},
        {u"LICENSE.md"_s, "# Lizenz\r\n\r\nLizenztext der Hilfe.\r\n"},
        {u"COPYING_LIB.txt"_s, "GNU LIBRARY GENERAL PUBLIC LICENSE\r\n", true},
        {u"sybdb.zip"_s, nestedArchive(), true},
        {u"sub/D.htm"_s, page("Seite D",
                              "<p class=\"probe\">Probe</p>\r\n<p><img src=\"../logo.png\"><img src=\"missing.png\"></p>\r\n"
                              "<p><a href=\"../A.htm\">nach A</a> <a href=\"E.htm\">nach E</a></p>",
                              "..\\main.css")},
        {u"sub/E.htm"_s, page("Seite E", "<p>E</p>")},
        {u"sub/Tools.bat"_s, "@echo off\r\n"},
        {u"Prozent%20Seite.htm"_s, page("Prozent", "<p>Name mit Prozent</p>")},
        {u"Untitled.htm"_s, page(QByteArray(), "<p>Apache License, Version 2.0</p>")},
        {u"Quokka.HTML"_s, page("Quokka", "<p>Ein Quokka.</p><p><img src=\"nothere.png\"></p>")},
        {u"main.css"_s, "p.probe { color: #ff0000 }\r\n"},
        {u"logo.png"_s, png(), true},
        {u"Test.hhc"_s, contents},
    });
}

// An unreadable file gives an empty array, so comparisons with it should expect something
// non-empty.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One pixel of exactly this colour is enough. It works for plain, evenly coloured pictures;
// smoothing at an edge may mix colours there but leaves the inside as it is.
bool showsColour(const QImage& image, const QColor& colour)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == colour)
                return true;
        }
    }
    return false;
}

// The text a label shows: its markup rendered when it takes the text for rich text.
QString shownText(const QLabel& label)
{
    // Follows the rule QLabel uses: AutoText is treated as markup when it looks like markup. A
    // tool tip set to "<b>Fett</b>" would thus yield "Fett" here, which shows that the title had
    // not been escaped.
    const bool rich = label.textFormat() == Qt::RichText
                      || (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
    if (!rich)
        return label.text();
    QTextDocument document;
    document.setHtml(label.text());
    return document.toPlainText();
}

// A page whose selections a plain copy of the document gets wrong: list items, table cells, an
// image and a non-breaking space.
QByteArray selectionPackage()
{
    // A.htm is linked but not part of this package: the tests select, copy and open the menu on
    // that link and do not follow it.
    return makeZipArchive({
        {u"Alias.h"_s, "IDH_Index=Index.htm"},
        {u"Index.h"_s, "#define IDH_Index 100"},
        {u"Index.htm"_s, page("Auswahl", "<p>Vorher 10&nbsp;MB <img src=\"logo.png\"> Logo</p>\r\n"
                                         "<ul><li>Eine ganze Zeile</li><li>zweiter Punkt</li></ul>\r\n"
                                         "<table><tr><td>Zelle1</td><td>Zelle2</td></tr></table>\r\n"
                                         "<p><a href=\"A.htm\">zu A</a></p>")},
        {u"logo.png"_s, png(), true},
    });
}

// Whether a line is drawn through `span` of the image (a row or a column of pixels, with one
// pixel either side across it): the tree's lines are dotted, so every second pixel counts.
bool lineDrawnThrough(const QImage& image, const QRect& span, const QColor& background)
{
    // A width of 1 marks the span as a column; anything else is walked as a row. The span must lie
    // at least one pixel inside the image to either side, since the neighbours across it are read
    // as well.
    const bool vertical = span.width() == 1;
    int drawn = 0;
    for (int along = 0; along < (vertical ? span.height() : span.width()); ++along) {
        for (int across = -1; across <= 1; ++across) {
            const QPoint at = vertical ? QPoint(span.x() + across, span.y() + along) : QPoint(span.x() + along, span.y() + across);
            if (image.pixelColor(at) != background) {
                // The break counts a position once, however many of its three pixels are drawn, so
                // a thick line does not count more than a thin one.
                ++drawn;
                break;
            }
        }
    }
    // A third of the length suffices. For the spans of 4 pixels used here 4 / 3 is 1, so a dotted
    // line with 2 of its 4 pixels drawn passes and an empty span with 0 does not.
    return drawn >= (vertical ? span.height() : span.width()) / 3;
}

// Qt's tool tip is a private class, so it can only be recognised by its class name among the
// top-level widgets. Returns null when none is showing. The first visible one is taken, so a test
// must hide its own tip at the end.
QLabel* visibleToolTip()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QTipLabel") && widget->isVisible())
            return qobject_cast<QLabel*>(widget);
    }
    return nullptr;
}

} // namespace

// The help window through its real handlers: clicks on the tree, the links, the buttons and the
// result list, and key strokes, on a package the test writes.
class TestHelpWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstHelpRequest();
    void treeHistoryBackAndForward();
    void samePageTwiceAndCaseDifferentPath();
    void missingPageThenBack();
    void helpRequestKeepsForwardEntries();
    void nodeWithoutPageDoesNothing();
    void savedKindLink_data();
    void savedKindLink();
    void saveTargetThatCannotBeCreatedIsReported();
    void licenceShownAsPage();
    void webLinkGoesToTheBrowser();
    void anchorLinkScrollsTheCurrentPage();
    void linkTargetTakenAsWritten();
    void linksRunMainWindowHandlers();
    void stylesheetAndImagesFromThePackage();
    void copyKeys();
    void closeHidesAndNegativePositionComesBack();
    void packageWithoutContentsFile();
    void resourceReferencesTakenAsWritten();
    void clicksBesideTheSelectionDoNothing();
    void wrappedPreformattedTextKeepsItsLines();
    void failedSaveKeepsTheOldFile();
    void cutOffTitleToolTipShowsTheTitleAsWritten();
    void ownWindowClosedWithTheMainWindow();
    void saveDialogSpeaksGerman();
    void pageViewMenuSpeaksGerman();
    void copyTakesTheSelectionAsShown_data();
    void copyTakesTheSelectionAsShown();
    void contentsTreeDrawsItsLines_data();
    void contentsTreeDrawsItsLines();
    void buttonToolTips_data();
    void buttonToolTips();

    void searchButtonFollowsTheText();
    void search_data();
    void search();
    void openResultThenStepThroughHits();
    void changedTextSearchesAnew();
    void sameTextWithoutOpenedResultSearchesAnew();
    void f3WithEmptyResultListDoesNothing();
    void missingImagesSilentWhileSearching();

    void shippedPageFitsTheFirstSize_data();
    void shippedPageFitsTheFirstSize();
    void shippedUntitledPageListedByName();
    void shippedLicenceReadable();
    void shippedIniPageNamesBothPlaces();

private:
    // Replaces the current help window, if any, and returns the new one, which stays owned by
    // m_window. Showing it is left to the caller's ShowHelp.
    TfrmHilfe* makeWindow(const QByteArray& package = testPackage());
    void clickLink(const QString& text);
    void clickTreeNode(const QString& title);
    void clickResult(int row);
    // Helper with the same name as the test slot search(). It stands outside the slots, so Qt Test
    // does not run it as a test.
    void search(const QString& text);
    QString shownTitle() const { return html()->documentTitle(); }
    QString status() const { return m_window->findChild<QStatusBar*>(u"stBar"_s)->currentMessage(); }
    // The accessors look the widgets up by object name on every call, so they follow a newly made
    // window. They need m_window to be set, and a renamed widget makes them return null.
    HelpView* html() const { return m_window->findChild<HelpView*>(u"html"_s); }
    QToolButton* button(const QString& name) const { return m_window->findChild<QToolButton*>(name); }
    QTreeWidget* tree() const { return m_window->findChild<QTreeWidget*>(u"tvHilfe"_s); }
    QListWidget* results() const { return m_window->findChild<QListWidget*>(u"lstSuche"_s); }
    QLineEdit* searchField() const { return m_window->findChild<QLineEdit*>(u"edSuche"_s); }
    int selectionStart() const { return html()->textCursor().selectionStart(); }
    void selectInPage(const QString& from, const QString& to);

    // The help window is given a pointer to this widget, so the widget must be destroyed after it.
    // The order of declaration ensures that as well as cleanup does.
    std::unique_ptr<QWidget> m_main;
    std::unique_ptr<TfrmHilfe> m_window;
    // One folder for the whole run: files left by one test or data row are still there in the
    // next, so a test that depends on the state of a file sets it up first.
    QTemporaryDir m_dir;
    int m_startClicks = 0;
    int m_actionTriggers = 0;
    int m_backClicks = 0;
    QStringList m_errors;
    // The file names the window suggested, one for each time it asked where to save.
    QStringList m_saveAsked;
    // The path the save callback gives back; empty stands for a cancelled dialog.
    QString m_saveAnswer;
    QList<QUrl> m_openedUrls;
};

// The German texts stay in place for the whole run, and the tests of the save dialog and the page
// menu compare them. If this fails, no test is run.
void TestHelpWindow::initTestCase()
{
    // As the program does at its start.
    QVERIFY(useGermanQtTexts(*QCoreApplication::instance()));
}

void TestHelpWindow::init()
{
    // A main window as the help window finds it: a disabled query button, a menu item, a label.
    m_main = std::make_unique<QWidget>();
    m_main->setGeometry(300, 200, 538, 240);
    auto* spStart = new QToolButton(m_main.get());
    spStart->setObjectName(u"spStart"_s);
    // Left disabled so that linksRunMainWindowHandlers can show that a link works even then.
    spStart->setEnabled(false);
    connect(spStart, &QToolButton::clicked, this, [this] { ++m_startClicks; });
    auto* action = new QAction(m_main.get());
    action->setObjectName(u"mnAktion"_s);
    connect(action, &QAction::triggered, this, [this] { ++m_actionTriggers; });
    auto* label = new QLabel(m_main.get());
    // A label has nothing to trigger; the link to it serves as the case of a control that exists
    // but must do nothing.
    label->setObjectName(u"lbInfo"_s);
    m_main->show();

    // The same test object serves every test and every data row, so what the callbacks collected
    // has to be emptied by hand.
    m_startClicks = 0;
    m_actionTriggers = 0;
    m_backClicks = 0;
    m_errors.clear();
    m_saveAsked.clear();
    m_saveAnswer.clear();
    m_openedUrls.clear();
}

// The help window goes first, as it was built on the pointer to the main window.
void TestHelpWindow::cleanup()
{
    m_window.reset();
    m_main.reset();
}

// Builds the help window on the given bytes with callbacks in place of the save dialog, the
// browser and the error report. The callbacks write to members of this object, which outlives the
// window.
TfrmHilfe* TestHelpWindow::makeWindow(const QByteArray& package)
{
    HelpWindowSeams seams;
    seams.package = package;
    // m_saveAnswer is read when the window asks, not when it is made, so a test may set it after
    // makeWindow and change it between two clicks.
    seams.saveFileName = [this](QWidget*, const QString& suggested) {
        m_saveAsked.append(suggested);
        return m_saveAnswer;
    };
    seams.openUrl = [this](const QUrl& url) { m_openedUrls.append(url); };
    m_window = std::make_unique<TfrmHilfe>(m_main.get(), [this](const QString& message) { m_errors.append(message); }, seams);
    // Counts clicks on the help window's own Back button, so that a link naming "spBack" can be
    // shown not to reach it.
    connect(m_window->findChild<QToolButton*>(u"spBack"_s), &QToolButton::clicked, this, [this] { ++m_backClicks; });
    return m_window.get();
}

// Finds the text in the page, works out where it is drawn and clicks there, so the click takes the
// same way as a user's. A failed check ends only this helper; the calling test goes on and usually
// fails at its next comparison.
void TestHelpWindow::clickLink(const QString& text)
{
    HelpView* view = html();
    view->verticalScrollBar()->setValue(0);
    const QTextCursor found = view->document()->find(text);
    QVERIFY2(!found.isNull(), qPrintable(text));
    QTextCursor middle(view->document());
    // Aims at the middle of the text, because a point at its edge could fall beside the link: for
    // a text from 10 to 16 the cursor stands at 13.
    middle.setPosition((found.selectionStart() + found.selectionEnd()) / 2);
    const QPoint point = view->cursorRect(middle).center();
    // cursorRect is in viewport coordinates. A link below the visible part would give a point
    // outside the viewport and the click would open nothing, so this reports it by name.
    QVERIFY2(view->viewport()->rect().contains(point), qPrintable(text));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, point);
}

// Searches all levels and insists on one match, so titles in a test package must be unique. A
// failed check leaves the helper, not the test.
void TestHelpWindow::clickTreeNode(const QString& title)
{
    const QList<QTreeWidgetItem*> items = tree()->findItems(title, Qt::MatchExactly | Qt::MatchRecursive);
    QCOMPARE(items.size(), 1);
    // Scrolling also opens closed parents. Without it the rectangle of a child such as "Seite B"
    // under a closed "Gruppe" would be empty and the click would miss.
    tree()->scrollToItem(items.first());
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, tree()->visualItemRect(items.first()).center());
}

// Opens a result by a click. The search tab is brought to the front first, since the list has to
// be visible for its rows to have a place to click.
void TestHelpWindow::clickResult(int row)
{
    m_window->findChild<QTabWidget*>(u"pgMain"_s)->setCurrentWidget(m_window->findChild<QWidget*>(u"tabSuche"_s));
    QListWidgetItem* item = results()->item(row);
    QVERIFY(item);
    QTest::mouseClick(results()->viewport(), Qt::LeftButton, {}, results()->visualItemRect(item).center());
}

// Types the text at once and presses the search button. This starts a new search only when the
// text differs from the last one or no result has been opened; otherwise the button moves on to
// the next hit. With an empty text the button is disabled and the click does nothing.
void TestHelpWindow::search(const QString& text)
{
    m_window->findChild<QTabWidget*>(u"pgMain"_s)->setCurrentWidget(m_window->findChild<QWidget*>(u"tabSuche"_s));
    searchField()->setText(text);
    QTest::mouseClick(button(u"spSuche"_s), Qt::LeftButton);
}

// Selects from the start of the first `from` to the end of the first `to` in the page view.
void TestHelpWindow::selectInPage(const QString& from, const QString& to)
{
    // Both searches start at the top of the page, so `from` must occur before the end of `to`. The
    // same word for both selects just that word.
    const QTextCursor start = html()->document()->find(from);
    const QTextCursor end = html()->document()->find(to);
    QVERIFY2(!start.isNull() && !end.isNull(), qPrintable(from + u" / "_s + to));
    QTextCursor selection(html()->document());
    selection.setPosition(start.selectionStart());
    selection.setPosition(end.selectionEnd(), QTextCursor::KeepAnchor);
    html()->setTextCursor(selection);
}

// Checks the state after the first request in full: page, history, tabs, tree and page list. The
// later tests build on this state and check only what they change.
void TestHelpWindow::firstHelpRequest()
{
    TfrmHilfe* window = makeWindow();
    QVERIFY(!window->isVisible());
    // The package turns 100 into IDH_Index through Index.h and that into Index.htm through
    // Alias.h.
    window->ShowHelp(100);

    QVERIFY(window->isVisible());
    QVERIFY(window->isWindow());
    QCOMPARE(window->windowTitle(), u"Quorix - Hilfe"_s);
    QCOMPARE(shownTitle(), u"Startseite"_s);
    QCOMPARE(status(), u"Index.htm"_s);
    // The last entry of slBack is the page being shown, not the one before it. One entry therefore
    // means that there is nothing to go back to, and Back is disabled.
    QCOMPARE(window->slBack, QStringList{u"Index.htm"_s});
    QVERIFY(!button(u"spBack"_s)->isEnabled());
    QVERIFY(!button(u"spFwd"_s)->isEnabled());

    auto* tabs = window->findChild<QTabWidget*>(u"pgMain"_s);
    QVERIFY(tabs->isTabVisible(tabs->indexOf(window->findChild<QWidget*>(u"tabIndex"_s))));
    QCOMPARE(tabs->currentWidget()->objectName(), u"tabIndex"_s);
    QCOMPARE(tabs->tabText(0), u"Index"_s);
    QCOMPARE(tabs->tabText(1), u"Suche"_s);
    // Gruppe is the third root node and holds the two children; the node has no page but still
    // counts in the tree.
    QCOMPARE(tree()->topLevelItemCount(), 4);
    QCOMPARE(tree()->topLevelItem(2)->childCount(), 2);
    QCOMPARE(tree()->selectedItems().size(), 1);
    QCOMPARE(tree()->selectedItems().first()->text(0), u"Inhaltsverzeichnis"_s);

    // The page list follows the order of the contents file and skips Gruppe, which has no page.
    // The number is the context of a page, 0 where none is defined, and the backslash of sub\D.htm
    // has become a slash.
    QStringList pages;
    for (const HelpPage& entry : window->slPages)
        pages.append(entry.path + u':' + QString::number(entry.context));
    QCOMPARE(pages, (QStringList{u"Index.htm:100"_s, u"A.htm:0"_s, u"B.htm:0"_s, u"C.htm:0"_s, u"sub/D.htm:0"_s}));
    QVERIFY(m_errors.isEmpty());
}

// Walks through four pages by tree, back and forth, and checks that status line, tree selection,
// buttons and both history lists stay in step.
void TestHelpWindow::treeHistoryBackAndForward()
{
    makeWindow()->ShowHelp(100);
    clickTreeNode(u"Seite A"_s);
    clickTreeNode(u"Seite B"_s);
    clickTreeNode(u"Seite C"_s);
    QCOMPARE(shownTitle(), u"Seite C"_s);
    QCOMPARE(m_window->slBack, (QStringList{u"Index.htm"_s, u"A.htm"_s, u"B.htm"_s, u"C.htm"_s}));
    QVERIFY(button(u"spBack"_s)->isEnabled());
    QVERIFY(!button(u"spFwd"_s)->isEnabled());

    QTest::mouseClick(button(u"spBack"_s), Qt::LeftButton);
    QCOMPARE(shownTitle(), u"Seite B"_s);
    QCOMPARE(status(), u"B.htm"_s);
    QCOMPARE(tree()->selectedItems().first()->text(0), u"Seite B"_s);
    // Back moves the last entry of slBack over to slForward: B.htm is now last and shown, and
    // C.htm waits in slForward.
    QCOMPARE(m_window->slForward, QStringList{u"C.htm"_s});
    QVERIFY(button(u"spBack"_s)->isEnabled());
    QVERIFY(button(u"spFwd"_s)->isEnabled());

    QTest::mouseClick(button(u"spFwd"_s), Qt::LeftButton);
    QCOMPARE(shownTitle(), u"Seite C"_s);
    QCOMPARE(m_window->slBack.last(), u"C.htm"_s);
    QCOMPARE(m_window->slBack.size(), 4);
    QVERIFY(m_window->slForward.isEmpty());
    QVERIFY(!button(u"spFwd"_s)->isEnabled());

    // Back to the first page: then Back is disabled and clicking it changes nothing.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(button(u"spBack"_s), Qt::LeftButton);
    QCOMPARE(shownTitle(), u"Startseite"_s);
    QCOMPARE(m_window->slBack, QStringList{u"Index.htm"_s});
    // Each step back adds the page it leaves at the end, so the nearest page, A.htm, stands last
    // and the farthest, C.htm, first.
    QCOMPARE(m_window->slForward, (QStringList{u"C.htm"_s, u"B.htm"_s, u"A.htm"_s}));
    QVERIFY(!button(u"spBack"_s)->isEnabled());

    // A tree click empties the forward history.
    clickTreeNode(u"Seite B"_s);
    QVERIFY(m_window->slForward.isEmpty());
    QVERIFY(!button(u"spFwd"_s)->isEnabled());
    QVERIFY(m_errors.isEmpty());
}

void TestHelpWindow::samePageTwiceAndCaseDifferentPath()
{
    makeWindow()->ShowHelp(100);
    clickTreeNode(u"Seite A"_s);
    clickTreeNode(u"Seite A"_s);
    // The second click on the page already shown adds no entry; otherwise Back would seem to do
    // nothing once.
    QCOMPARE(m_window->slBack, (QStringList{u"Index.htm"_s, u"A.htm"_s}));

    clickTreeNode(u"Inhaltsverzeichnis"_s);
    clickLink(u"Startseite klein"_s);
    QCOMPARE(shownTitle(), u"Startseite"_s);
    QCOMPARE(status(), u"index.HTM"_s);
    // The history compares paths exactly: index.HTM and Index.htm are two entries although they
    // lead to the same member. The status line also keeps the spelling of the link.
    QCOMPARE(m_window->slBack, (QStringList{u"Index.htm"_s, u"A.htm"_s, u"Index.htm"_s, u"index.HTM"_s}));
    // The page list ignores case, so the tree still marks the start page.
    QCOMPARE(tree()->selectedItems().first()->text(0), u"Inhaltsverzeichnis"_s);
}

// A path that does not exist is entered in the history like a page, while the view keeps the old
// one. That is why Back is enabled afterwards and leads to the start page already on show.
void TestHelpWindow::missingPageThenBack()
{
    makeWindow()->ShowHelp(100);
    clickLink(u"fehlende Seite"_s);
    QCOMPARE(status(), u"Side not found: Missing.htm"_s);
    QCOMPARE(shownTitle(), u"Startseite"_s);
    QCOMPARE(m_window->slBack, (QStringList{u"Index.htm"_s, u"Missing.htm"_s}));
    QVERIFY(button(u"spBack"_s)->isEnabled());

    QTest::mouseClick(button(u"spBack"_s), Qt::LeftButton);
    QCOMPARE(shownTitle(), u"Startseite"_s);
    QCOMPARE(status(), u"Index.htm"_s);
    QCOMPARE(m_window->slBack, QStringList{u"Index.htm"_s});
    // The missing page moves to the forward list like any other, so Forward would try it again.
    QCOMPARE(m_window->slForward, QStringList{u"Missing.htm"_s});
    QVERIFY(!button(u"spBack"_s)->isEnabled());
    QVERIFY(button(u"spFwd"_s)->isEnabled());
}

// A help request adds the start page to slBack as a tree click would, but leaves the forward list
// alone, which a tree click empties.
void TestHelpWindow::helpRequestKeepsForwardEntries()
{
    makeWindow()->ShowHelp(100);
    clickTreeNode(u"Seite A"_s);
    clickTreeNode(u"Seite B"_s);
    QTest::mouseClick(button(u"spBack"_s), Qt::LeftButton);

    m_window->ShowHelp(100);
    QCOMPARE(shownTitle(), u"Startseite"_s);
    QCOMPARE(m_window->slBack, (QStringList{u"Index.htm"_s, u"A.htm"_s, u"Index.htm"_s}));
    QCOMPARE(m_window->slForward, QStringList{u"B.htm"_s});
    QVERIFY(button(u"spFwd"_s)->isEnabled());
    // The tree was built once.
    QCOMPARE(tree()->topLevelItemCount(), 4);
    QCOMPARE(m_window->slPages.size(), 5);
}

void TestHelpWindow::nodeWithoutPageDoesNothing()
{
    makeWindow()->ShowHelp(100);
    // Going to A.htm and back leaves one forward entry. A click that was treated as navigation
    // would empty the list, so the entry makes it visible that nothing happened.
    clickTreeNode(u"Seite A"_s);
    QTest::mouseClick(button(u"spBack"_s), Qt::LeftButton);
    clickTreeNode(u"Gruppe"_s);
    QCOMPARE(shownTitle(), u"Startseite"_s);
    QCOMPARE(m_window->slBack, QStringList{u"Index.htm"_s});
    QCOMPARE(m_window->slForward, QStringList{u"A.htm"_s});
}

// Each row names the link text, the file name the window should suggest, the bytes expected on
// disk and whether the dialog is confirmed.
void TestHelpWindow::savedKindLink_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("confirm");

    QTest::newRow("licence text") << u"Bibliothekslizenz"_s << u"COPYING_LIB.txt"_s
                                  << QByteArray("GNU LIBRARY GENERAL PUBLIC LICENSE\r\n") << true;
    QTest::newRow("nested archive") << u"Datenbankclient"_s << u"sybdb.zip"_s
                                    << nestedArchive() << true;
    // The link is sub\Tools.bat; only the last part of the path, Tools.bat, is offered as the file
    // name.
    QTest::newRow("batch file in a folder, written with backslash") << u"Werkzeug"_s << u"Tools.bat"_s
                                                                    << QByteArray("@echo off\r\n") << true;
    // The bytes column is not used in this row: after a cancelled dialog the old file must still
    // be there as it was.
    QTest::newRow("dialog cancelled") << u"Bibliothekslizenz"_s << u"COPYING_LIB.txt"_s << QByteArray() << false;
}

void TestHelpWindow::savedKindLink()
{
    QFETCH(QString, link);
    QFETCH(QString, fileName);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, confirm);

    makeWindow()->ShowHelp(100);
    // Leaves A.htm in the forward list, so that the checks at the end can see that the click
    // emptied it.
    clickTreeNode(u"Seite A"_s);
    QTest::mouseClick(button(u"spBack"_s), Qt::LeftButton);
    QCOMPARE(m_window->slForward, QStringList{u"A.htm"_s});

    // Something stands where the file goes: it is replaced, not written over.
    const QString target = m_dir.filePath(fileName);
    QFile::remove(target);
    {
        // The inner scope closes the file, so its bytes are on disk before the window touches it.
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // Much longer than the 36 bytes of the licence text: writing into the old file without
        // cutting it would leave 4060 of the "x" behind the new content.
        old.write(QByteArray(4096, 'x'));
    }
    m_saveAnswer = confirm ? target : QString();

    clickLink(link);
    QCOMPARE(m_saveAsked, QStringList{fileName});
    QFile saved(target);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), confirm ? bytes : QByteArray(4096, 'x'));
    QCOMPARE(shownTitle(), u"Startseite"_s);
    QCOMPARE(m_window->slBack, QStringList{u"Index.htm"_s});
    // A link of this kind empties the forward list even when the dialog is cancelled, while slBack
    // and the page stay as they were.
    QVERIFY(m_window->slForward.isEmpty());
    QVERIFY(!button(u"spFwd"_s)->isEnabled());
    QVERIFY(m_errors.isEmpty());
}

void TestHelpWindow::saveTargetThatCannotBeCreatedIsReported()
{
    makeWindow()->ShowHelp(100);
    const QString target = m_dir.filePath(u"blocked"_s);
    // The target is an existing folder with something in it, so no file can be put under that
    // name.
    QVERIFY(QDir().mkpath(target + u"/inside"_s));
    m_saveAnswer = target;
    clickLink(u"Bibliothekslizenz"_s);
    QCOMPARE(m_errors.size(), 1);
    // The message names the full target path. Its beginning differs from the "Cannot write" of a
    // failure during writing; the system's reason after the colon is not compared.
    QVERIFY2(m_errors.first().startsWith(u"Cannot create \""_s + target + u"\": "_s), qPrintable(m_errors.first()));
    QVERIFY(QFileInfo(target).isDir());

    // The window goes on working.
    clickTreeNode(u"Seite A"_s);
    QCOMPARE(shownTitle(), u"Seite A"_s);
}

void TestHelpWindow::licenceShownAsPage()
{
    makeWindow()->ShowHelp(100);
    clickLink(u"Programmlizenz"_s);
    // Rendered as Markdown: a heading without its "#", then the paragraph of its own.
    const QTextBlock heading = html()->document()->firstBlock();
    QCOMPARE(heading.text(), u"Lizenz"_s);
    QCOMPARE(heading.blockFormat().headingLevel(), 1);
    QCOMPARE(heading.next().text(), u"Lizenztext der Hilfe."_s);
    QCOMPARE(status(), u"LICENSE.md"_s);
    // Unlike the .txt, .zip and .bat links, a .md link opens in the view and enters the history;
    // the save callback is not asked.
    QCOMPARE(m_window->slBack, (QStringList{u"Index.htm"_s, u"LICENSE.md"_s}));
    QVERIFY(m_saveAsked.isEmpty());
}

void TestHelpWindow::webLinkGoesToTheBrowser()
{
    makeWindow()->ShowHelp(100);
    clickTreeNode(u"Seite A"_s);
    QTest::mouseClick(button(u"spBack"_s), Qt::LeftButton);

    clickLink(u"Webseite"_s);
    // The address arrives complete with its query, and just once.
    QCOMPARE(m_openedUrls, QList<QUrl>{QUrl(u"http://127.0.0.1:9/hilfe?x=1"_s)});
    QCOMPARE(shownTitle(), u"Startseite"_s);
    QCOMPARE(status(), u"Index.htm"_s);
    QCOMPARE(m_window->slBack, QStringList{u"Index.htm"_s});
    // A web link empties the forward list although no page was loaded and slBack did not change.
    QVERIFY(m_window->slForward.isEmpty());
    QVERIFY(!button(u"spFwd"_s)->isEnabled());
}

void TestHelpWindow::anchorLinkScrollsTheCurrentPage()
{
    makeWindow()->ShowHelp(100);
    clickLink(u"zum Ende"_s);
    // clickLink sets the scroll bar to 0 before it clicks, so a value above 0 can only come from
    // the jump.
    QVERIFY(html()->verticalScrollBar()->value() > 0);
    QCOMPARE(shownTitle(), u"Startseite"_s);
    // A jump within the page is no navigation: neither list nor the status line takes it up.
    QCOMPARE(m_window->slBack, QStringList{u"Index.htm"_s});
    QCOMPARE(status(), u"Index.htm"_s);
}

void TestHelpWindow::linkTargetTakenAsWritten()
{
    makeWindow()->ShowHelp(100);
    // Not percent-decoded: the member's name holds "%20" itself.
    clickLink(u"Prozentlink"_s);
    QCOMPARE(shownTitle(), u"Prozent"_s);
    // Decoding the link would give "Prozent Seite.htm", a name the package does not have, and the
    // page would not be found.
    QCOMPARE(m_window->slBack.last(), u"Prozent%20Seite.htm"_s);
    // Only "http" in lower case makes a web link; anything else is a member name.
    QTest::mouseClick(button(u"spBack"_s), Qt::LeftButton);
    clickLink(u"Grossbuchstaben"_s);
    QVERIFY(m_openedUrls.isEmpty());
    QCOMPARE(status(), u"Side not found: HTTP://127.0.0.1:9/gross"_s);
}

void TestHelpWindow::linksRunMainWindowHandlers()
{
    makeWindow()->ShowHelp(100);
    clickTreeNode(u"Seite A"_s);
    QTest::mouseClick(button(u"spBack"_s), Qt::LeftButton);
    // Taken after the Back click above, which is counted as well; only clicks caused by the links
    // matter from here.
    const int backClicks = m_backClicks;

    clickLink(u"Abfrage starten"_s);
    QCOMPARE(m_startClicks, 1);  // although the button is disabled
    clickLink(u"ABFRAGE gross"_s);
    // The name in the link is compared without regard to case: SPSTART() reaches spStart.
    QCOMPARE(m_startClicks, 2);
    clickLink(u"Aktion"_s);
    QCOMPARE(m_actionTriggers, 1);
    // A label has no handler and Nobody is no control at all. Both clicks must pass without effect
    // and without an error message.
    clickLink(u"Beschriftung"_s);
    clickLink(u"Niemand"_s);
    clickLink(u"Eigener Knopf"_s);  // the help window's own button is no main window control
    QCOMPARE(m_startClicks, 2);
    QCOMPARE(m_actionTriggers, 1);
    QCOMPARE(m_backClicks, backClicks);

    // No page load, no history change: the forward entry is still there.
    QCOMPARE(shownTitle(), u"Startseite"_s);
    QCOMPARE(status(), u"Index.htm"_s);
    QCOMPARE(m_window->slBack, QStringList{u"Index.htm"_s});
    QCOMPARE(m_window->slForward, QStringList{u"A.htm"_s});
    QVERIFY(m_errors.isEmpty());
}

// Follows references from a page in a folder: stylesheet, pictures and links are resolved from the
// folder of the page that holds them.
void TestHelpWindow::stylesheetAndImagesFromThePackage()
{
    makeWindow()->ShowHelp(100);
    clickTreeNode(u"Seite D"_s);
    QCOMPARE(shownTitle(), u"Seite D"_s);
    // The folder of the shown page, with the slash at its end. "missing.png" on this page becomes
    // sub/missing.png, while "../logo.png" becomes logo.png.
    QCOMPARE(m_window->sBaseDir, u"sub/"_s);
    // "..\main.css" found from the folder sub/: the stylesheet colours the paragraph.
    const QTextCursor probe = html()->document()->find(u"Probe"_s);
    QVERIFY(!probe.isNull());
    QCOMPARE(probe.charFormat().foreground().color(), QColor(0xff, 0, 0));
    // The image came from the package, the missing one is reported with its resolved path.
    const QImage logo = html()->document()->resource(QTextDocument::ImageResource, QUrl(u"../logo.png"_s)).value<QImage>();
    QCOMPARE(logo.size(), QSize(4, 4));
    QCOMPARE(status(), u"Data not found: sub/missing.png"_s);

    clickLink(u"nach E"_s);
    QCOMPARE(shownTitle(), u"Seite E"_s);
    QCOMPARE(m_window->slBack.last(), u"sub/E.htm"_s);
    clickTreeNode(u"Seite D"_s);
    clickLink(u"nach A"_s);
    QCOMPARE(shownTitle(), u"Seite A"_s);
    QCOMPARE(m_window->slBack.last(), u"A.htm"_s);
    // A page at the top of the package has an empty base folder, so the links there are member
    // names as they stand.
    QCOMPARE(m_window->sBaseDir, QString());
    QCOMPARE(tree()->selectedItems().first()->text(0), u"Seite A"_s);
}

// Ctrl+C in the page view copies the selection. With the focus in the tree, or with Shift held as
// well, the clipboard has to stay as it was.
void TestHelpWindow::copyKeys()
{
    makeWindow()->ShowHelp(100);
    m_window->activateWindow();
    // A widget has the keyboard focus only in an active window, so the focus checks below would
    // fail without this wait.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QTextCursor selection = html()->document()->find(u"Willkommen"_s);
    html()->setTextCursor(selection);
    QClipboard* clipboard = QGuiApplication::clipboard();

    tree()->setFocus();
    // A known text on the clipboard makes a copy that should not happen visible.
    clipboard->setText(u"vorher"_s);
    QTest::keyClick(tree(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard->text(), u"vorher"_s);

    html()->setFocus();
    QVERIFY(html()->hasFocus());
    QTest::keyClick(html(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(clipboard->text(), u"vorher"_s);
    // Only the release is sent, without a press before it, so this covers the window's handling of
    // the key release.
    QTest::keyRelease(html(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard->text(), u"Willkommen"_s);
}

// Closing hides the window and keeps the history, so the next request continues it. Showing it
// again also brings a window back whose top left corner lies at a negative position.
void TestHelpWindow::closeHidesAndNegativePositionComesBack()
{
    makeWindow()->ShowHelp(100);
    clickTreeNode(u"Seite A"_s);
    m_window->close();
    QVERIFY(!m_window->isVisible());
    QCOMPARE(m_window->slBack, (QStringList{u"Index.htm"_s, u"A.htm"_s}));

    // Both coordinates are negative and both become 0.
    m_window->move(-40, -30);
    m_window->ShowHelp(100);
    QVERIFY(m_window->isVisible());
    QCOMPARE(m_window->pos(), QPoint(0, 0));
    QCOMPARE(m_window->slBack, (QStringList{u"Index.htm"_s, u"A.htm"_s, u"Index.htm"_s}));

    m_window->hide();
    // The coordinates are corrected one by one: -20 becomes 0 while 50 is kept.
    m_window->move(50, -20);
    m_window->ShowHelp(100);
    QCOMPARE(m_window->pos(), QPoint(50, 0));
}

// With no .hhc member there is no tree to show: the index tab is hidden, the search tab comes to
// the front, and the start page still opens through the alias files.
void TestHelpWindow::packageWithoutContentsFile()
{
    makeWindow(makeZipArchive({{u"Alias.h"_s, "IDH_Index=Index.htm"},
                               {u"Index.h"_s, "#define IDH_Index 100"},
                               {u"Index.htm"_s, page("Start", "<p>Ohne Inhalt</p>")}}))
        ->ShowHelp(100);
    auto* tabs = m_window->findChild<QTabWidget*>(u"pgMain"_s);
    QVERIFY(!tabs->isTabVisible(tabs->indexOf(m_window->findChild<QWidget*>(u"tabIndex"_s))));
    QCOMPARE(tabs->currentWidget()->objectName(), u"tabSuche"_s);
    QCOMPARE(tree()->topLevelItemCount(), 0);
    QCOMPARE(shownTitle(), u"Start"_s);
    // page() links main.css, which this package does not hold. The report about it replaces the
    // page path in the status line.
    QCOMPARE(status(), u"Data not found: main.css"_s);
}

void TestHelpWindow::searchButtonFollowsTheText()
{
    makeWindow()->ShowHelp(100);
    QToolButton* spSuche = button(u"spSuche"_s);
    // The result list resets its model when it is cleared for a search, so the number of resets
    // tells how often a search was started, even when the results stay the same.
    QSignalSpy rebuilt(results()->model(), &QAbstractItemModel::modelReset);
    QVERIFY(!spSuche->isEnabled());
    // With the field empty, Return must not start a search, just as the button is disabled.
    QTest::keyClick(searchField(), Qt::Key_Return);
    QCOMPARE(rebuilt.count(), 0);

    QTest::keyClick(searchField(), Qt::Key_Z);
    QVERIFY(spSuche->isEnabled());
    QTest::keyClick(searchField(), Qt::Key_Backspace);
    QVERIFY(!spSuche->isEnabled());

    QTest::keyClicks(searchField(), u"zebra"_s);
    // Key_Enter is the key of the number pad; it starts the search without a click on the button.
    QTest::keyClick(searchField(), Qt::Key_Enter);
    QCOMPARE(rebuilt.count(), 1);
    QCOMPARE(results()->count(), 2);
}

void TestHelpWindow::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("titles");
    // `titles` and `pages` run in parallel, one item per expected result in the order of the list.
    // A page without a title is expected under its path.
    QTest::addColumn<QStringList>("pages");

    QTest::newRow("capitals find lower case") << u"ZEBRA"_s << QStringList{u"Seite A"_s, u"Seite C"_s}
                                              << QStringList{u"A.htm"_s, u"C.htm"_s};
    QTest::newRow("lower case finds capitals") << u"zebra"_s << QStringList{u"Seite A"_s, u"Seite C"_s}
                                               << QStringList{u"A.htm"_s, u"C.htm"_s};
    QTest::newRow("word only in markup") << u"klasse"_s << QStringList{} << QStringList{};
    QTest::newRow("tag name") << u"href"_s << QStringList{} << QStringList{};
    // "Seite B" is the title of B.htm, but its body reads "Nur B.", so a search of the visible
    // text finds nothing.
    QTest::newRow("text of the title element") << u"Seite B"_s << QStringList{} << QStringList{};
    QTest::newRow("character references decoded") << u"gr\u00fc\u00dfe"_s << QStringList{u"Seite C"_s}
                                                  << QStringList{u"C.htm"_s};
    QTest::newRow("page without title, appended to the page list")
        << u"apache"_s << QStringList{u"Untitled.htm"_s} << QStringList{u"Untitled.htm"_s};
    QTest::newRow("page in a folder") << u"probe"_s << QStringList{u"Seite D"_s} << QStringList{u"sub/D.htm"_s};
    QTest::newRow(".HTML member, not the licence") << u"quokka"_s << QStringList{u"Quokka"_s}
                                                   << QStringList{u"Quokka.HTML"_s};
    QTest::newRow("licence is no page") << u"Lizenztext"_s << QStringList{} << QStringList{};
}

// Compares the result list with the row's expectation, then opens each result and checks that the
// right page comes up.
void TestHelpWindow::search()
{
    QFETCH(QString, text);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, pages);

    makeWindow()->ShowHelp(100);
    search(text);
    QStringList found;
    QStringList foundPages;
    for (int row = 0; row < results()->count(); ++row) {
        found.append(results()->item(row)->text());
        // A result row carries the index of its page in slPages, not the path. Pages missing from
        // the contents file must have been added to that list for the index to be valid.
        foundPages.append(m_window->slPages.at(results()->item(row)->data(Qt::UserRole).toLongLong()).path);
    }
    QCOMPARE(found, titles);
    QCOMPARE(foundPages, pages);
    // The flag has to be cleared when the search is done.
    QVERIFY(!m_window->bSearching);

    // Each result opens its page.
    for (int row = 0; row < results()->count(); ++row) {
        clickResult(row);
        QCOMPARE(m_window->slBack.last(), pages.at(row));
        // An untitled page has an empty document title, so its path is compared with the text of
        // the row instead.
        QCOMPARE(shownTitle().isEmpty() ? m_window->slBack.last() : shownTitle(), titles.at(row));
    }
}

void TestHelpWindow::openResultThenStepThroughHits()
{
    makeWindow()->ShowHelp(100);
    // Leaves B.htm in the forward list, which opening a result must not empty.
    clickTreeNode(u"Seite B"_s);
    QTest::mouseClick(button(u"spBack"_s), Qt::LeftButton);
    search(u"zebra"_s);
    QCOMPARE(results()->count(), 2);

    clickResult(0);
    QCOMPARE(shownTitle(), u"Seite A"_s);
    QCOMPARE(m_window->slBack.last(), u"A.htm"_s);
    QCOMPARE(m_window->slForward, QStringList{u"B.htm"_s});  // a result click keeps it
    const QString text = html()->toPlainText();
    // The positions are taken from the shown text rather than written down. In A.htm the three
    // hits lie at 4, 25 and 43: each of the first two lines has 15 characters and a line break.
    const int first = int(text.indexOf(u"zebra"_s, 0, Qt::CaseInsensitive));
    const int second = int(text.indexOf(u"zebra"_s, first + 1, Qt::CaseInsensitive));
    const int third = int(text.indexOf(u"zebra"_s, second + 1, Qt::CaseInsensitive));
    QCOMPARE(selectionStart(), first);
    QCOMPARE(html()->textCursor().selectedText(), u"zebra"_s);

    // Set up after the search, so that it counts only what the following clicks do; it must still
    // be at 0 at the end.
    QSignalSpy rebuilt(results()->model(), &QAbstractItemModel::modelReset);
    // With the text unchanged and a result open, the search button no longer searches but goes to
    // the next hit. F3 does the same, from the result list as well as from the page view.
    QTest::mouseClick(button(u"spSuche"_s), Qt::LeftButton);
    QCOMPARE(selectionStart(), second);
    QTest::keyClick(results(), Qt::Key_F3);
    QCOMPARE(selectionStart(), third);
    QCOMPARE(html()->textCursor().selectedText(), u"ZEBRA"_s);
    // No wrap-around: neither F3 nor the button moves on from the last hit.
    QTest::keyClick(html(), Qt::Key_F3);
    QCOMPARE(selectionStart(), third);
    QTest::mouseClick(button(u"spSuche"_s), Qt::LeftButton);
    QCOMPARE(selectionStart(), third);
    QCOMPARE(rebuilt.count(), 0);
    QCOMPARE(results()->count(), 2);

    // F3 with a modifier is not the key.
    clickResult(1);
    const int inC = selectionStart();
    QTest::keyClick(html(), Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(selectionStart(), inC);
}

// Any change of the text makes the button search again, even one that differs only in case and
// brings the same two pages.
void TestHelpWindow::changedTextSearchesAnew()
{
    makeWindow()->ShowHelp(100);
    search(u"zebra"_s);
    clickResult(0);
    const int first = selectionStart();

    QSignalSpy rebuilt(results()->model(), &QAbstractItemModel::modelReset);
    searchField()->setText(u"Zebra"_s);
    QTest::mouseClick(button(u"spSuche"_s), Qt::LeftButton);
    QCOMPARE(rebuilt.count(), 1);
    QCOMPARE(results()->count(), 2);
    // The new search rebuilds the list only; page and selection stay until a result is opened.
    QCOMPARE(selectionStart(), first);
    // The new list has no opened result yet: the button searches anew again.
    QTest::mouseClick(button(u"spSuche"_s), Qt::LeftButton);
    QCOMPARE(rebuilt.count(), 2);
    QCOMPARE(selectionStart(), first);
}

void TestHelpWindow::sameTextWithoutOpenedResultSearchesAnew()
{
    makeWindow()->ShowHelp(100);
    search(u"zebra"_s);
    QSignalSpy rebuilt(results()->model(), &QAbstractItemModel::modelReset);
    QTest::mouseClick(button(u"spSuche"_s), Qt::LeftButton);
    QTest::mouseClick(button(u"spSuche"_s), Qt::LeftButton);
    // No result was opened, so there is no page to step through: both clicks search again instead
    // of moving to a next hit.
    QCOMPARE(rebuilt.count(), 2);
    QCOMPARE(results()->count(), 2);
    QCOMPARE(m_window->slPages.size(), 5);  // found pages already listed are not added again
}

void TestHelpWindow::f3WithEmptyResultListDoesNothing()
{
    makeWindow()->ShowHelp(100);
    clickLink(u"Programmlizenz"_s);
    // The licence is shown but is no page: searching its words finds nothing.
    search(u"Lizenztext"_s);
    QCOMPARE(results()->count(), 0);
    // The word does stand on the page being shown, but F3 steps through pages of the result list,
    // and that is empty. The view must not get a selection.
    QTest::keyClick(html(), Qt::Key_F3);
    QVERIFY(!html()->textCursor().hasSelection());
    QCOMPARE(selectionStart(), 0);
}

void TestHelpWindow::missingImagesSilentWhileSearching()
{
    makeWindow()->ShowHelp(100);
    QCOMPARE(status(), u"Index.htm"_s);
    // Every page is rendered, Quokka.HTML and D.htm with their missing images.
    search(u"quokka"_s);
    // Lets anything queued during the search reach the status line before it is compared.
    QCoreApplication::processEvents();
    QCOMPARE(results()->count(), 1);
    QCOMPARE(status(), u"Index.htm"_s);
    // Opening the result renders it in the page view, where a missing image is reported.
    clickResult(0);
    QCOMPARE(status(), u"Data not found: nothere.png"_s);
}

// Uses names with "%41" next to the names they would decode to, with different content in each, so
// a wrong choice shows in a colour.
void TestHelpWindow::resourceReferencesTakenAsWritten()
{
    // "%41" is no "A" in a member name: each reference finds the member of exactly its name, and
    // the two pictures are not taken for one.
    makeWindow(makeZipArchive({
                   {u"Alias.h"_s, "IDH_Index=Index.htm"},
                   {u"Index.h"_s, "#define IDH_Index 100"},
                   {u"Index.htm"_s, page("Prozent", "<p class=\"probe\">Farbe</p>\r\n"
                                                    "<p><img src=\"a%41.png\" width=\"16\" height=\"16\"> "
                                                    "<IMG SRC='aA.png' width=\"16\" height=\"16\"></p>",
                                         "st%41.css")},
                   {u"a%41.png"_s, png(Qt::red)},
                   {u"aA.png"_s, png(Qt::blue)},
                   {u"st%41.css"_s, "p.probe { color: #00ff00 }"},
                   {u"stA.css"_s, "p.probe { color: #ff00ff }"},
               }))
        ->ShowHelp(100);
    // The view is drawn into a picture. Red comes from a%41.png and blue from aA.png; both must
    // show, or one reference was answered with the other's picture. The second tag is in capitals
    // with single quotes to cover that spelling too.
    const QImage shown = html()->viewport()->grab().toImage();
    QVERIFY(showsColour(shown, Qt::red));
    QVERIFY(showsColour(shown, Qt::blue));
    // Green stands in st%41.css, while stA.css would give magenta.
    QCOMPARE(html()->document()->find(u"Farbe"_s).charFormat().foreground().color(), QColor(0, 0xff, 0));
    QCOMPARE(status(), u"Index.htm"_s);
}

// The preformatted block holds four lines, the third of them empty. Each CRLF must come out as one
// line break: losing them would join the lines, and counting "\r" and "\n" separately would double
// them.
void TestHelpWindow::wrappedPreformattedTextKeepsItsLines()
{
    makeWindow(makeZipArchive({
                   {u"Alias.h"_s, "IDH_Index=Index.htm"},
                   {u"Index.h"_s, "#define IDH_Index 100"},
                   {u"Index.htm"_s, page("Vorformatiert", "<pre style=\"white-space: pre-wrap\">[Prog]\r\nTime=60\r\n\r\n[Link]</pre>")},
               }))
        ->ShowHelp(100);
    const QString shown = html()->toPlainText();
    QVERIFY2(shown.startsWith(u"[Prog]\nTime=60\n\n[Link]"_s), qPrintable(shown));
}

void TestHelpWindow::clicksBesideTheSelectionDoNothing()
{
    makeWindow()->ShowHelp(100);
    clickTreeNode(u"Seite A"_s);
    clickTreeNode(u"Seite B"_s);
    QTest::mouseClick(button(u"spBack"_s), Qt::LeftButton);
    QCOMPARE(shownTitle(), u"Seite A"_s);

    // The expand button of a node that is not selected (the selection stays on "Seite A"), then
    // blank space below the last node: nothing is opened, so Forward keeps its entry.
    QTreeWidgetItem* group = tree()->findItems(u"Gruppe"_s, Qt::MatchExactly).value(0);
    QVERIFY(group);
    // The x value is half of one indentation, the middle of the branch cell of a root node, so the
    // click falls on the arrow and not on the title.
    const QPoint expandButton(tree()->indentation() / 2, tree()->visualItemRect(group).center().y());
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, expandButton);
    QCOMPARE(tree()->selectedItems().value(0)->text(0), u"Seite A"_s);
    const QPoint blank(tree()->viewport()->width() / 2, tree()->viewport()->height() - 4);
    // Makes sure that the point really is blank; with more nodes or a smaller window the click
    // would hit a row.
    QVERIFY(!tree()->itemAt(blank));
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, blank);
    QCOMPARE(m_window->slBack, (QStringList{u"Index.htm"_s, u"A.htm"_s}));
    QCOMPARE(m_window->slForward, QStringList{u"B.htm"_s});
    QVERIFY(button(u"spFwd"_s)->isEnabled());

    // Blank space below the results: the page keeps its place at the second hit.
    search(u"zebra"_s);
    clickResult(0);
    const int first = selectionStart();
    // Moves on to the second hit. Opening the result again would go back to the first, so the
    // position tells whether the click below did anything.
    QTest::mouseClick(button(u"spSuche"_s), Qt::LeftButton);
    const int second = selectionStart();
    QVERIFY(second > first);
    const QPoint belowResults(results()->viewport()->width() / 2, results()->viewport()->height() - 4);
    QVERIFY(!results()->itemAt(belowResults));
    QTest::mouseClick(results()->viewport(), Qt::LeftButton, {}, belowResults);
    QCOMPARE(selectionStart(), second);
    QCOMPARE(m_window->slBack, (QStringList{u"Index.htm"_s, u"A.htm"_s}));
    QCOMPARE(m_window->slForward, QStringList{u"B.htm"_s});
}

void TestHelpWindow::failedSaveKeepsTheOldFile()
{
    makeWindow()->ShowHelp(100);
    // A folder of its own, because the listing below must show everything the save left behind.
    QTemporaryDir dir;
    const QString target = dir.filePath(u"COPYING_LIB.txt"_s);
    const QByteArray old(16, 'x');
    {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(old);
    }
    m_saveAnswer = target;

    {
        // A file size limit below the member's size makes the write fail as a full disk would.
        rlimit limit{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &limit), 0);
        // Keeps the old limits whole, to put them back later; only the soft limit is lowered,
        // which the process may raise again.
        const rlimit unlimited = limit;
        // Exceeding the limit raises SIGXFSZ, which by default ends the process. With the signal
        // ignored the write returns an error instead, and the window can report it.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        // The licence text has 36 bytes, so the file can be created and the failure comes while
        // writing.
        limit.rlim_cur = 8;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
        // Puts limit and signal back when the block is left. Otherwise every later file written by
        // this process would be cut off at 8 bytes.
        const auto restore = qScopeGuard([&] {
            setrlimit(RLIMIT_FSIZE, &unlimited);
            std::signal(SIGXFSZ, oldHandler);
        });
        clickLink(u"Bibliothekslizenz"_s);
    }
    QCOMPARE(m_errors.size(), 1);
    QVERIFY2(m_errors.first().startsWith(u"Cannot write \""_s + target + u"\": "_s), qPrintable(m_errors.first()));
    // The old 16 bytes are still there, so the target is replaced only after the new content was
    // written in full.
    QCOMPARE(readFile(target), old);
    // Hidden files are listed too: no half-written temporary file may stay beside the target.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{u"COPYING_LIB.txt"_s});

    // Without the limit the same save replaces the file.
    clickLink(u"Bibliothekslizenz"_s);
    // Still the one message from the failed attempt, so the second save reported nothing.
    QCOMPARE(m_errors.size(), 1);
    QCOMPARE(readFile(target), QByteArray("GNU LIBRARY GENERAL PUBLIC LICENSE\r\n"));
}

// The title itself contains characters that look like markup. In the contents file they are
// written as character references, which the tree must decode, and the tool tip must then show
// them as text and not as bold or italic.
void TestHelpWindow::cutOffTitleToolTipShowsTheTitleAsWritten()
{
    const QString title = u"<b>Fett</b> & <i>schr\u00e4g</i>, ein Titel, der nicht in die Spalte passt"_s;
    makeWindow(makeZipArchive({
                   {u"Alias.h"_s, "IDH_Index=Index.htm"},
                   {u"Index.h"_s, "#define IDH_Index 100"},
                   {u"Index.htm"_s, page("Start", "<p>Start</p>")},
                   {u"Test.hhc"_s, "<UL>\r\n" + sitemapEntry("&lt;b&gt;Fett&lt;/b&gt; &amp; &lt;i&gt;schr&auml;g&lt;/i&gt;, "
                                                             "ein Titel, der nicht in die Spalte passt", "Index.htm")
                                       + "</UL>\r\n"},
               }))
        ->ShowHelp(100);
    QTreeWidgetItem* node = tree()->topLevelItem(0);
    QCOMPARE(node->text(0), title);
    const QPoint at = tree()->visualItemRect(node).center();
    // The event is sent straight to the viewport, so the test does not wait for the hover delay or
    // move the pointer.
    QHelpEvent hover(QEvent::ToolTip, at, tree()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree()->viewport(), &hover);
    const QLabel* tip = visibleToolTip();
    QVERIFY(tip);
    QCOMPARE(shownText(*tip), title);
    // Hides the tip so that visibleToolTip does not find it in a later test.
    QToolTip::hideText();
}

void TestHelpWindow::ownWindowClosedWithTheMainWindow()
{
    m_main->hide();  // the test's stand-in main window would keep the program running
    MainWindowSeams seams;
    seams.askRouter = false;
    seams.tls.available = false;
    seams.echoEndpoints = {u"127.0.0.1:9/ip"_s};  // nobody listens: the query cycle ends at once
    seams.dataWaitLimit = std::chrono::seconds(2);
    seams.iniFile = m_dir.filePath(u"none.ini"_s);
    // Messages of the main window are dropped here; none of them is checked.
    seams.showMessage = [](QWidget*, const QString&) {};
    TfrmMain mainWindow(std::move(seams));
    mainWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
    mainWindow.findChild<QToolButton*>(u"spHilfe"_s)->click();

    // A window of its own: no parent widget, no transient parent, so its own task bar entry.
    const QPointer<TfrmHilfe> help = mainWindow.frmHilfe.data();
    QVERIFY(help);
    QVERIFY(QTest::qWaitForWindowExposed(help.data()));
    QCOMPARE(help->parentWidget(), nullptr);
    QCOMPARE(help->windowType(), Qt::Window);
    QVERIFY(help->windowHandle());
    QCOMPARE(help->windowHandle()->transientParent(), nullptr);

    // Closing the main window with the help window open ends the event loop.
    QTimer::singleShot(0, &mainWindow, [&mainWindow] { mainWindow.close(); });
    // A watchdog: should closing the main window not end the loop, this leaves it after 10 seconds
    // with code 1, and the comparison with 0 fails instead of the run hanging.
    QTimer giveUp;
    giveUp.setSingleShot(true);
    connect(&giveUp, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    giveUp.start(std::chrono::seconds(10));
    QCOMPARE(QCoreApplication::exec(), 0);
    // Being hidden is not enough; the help window must have been destroyed by the time the loop
    // ends.
    QVERIFY(help.isNull());
}

// Qt's own dialog, not the test's answer: its texts are German whatever the locale names.
void TestHelpWindow::saveDialogSpeaksGerman()
{
    // saveFileName is left unset, unlike in makeWindow, so that the window opens the real dialog.
    HelpWindowSeams seams;
    seams.package = testPackage();
    m_window = std::make_unique<TfrmHilfe>(m_main.get(), [this](const QString& message) { m_errors.append(message); }, seams);
    m_window->ShowHelp(100);

    QString title;
    QStringList buttons;
    QStringList labels;
    QString fileName;
    // The click below does not return while the modal dialog is open, so the dialog has to be read
    // and closed from inside its own event loop. The timer looks for it every 10 ms.
    QTimer probe;
    probe.setInterval(10);
    connect(&probe, &QTimer::timeout, &probe, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stops before reading, so the dialog is examined once.
        probe.stop();
        title = dialog->windowTitle();
        for (const QPushButton* button : dialog->findChild<QDialogButtonBox*>()->findChildren<QPushButton*>())
            buttons.append(button->text());
        for (const QLabel* label : dialog->findChildren<QLabel*>())
            labels.append(label->text());
        fileName = dialog->findChild<QLineEdit*>(u"fileNameEdit"_s)->text();
        // Cancels the dialog and so lets clickLink return; no file is written.
        dialog->reject();
    });
    // Has to run before the click, which blocks until this timer has closed the dialog.
    probe.start();
    clickLink(u"Bibliothekslizenz"_s);

    QCOMPARE(title, u"Speichern unter"_s);
    // The order of the buttons depends on the platform's style, so they are compared sorted.
    buttons.sort();
    QCOMPARE(buttons, (QStringList{u"Abbrechen"_s, u"S&peichern"_s}));
    QCOMPARE(labels, (QStringList{u"Suchen in:"_s, u"Datei&name:"_s, u"Dateien des Typs:"_s}));
    QCOMPARE(fileName, u"COPYING_LIB.txt"_s);
    QVERIFY(m_errors.isEmpty());
}

void TestHelpWindow::pageViewMenuSpeaksGerman()
{
    makeWindow(selectionPackage())->ShowHelp(100);
    selectInPage(u"ganze"_s, u"ganze"_s);
    const QTextCursor link = html()->document()->find(u"zu A"_s);
    QTextCursor middle(html()->document());
    // One character into the link: the menu offers to copy an address only when it is opened on a
    // link. The selection is elsewhere on the page and must survive the right click.
    middle.setPosition(link.selectionStart() + 1);
    QMenu* menu = openContextMenu(html()->viewport(), html()->cursorRect(middle).center());
    QVERIFY(menu);
    // Closes the menu on every way out, also when one of the checks below fails and returns early.
    const auto closeMenu = qScopeGuard([menu] { menu->close(); });

    QCOMPARE(menuItemTexts(*menu),
             (QStringList{u"&Kopieren\tStrg+C"_s, u"&Link-Adresse kopieren"_s, u"Alles ausw\u00e4hlen\tStrg+A"_s}));
    // Its copy takes the selection as the page shows it, as Ctrl+C does.
    QGuiApplication::clipboard()->clear();
    // Copy is the first entry, as the comparison above has just shown.
    menu->actions().first()->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), u"ganze"_s);
}

void TestHelpWindow::copyTakesTheSelectionAsShown_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("copied");
    QTest::newRow("inside a list item") << u"ganze"_s << u"ganze"_s << u"ganze"_s;
    QTest::newRow("list item to list item") << u"ganze"_s << u"zweiter"_s << u"ganze Zeile\nzweiter"_s;
    // The non-breaking space is copied as an ordinary one. The picture adds nothing, so the spaces
    // before and after it stand side by side.
    QTest::newRow("image and non-breaking space") << u"10"_s << u"Logo"_s << u"10 MB  Logo"_s;
    // Each cell goes on a line of its own.
    QTest::newRow("table cells") << u"Zelle1"_s << u"Zelle2"_s << u"Zelle1\nZelle2"_s;
    // A selection that leaves the table covers the whole row, so Zelle1 is copied too although the
    // selection began in Zelle2.
    QTest::newRow("from a table cell out of the table") << u"Zelle2"_s << u"zu A"_s << u"Zelle1\nZelle2\n\nzu A"_s;
}

void TestHelpWindow::copyTakesTheSelectionAsShown()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, copied);
    makeWindow(selectionPackage())->ShowHelp(100);
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    selectInPage(from, to);
    html()->setFocus();

    // Emptied first, so that the text of an earlier row cannot pass for a copy.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(html(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
}

void TestHelpWindow::contentsTreeDrawsItsLines_data()
{
    // Which branch cell of a node's row: 0 the root column, 1 the column of the children.
    QTest::addColumn<QString>("node");
    QTest::addColumn<int>("column");
    // The three flags say whether a line leaves the middle of the cell towards the row above,
    // towards the row below and towards the title on the right.
    QTest::addColumn<bool>("up");
    QTest::addColumn<bool>("down");
    QTest::addColumn<bool>("across");
    QTest::newRow("first root node") << u"Inhaltsverzeichnis"_s << 0 << false << true << true;
    QTest::newRow("root node with a next sibling") << u"Seite A"_s << 0 << true << true << true;
    QTest::newRow("open root node, beside its arrow") << u"Gruppe"_s << 0 << true << true << true;
    QTest::newRow("child: its own cell") << u"Seite B"_s << 1 << true << true << true;
    // Seite D follows Gruppe at the root level, so the root line runs past the children: up and
    // down, but with no branch to the right.
    QTest::newRow("child: the root line passes") << u"Seite B"_s << 0 << true << true << false;
    QTest::newRow("last child: its own cell") << u"Seite C"_s << 1 << true << false << true;
    QTest::newRow("last child: the root line passes") << u"Seite C"_s << 0 << true << true << false;
    QTest::newRow("last root node") << u"Seite D"_s << 0 << true << false << true;
}

void TestHelpWindow::contentsTreeDrawsItsLines()
{
    QFETCH(QString, node);
    QFETCH(int, column);
    QFETCH(bool, up);
    QFETCH(bool, down);
    QFETCH(bool, across);
    makeWindow()->ShowHelp(100);
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // The children have no rectangle while their parent is closed, so it is opened before the
    // picture is taken.
    tree()->findItems(u"Gruppe"_s, Qt::MatchExactly).first()->setExpanded(true);
    tree()->clearSelection();  // a selected row is highlighted across its branch cells
    const QList<QTreeWidgetItem*> items = tree()->findItems(node, Qt::MatchExactly | Qt::MatchRecursive);
    QCOMPARE(items.size(), 1);

    const QImage shown = tree()->viewport()->grab().toImage();
    const QColor background = tree()->palette().color(QPalette::Base);
    const QRect row = tree()->visualItemRect(items.first());
    const int indent = tree()->indentation();
    // Cuts one branch cell out of the row. With an indentation of 20, column 1 covers x from 20 to
    // 39 and its middle lies at 30.
    const QRect cell(column * indent, row.top(), indent, row.height());
    const int middle = cell.left() + indent / 2;
    // Looks at 4 pixels at the top, bottom and right edge of the cell and not at its centre, where
    // the arrow of an open node would be taken for a line.
    QCOMPARE(lineDrawnThrough(shown, QRect(middle, cell.top(), 1, 4), background), up);
    QCOMPARE(lineDrawnThrough(shown, QRect(middle, cell.bottom() - 3, 1, 4), background), down);
    QCOMPARE(lineDrawnThrough(shown, QRect(cell.right() - 3, cell.center().y(), 4, 1), background), across);
}

void TestHelpWindow::buttonToolTips_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("tip");
    QTest::newRow("back") << u"spBack"_s << u"Zur\u00fcck"_s;
    QTest::newRow("forward") << u"spFwd"_s << u"Vor"_s;
    QTest::newRow("search") << u"spSuche"_s << u"Suchen"_s;
}

// Shown on a disabled button too: Back, Forward and the search button start disabled.
void TestHelpWindow::buttonToolTips()
{
    QFETCH(QString, button);
    QFETCH(QString, tip);
    makeWindow()->ShowHelp(100);
    // The fetched variable hides the accessor of the same name, hence this->.
    QToolButton* target = this->button(button);
    QVERIFY(!target->isEnabled());
    const QPoint at = target->rect().center();
    // Sent directly to the button, as a hover would be after its delay.
    QHelpEvent hover(QEvent::ToolTip, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &hover);
    const QLabel* shown = visibleToolTip();
    QVERIFY(shown);
    QCOMPARE(shown->text(), tip);
    QToolTip::hideText();
}

// One row per page, so a page that is too wide is reported by its own name. The list includes the
// untitled page and the licence, which the titled pages of the other test leave out.
void TestHelpWindow::shippedPageFitsTheFirstSize_data()
{
    QTest::addColumn<QString>("member");
    for (const char* member : {"Index.htm", "Allgem.htm", "Verlauf.htm", "INIFile.htm", "Ini_Run.htm", "Ini_MQTT.htm",
                               "Ini_Telegram.htm", "Ini_DB.htm", "Ini_DNS.htm", "Copyright.htm", "CopyrightApache2.htm",
                               "LICENSE.md"})
        QTest::newRow(member) << QString::fromLatin1(member);
}

void TestHelpWindow::shippedPageFitsTheFirstSize()
{
    QFETCH(QString, member);
    makeWindow(QByteArray())->ShowHelp(100);
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // The width check below only means something at the size the window has when first opened, so
    // that size is pinned here.
    QCOMPARE(m_window->size(), QSize(731, 489));
    m_window->LoadPage(member, true);
    // Also shows that no picture or stylesheet was missing, since such a report would stand here
    // in place of the path.
    QCOMPARE(status(), member);
    // Lets pending layout work finish, because the range of the scroll bar is read next.
    QCoreApplication::processEvents();
    // A maximum of 0 means that nothing sticks out to the right. The message gives the width the
    // page wants and the width it has.
    QVERIFY2(html()->horizontalScrollBar()->maximum() == 0,
             qPrintable(u"%1 wants %2 px, the view is %3 px wide"_s.arg(member)
                            .arg(html()->document()->idealWidth())
                            .arg(html()->viewport()->width())));
}

void TestHelpWindow::shippedUntitledPageListedByName()
{
    // The phrase Copyright.htm tells the reader to search for.
    makeWindow(QByteArray())->ShowHelp(100);
    search(u"Apache License"_s);
    // Other pages may contain the phrase as well, so the row is looked up by its text instead of
    // its position.
    const QList<QListWidgetItem*> rows = results()->findItems(u"CopyrightApache2.htm"_s, Qt::MatchExactly);
    QCOMPARE(rows.size(), 1);
    // The row must take up room in the list, not just exist in it.
    QVERIFY(results()->visualItemRect(rows.first()).width() > 0);
    clickResult(results()->row(rows.first()));
    QCOMPARE(m_window->slBack.last(), u"CopyrightApache2.htm"_s);
}

void TestHelpWindow::shippedLicenceReadable()
{
    makeWindow(QByteArray())->ShowHelp(100);
    m_window->LoadPage(u"LICENSE.md"_s, true);
    const QTextBlock heading = html()->document()->firstBlock();
    QCOMPARE(heading.text(), u"MIT License"_s);
    QCOMPARE(heading.blockFormat().headingLevel(), 1);
    QVERIFY(heading.next().text().startsWith(u"Copyright"_s));
    // Rendered as one run of text the licence would have very few blocks; more than 3 shows that
    // its paragraphs were kept apart.
    QVERIFY(html()->document()->blockCount() > 3);
}

void TestHelpWindow::shippedIniPageNamesBothPlaces()
{
    // Where the INI file lies: in the user's configuration folder when installed, beside a built
    // executable when run from the build.
    makeWindow(QByteArray())->ShowHelp(100);
    for (const QString& path : {u"~/.config/quorix/quorix.ini"_s, u"build/quorix.ini"_s}) {
        // The second path differs from the first, so it starts a new search; the list holds page
        // titles, which is why "INI Datei" is looked for.
        search(path);
        QVERIFY2(!results()->findItems(u"INI Datei"_s, Qt::MatchExactly).isEmpty(), qPrintable(path));
    }
}

// Needs a full QApplication, since the tests create widgets, move the focus and use the clipboard.
QTEST_MAIN(TestHelpWindow)
#include "tst_helpwindow.moc"
