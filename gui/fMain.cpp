#include "gui/fMain.h"

#include "ui_fMain.h"

#include "core/settings/Configuration.h"
#include "core/watch/DateTexts.h"
#include "core/watch/Watcher.h"
#include "gui/DesktopPresence.h"
#include "gui/EventLogModel.h"
#include "gui/LastEntryFollower.h"
#include "gui/help/fHilfe.h"
#include "gui/history/fVerlauf.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QShortcut>

#include <stdexcept>
#include <utility>

using namespace Qt::StringLiterals;

TfrmMain::TfrmMain(MainWindowSeams seams, QWidget* parent)
    : QWidget(parent)
    , m_seams(std::move(seams))
{
    // The caption carries the version, so it is made here and not in the layout file.
    setWindowTitle(u"WWW IP loggen \u00A9 Quorix-Entwickler "_s + QStringLiteral(QUORIX_VERSION));
    m_log = new EventLogModel(this);

    m_watcher = new Watcher(m_seams, this);
    connect(m_watcher, &Watcher::logEntry, this, &TfrmMain::AddLog);
    connect(m_watcher, &Watcher::cycleStarted, this, [this] { setCursor(Qt::BusyCursor); });
    connect(m_watcher, &Watcher::queried, this, [this](bool accepted) {
        showQueryTexts();
        if (accepted)
            showLastAnswer();
    });
    connect(m_watcher, &Watcher::cycleEnded, this, [this] {
        unsetCursor();
        showQueryTexts();
    });

    sIniFile = m_seams.iniFile.isEmpty() ? iniPathForExecutable(QCoreApplication::applicationFilePath())
                                         : m_seams.iniFile;
    if (m_seams.desktop)
        m_desktop = new DesktopPresence(*this, *m_watcher, m_seams.configFile);
}

// The help and history windows go first: they are windows of their own, and the history window
// follows the watcher, whose threads end with it, a child of this one.
TfrmMain::~TfrmMain()
{
    delete frmHilfe;
    delete frmVerlauf;
}

Watcher& TfrmMain::watcher()
{
    return *m_watcher;
}

void TfrmMain::AddLog(const QString& text)
{
    m_log->append(text);
    if (m_seams.copyLogEntry)
        m_seams.copyLogEntry(text);
}

void TfrmMain::setVisible(bool visible)
{
    // The start-up sequence and the first query cycle need no control of the window, and building
    // the controls loads the font database: the first answer comes before that.
    if (visible && !ui) {
        start();
        buildControls();
        // The layout file only gives the size; a window manager may still place the window elsewhere.
        move(338, 134);
    }
    QWidget::setVisible(visible);
}

void TfrmMain::start()
{
    if (m_started)
        return;
    m_started = true;
    guarded([this] { FormShow(); });
}

bool TfrmMain::hasTray() const
{
    return m_desktop && m_desktop->hasTray();
}

void TfrmMain::buildControls()
{
    ui = std::make_unique<Ui::TfrmMain>();
    ui->setupUi(this);
    // Naming the font that has the arrow saves the font fallback search.
    QFont arrowFont = ui->spStart->font();
    arrowFont.setFamilies({u"Noto Sans Symbols2"_s, arrowFont.family()});
    ui->spStart->setFont(arrowFont);

    ui->lstLog->setModel(m_log);
    new LastEntryFollower(ui->lstLog);
    ui->lstLog->viewport()->installEventFilter(this);

    pop = new QMenu(this);
    pop->setObjectName(u"pop"_s);
    pop->addAction(ui->mnZ1);
    pop->addAction(ui->mnZA);
    pop->addAction(ui->mnVerlauf);

    connect(ui->spStart, &QToolButton::clicked, this, guardedSlot(&TfrmMain::spStartClick));
    connect(ui->spHilfe, &QToolButton::clicked, this, guardedSlot(&TfrmMain::spHilfeClick));
    // The help key of the main window; the help window has keys of its own.
    auto* helpKey = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(helpKey, &QShortcut::activated, this, guardedSlot(&TfrmMain::AppHelpHandler));
    auto* historyKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_H), this);
    connect(historyKey, &QShortcut::activated, this, guardedSlot(&TfrmMain::mnVerlaufClick));
    connect(ui->mnZ1, &QAction::triggered, this, guardedSlot(&TfrmMain::mnZ1Click));
    connect(ui->mnZA, &QAction::triggered, this, guardedSlot(&TfrmMain::mnZAClick));
    connect(ui->mnVerlauf, &QAction::triggered, this, guardedSlot(&TfrmMain::mnVerlaufClick));
    connect(ui->lstLog, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        guarded([&] {
            popPopup();
            pop->popup(ui->lstLog->viewport()->mapToGlobal(position));
        });
    });
    showQueryTexts();
    showLastAnswer();
}

