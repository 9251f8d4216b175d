#pragma once

#include "gui/help/HelpSearch.h"
#include "gui/help/HelpWindowSeams.h"
#include "gui/help/PageList.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class HelpPackage;
class QTreeWidgetItem;
struct ContentsNode;

namespace Ui {
class TfrmHilfe;
}

// The help window: pages of the embedded help package with a contents tree, a search, its own
// back and forward history, and links that save members, open the browser or run a button or
// menu item of the main window. Closing it only hides it; its state lasts as long as it does.
class TfrmHilfe : public QWidget {
    Q_OBJECT

public:
    // A window of its own, with its own task bar entry: no parent, so that no window system keeps
    // it above the main window. `mainWindow` places it at its first show and is where links
    // "Name()" look up buttons and menu items; whoever creates the window deletes it.
    // `reportError` receives every error that escapes a handler of this window. Throws
    // std::runtime_error when the help package cannot be read.
    TfrmHilfe(QWidget* mainWindow, std::function<void(const QString& message)> reportError, HelpWindowSeams seams = {});
    ~TfrmHilfe() override;

    // Shows the window at the page for a context number (the main window passes 100).
    void ShowHelp(int context);

    // Shows, opens or saves what `reference` names; `addToHistory` records a shown page in the
    // back history.
    void LoadPage(const QString& reference, bool addToHistory);

    void LoadAliasMap();
    void LoadContents();
    qsizetype FindContextPage(int context) const;
    QString ResolvePagePath(const QString& reference);
    QString ResolveRef(const QString& reference) const;

    // Handlers, bound to the window's controls.
    void htmlHotSpotClick(const QString& target);
    QByteArray htmlStreamRequest(const QString& reference);
    void tvHilfeClick();
    void spBackClick();
    void spFwdClick();
    void spSucheClick();
    void lstSucheClick();
    void edSucheChange();
    void edSucheEnter();
    void FormShow();
    bool FormKeyUp(const QKeyEvent& event);

    PageList slPages;
    QStringList slBack;
    QStringList slForward;
    QString sBaseDir;
    bool bSearching = false;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void addContentsNodes(const std::vector<ContentsNode>& nodes, QTreeWidgetItem* parent);
    void selectTreeNodeOf(qsizetype page);
    void findNextInPage(const QString& text);
    void readNextPageForSearch();
    void readNextPageForSearchLater(std::chrono::milliseconds after = std::chrono::milliseconds{0});
    void readPagesForSearchNow();
    void saveMember(const QString& path, const QByteArray& bytes);
    void runMainWindowHandler(const QString& name);
    void updateHistoryButtons();
    void guarded(const std::function<void()>& handler);

    std::unique_ptr<Ui::TfrmHilfe> ui;
    QPointer<QWidget> m_mainWindow;
    std::function<void(const QString&)> m_reportError;
    HelpWindowSeams m_seams;
    std::unique_ptr<HelpPackage> zipHelp;
    bool m_placed = false;

    // The search result list's own state: the text the list was built for, and whether a result
    // has been opened since.
    QString m_searchWord;
    bool m_resultOpened = false;
    // What the search reads, in archive order: rendered in the hidden view once the window is
    // shown, a page at a time between events, so that no search has to render them all while
    // the user waits; a search that comes sooner reads the rest at once.
    std::vector<SearchablePage> m_searchablePages;
    std::optional<QStringList> m_pagesToRead;  // none until the window is first shown
};
