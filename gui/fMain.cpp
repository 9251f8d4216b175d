#include "gui/fMain.h"

#include "ui_fMain.h"

#include "core/Configuration.h"
#include "core/DateTexts.h"
#include "gui/DesktopPresence.h"
#include "gui/EventLogModel.h"
#include "gui/LastEntryFollower.h"
#include "core/QueryCycle.h"
#include "core/router/RouterThread.h"
#include "gui/help/fHilfe.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QShortcut>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <stdexcept>
#include <utility>

using namespace Qt::StringLiterals;

namespace {
// How long the end of the program waits for a cycle to give up what it waits for: long enough for
// every wait that can be cut short and for the last change's MQTT DISCONNECT, short enough that a
// program left at once after it still ends within 2 s.
constexpr std::chrono::milliseconds kCycleStopLimit{1000};
} // namespace

TfrmMain::TfrmMain(MainWindowSeams seams, QWidget* parent)
    : QWidget(parent)
    , m_seams(std::move(seams))
{
    // The caption carries the version, so it is made here and not in the layout file.
    setWindowTitle(u"WWW IP loggen \u00A9 Quorix-Entwickler "_s + QStringLiteral(QUORIX_VERSION));
    m_log = new EventLogModel(this);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(u"Timer1"_s);
    Timer1->setInterval(15000);
    connect(Timer1, &QTimer::timeout, this, guardedSlot(&TfrmMain::Timer1Timer));
    m_retryTimer = new QTimer(this);
    m_retryTimer->setSingleShot(true);
    // On time to the second that "Nächste:" shows; a coarse timer may come 5 % early.
    m_retryTimer->setTimerType(Qt::PreciseTimer);
    connect(m_retryTimer, &QTimer::timeout, this, guardedSlot(&TfrmMain::startCycleNow));

    sIniFile = m_seams.iniFile.isEmpty() ? iniPathForExecutable(QCoreApplication::applicationFilePath())
                                         : m_seams.iniFile;
    startCycleThread();
    if (m_seams.desktop)
        m_desktop = new DesktopPresence(*this, *m_cycle, m_seams.configFile);
}

TfrmMain::~TfrmMain()
{
    delete frmHilfe;
    endCycleThread();
}

void TfrmMain::startCycleThread()
{
    m_cycleThread = new QThread;
    m_cycleThread->setObjectName(u"QueryCycle"_s);
    m_cycle = new QueryCycle(m_seams);
    m_cycle->moveToThread(m_cycleThread);
    connect(m_cycleThread, &QThread::finished, m_cycle, &QObject::deleteLater);
    connect(m_cycle, &QueryCycle::logEntry, this, &TfrmMain::AddLog);
    connect(m_cycle, &QueryCycle::queried, this,
            [this](const QString& lastTime, const QString& nextTime, const std::optional<QString>& firstLine) {
                m_lastTime = lastTime;
                m_nextTime = nextTime;
                showQueryTexts();
                if (firstLine) {
                    m_lastDat = *firstLine;
                    showLastAnswer();
                }
            });
    connect(m_cycle, &QueryCycle::uncaughtError, this, &TfrmMain::AppExceptionHandler);
    connect(m_cycle, &QueryCycle::finished, this, &TfrmMain::cycleFinished);
    m_cycleThread->start();
}

// The cycle stops (QueryCycle::stop) and the last change's connections end in the cycle's own
// thread. A wait that nothing can cut short (a database connection still opening) keeps the
// thread past the limit: it is left behind, and the caller learns so.
bool TfrmMain::endCycleThread()
{
    if (!m_cycleThread)
        return m_cycleThreadEnded;
    m_cycle->stop();
    QMetaObject::invokeMethod(m_cycle, [cycle = m_cycle] {
        cycle->release();
        QThread::currentThread()->quit();
    }, Qt::QueuedConnection);
    m_cycleThreadEnded = m_cycleThread->wait(QDeadlineTimer(kCycleStopLimit));
    if (m_cycleThreadEnded)
        delete m_cycleThread;
    m_cycleThread = nullptr;
    m_cycle = nullptr;
    return m_cycleThreadEnded;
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

    connect(ui->spStart, &QToolButton::clicked, this, guardedSlot(&TfrmMain::spStartClick));
    connect(ui->spHilfe, &QToolButton::clicked, this, guardedSlot(&TfrmMain::spHilfeClick));
    // The help key of the main window; the help window has keys of its own.
    auto* helpKey = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(helpKey, &QShortcut::activated, this, guardedSlot(&TfrmMain::AppHelpHandler));
    connect(ui->mnZ1, &QAction::triggered, this, guardedSlot(&TfrmMain::mnZ1Click));
    connect(ui->mnZA, &QAction::triggered, this, guardedSlot(&TfrmMain::mnZAClick));
    connect(ui->lstLog, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        guarded([&] {
            popPopup();
            pop->popup(ui->lstLog->viewport()->mapToGlobal(position));
        });
    });
    showQueryTexts();
    showLastAnswer();
}