// The labels show what the watcher keeps; before the controls exist the texts wait for them. The
// answer field is editable: only an accepted answer replaces what it holds.
void TfrmMain::showQueryTexts()
{
    if (!ui)
        return;
    const WatchState& state = m_watcher->state();
    ui->lbLastTime->setText(state.lastQuery.isValid() ? queryStamp(state.lastQuery) : u"....."_s);
    ui->lbNextTime->setText(state.nextQuery.isValid() ? timeOfDay(state.nextQuery) : u"....."_s);
}

void TfrmMain::showLastAnswer()
{
    if (!ui)
        return;
    const QString& firstLine = m_watcher->state().firstLine;
    // A quiet cycle brings the answer the field already shows: setting it again would only repaint.
    if (ui->edLastDat->text() != firstLine)
        ui->edLastDat->setText(firstLine);
    // The address leads the line: a long answer shows its start, not its end.
    if (ui->edLastDat->cursorPosition() != 0)
        ui->edLastDat->setCursorPosition(0);
}

void TfrmMain::FormShow()
{
    if (m_seams.tls.available)
        AddLog(u"SSL: "_s + m_seams.tls.version);
    const Configuration settings =
        readConfiguration(sIniFile, m_seams.tls.available, {m_seams.echoEndpoints, m_seams.echoEndpoints6},
                          [this](const QString& line) { AddLog(line); });
    m_watcher->start(settings);
}

void TfrmMain::spStartClick()
{
    m_watcher->queryNow();
}

void TfrmMain::spHilfeClick()
{
    if (!frmHilfe)
        frmHilfe = new TfrmHilfe(this, [this](const QString& message) { AppExceptionHandler(message); }, m_seams.help);
    frmHilfe->ShowHelp(100);
}

void TfrmMain::AppHelpHandler()
{
    spHilfeClick();
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // The program ends with this window: the cycle stops now, before the event loop has unwound,
    // so that a step of a change that would begin meanwhile does not.
    m_watcher->stop();
    // The help and history windows are windows of their own: left open, they would keep the
    // program running after the main window has closed.
    delete frmHilfe;
    delete frmVerlauf;
    QWidget::closeEvent(event);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != ui->lstLog->viewport())
        return QWidget::eventFilter(watched, event);
    // The view's own press handling would clear the selection on a press below the last entry.
    if (event->type() == QEvent::MouseButtonPress) {
        guarded([&] { lstLogMouseDown(static_cast<QMouseEvent*>(event)->position().toPoint()); });
        return true;
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        guarded([this] { lstLogDblClick(); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmMain::lstLogMouseDown(const QPoint& position)
{
    ui->lstLog->setFocus(Qt::MouseFocusReason);
    const QModelIndex index = ui->lstLog->indexAt(position);
    if (index.isValid())
        ui->lstLog->setCurrentIndex(index);
}

void TfrmMain::lstLogDblClick()
{
    const QModelIndexList selected = ui->lstLog->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return;
    const QString text = m_log->entry(selected.first().row());
    if (m_seams.showMessage) {
        m_seams.showMessage(this, text);
        return;
    }
    // The entry may quote an answer or a driver message: it is shown as it stands, never as markup.
    QMessageBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void TfrmMain::popPopup()
{
    const bool entrySelected = ui->lstLog->selectionModel()->hasSelection();
    ui->mnZ1->setEnabled(entrySelected);
    ui->mnZA->setEnabled(ui->mnZ1->isEnabled());
}

void TfrmMain::mnZ1Click()
{
    const QModelIndexList selected = ui->lstLog->selectionModel()->selectedIndexes();
    if (!selected.isEmpty())
        QGuiApplication::clipboard()->setText(m_log->entry(selected.first().row()));
}

void TfrmMain::mnZAClick()
{
    QGuiApplication::clipboard()->setText(m_log->allEntries());
}

void TfrmMain::mnVerlaufClick()
{
    if (!frmVerlauf) {
        const Configuration& settings = m_watcher->settings();
        HistoryWindowSeams seams;
        seams.folder = m_seams.dailyLogFolder;
        seams.watcher = {m_seams.iniFile, settings.iIpVersion};
        seams.recording = settings.bHistory;
        seams.now = m_seams.now;
        seams.exportFileName = m_seams.historyExportFileName;
        frmVerlauf = new TfrmVerlauf(*m_watcher, std::move(seams), [this](const QString& message) {
            AppExceptionHandler(message);
        });
    }
    frmVerlauf->showHistory();
}

void TfrmMain::AppExceptionHandler(const QString& message)
{
    AddLog(u"E: "_s + message);
    m_watcher->restartInterval();
}

void TfrmMain::guarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& error) {
        AppExceptionHandler(QString::fromUtf8(error.what()));
    } catch (...) {
        AppExceptionHandler(u"Unknown error"_s);
    }
}

std::function<void()> TfrmMain::guardedSlot(void (TfrmMain::*handler)())
{
    return [this, handler] { guarded([this, handler] { (this->*handler)(); }); };
}