// The labels show what the cycle keeps; before the controls exist the texts wait for them. The
// answer field is editable: only an accepted answer replaces what it holds.
void TfrmMain::showQueryTexts()
{
    if (!ui)
        return;
    ui->lbLastTime->setText(m_lastTime);
    ui->lbNextTime->setText(m_nextTime);
}

void TfrmMain::showLastAnswer()
{
    if (!ui)
        return;
    // A quiet cycle brings the answer the field already shows: setting it again would only repaint.
    if (ui->edLastDat->text() != m_lastDat)
        ui->edLastDat->setText(m_lastDat);
    // The address leads the line: a long answer shows its start, not its end.
    if (ui->edLastDat->cursorPosition() != 0)
        ui->edLastDat->setCursorPosition(0);
}

void TfrmMain::FormShow()
{
    if (m_seams.tls.available)
        AddLog(u"SSL: "_s + m_seams.tls.version);
    config = readConfiguration(sIniFile, m_seams.tls.available, [this](const QString& line) { AddLog(line); });
    Timer1->setInterval(queryInterval(config));
    config.slUrls += echoEndpointUrls(config.iIpVersion == 6 ? m_seams.echoEndpoints6 : m_seams.echoEndpoints,
                                      m_seams.tls.available);
    // A router names IPv4 WAN addresses only.
    if (config.bRouter && config.iIpVersion == 4 && m_seams.askRouter)
        startRouter();
    Timer1->start();
    Timer1Timer();
}

// Discovery takes seconds on the router's own thread; its line comes when it ends, after the
// start-up report.
void TfrmMain::startRouter()
{
    m_router = new RouterThread(this);
    connect(m_router, &RouterThread::logEntry, this, &TfrmMain::AddLog);
    connect(m_router, &RouterThread::newsArrived, this, guardedSlot(&TfrmMain::requestEarlyCycle));
    m_router->discover();
}

bool TfrmMain::endRouterThread()
{
    return !m_router || m_router->end();
}

void TfrmMain::findRouterAgain()
{
    if (m_router)
        m_router->discover();
}

void TfrmMain::Timer1Timer()
{
    // One cycle at a time: a tick, a press or the help link while one runs is ignored; the running
    // cycle already brings the current answer.
    if (m_cycleRunning)
        return;
    m_cycleRunning = true;
    setCursor(Qt::BusyCursor);

    QMetaObject::invokeMethod(
        m_cycle,
        [cycle = m_cycle, settings = config, interval = Timer1->intervalAsDuration(),
         router = m_router ? m_router->addressQuestion() : RouterAddressQuestion()] { cycle->run(settings, interval, router); },
        Qt::QueuedConnection);
}

void TfrmMain::cycleFinished(const CycleOutcome& outcome)
{
    m_lastCycle = outcome;
    m_cycleRunning = false;
    unsetCursor();
    planNextCycle(outcome);
    emit cycleEnded();
    if (std::exchange(m_earlyCyclePending, false))
        guarded([this] { startCycleNow(); });
}

// A retry that falls due while a cycle runs is ignored like a tick; that cycle's end plans anew. A
// cycle without an answer, or whose change was held back because no two pages agreed, is followed
// sooner than the interval: the line may be back, the pages may agree.
void TfrmMain::planNextCycle(const CycleOutcome& outcome)
{
    m_retryTimer->stop();
    if (!outcome.queriedAt.isValid())
        return;
    const std::chrono::milliseconds interval{Timer1->interval()};
    const std::chrono::milliseconds wait = m_retryBackoff.afterCycle(outcome.answered && !outcome.disputed, interval);
    if (wait >= interval)
        return;
    m_retryTimer->start(wait);
    m_nextTime = timeOfDay(outcome.queriedAt.addMSecs(wait.count()));
    showQueryTexts();
}

void TfrmMain::requestEarlyCycle()
{
    if (m_cycleRunning) {
        m_earlyCyclePending = true;
        return;
    }
    guarded([this] { startCycleNow(); });
}

// As the query button: the interval starts anew from this cycle.
void TfrmMain::startCycleNow()
{
    if (m_cycleRunning)
        return;
    Timer1->stop();
    Timer1->start();
    Timer1Timer();
}

bool TfrmMain::cycleRunning() const
{
    return m_cycleRunning;
}

const CycleOutcome& TfrmMain::lastCycle() const
{
    return m_lastCycle;
}

void TfrmMain::spStartClick()
{
    Timer1->stop();
    Timer1->start();
    Timer1Timer();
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
    if (m_cycle)
        m_cycle->stop();
    // The help window is a window of its own: left open, it would keep the program running after
    // the main window has closed.
    delete frmHilfe;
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

void TfrmMain::AppExceptionHandler(const QString& message)
{
    Timer1->stop();
    AddLog(u"E: "_s + message);
    Timer1->start();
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
