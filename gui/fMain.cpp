#include "gui/fMain.h"

#include "ui_fMain.h"

#include "core/AnswerText.h"
#include "core/Configuration.h"
#include "gui/DesktopPresence.h"
#include "gui/EventLogModel.h"
#include "core/IniFile.h"
#include "gui/LastEntryFollower.h"
#include "core/QueryCycle.h"
#include "core/SecretsExposure.h"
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
#include <cstdio>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {
// How long the end of the program waits for a cycle to give up what it waits for.
constexpr std::chrono::milliseconds kCycleStopLimit{1500};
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

    sIniFile = m_seams.iniFile.isEmpty() ? iniPathForExecutable(QCoreApplication::applicationFilePath())
                                         : m_seams.iniFile;
    startCycleThread();
    if (m_seams.desktop)
        m_desktop = new DesktopPresence(*this, *m_cycle, m_seams.configFile);
}

TfrmMain::~TfrmMain()
{
    delete frmHilfe;
    stopCycleThread();
}

void TfrmMain::startCycleThread()
{
    m_cycleThread = new QThread;
    m_cycleThread->setObjectName(u"QueryCycle"_s);
    m_cycle = new QueryCycle(m_seams);
    m_cycle->moveToThread(m_cycleThread);
    connect(m_cycleThread, &QThread::finished, m_cycle, &QObject::deleteLater);
    connect(m_cycle, &QueryCycle::logEntry, this, &TfrmMain::AddLog);
    connect(m_cycle, &QueryCycle::queryTimesSet, this, [this](const QString& lastTime, const QString& nextTime) {
        m_lastTime = lastTime;
        m_nextTime = nextTime;
        showQueryTexts();
    });
    connect(m_cycle, &QueryCycle::answerShown, this, [this](const QString& firstLine) {
        m_lastDat = firstLine;
        showLastAnswer();
    });
    connect(m_cycle, &QueryCycle::uncaughtError, this, &TfrmMain::AppExceptionHandler);
    connect(m_cycle, &QueryCycle::finished, this, &TfrmMain::cycleFinished);
    m_cycleThread->start();
}

// Every wait of the cycle gives up at once and the last change's connections end in the cycle's
// own thread; the program then ends within moments, whatever the cycle was waiting for.
void TfrmMain::stopCycleThread()
{
    m_cycle->stop();
    QMetaObject::invokeMethod(m_cycle, [cycle = m_cycle] {
        cycle->release();
        QThread::currentThread()->quit();
    }, Qt::QueuedConnection);
    if (m_cycleThread->wait(QDeadlineTimer(kCycleStopLimit))) {
        delete m_cycleThread;
        return;
    }
    // A wait that nothing can cut short is left behind with its thread: the process ends anyway.
    std::fputs("quorix: the query cycle did not end in time; leaving it behind\n", stderr);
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
    ui->edLastDat->setText(m_lastDat);
    // The address leads the line: a long answer shows its start, not its end.
    ui->edLastDat->setCursorPosition(0);
}

void TfrmMain::FormShow()
{
    if (m_seams.tls.available)
        AddLog(u"SSL: "_s + m_seams.tls.version);
    if (IniFile::exists(sIniFile))
        readConfiguration();
    slUrls += echoEndpointUrls(iIpVersion == 6 ? m_seams.echoEndpoints6 : m_seams.echoEndpoints, m_seams.tls.available);
    Timer1->start();
    Timer1Timer();
}

void TfrmMain::readConfiguration()
{
    IniFile ini;
    ini.load(sIniFile);
    if (const QString exposure = secretsExposureLine(sIniFile, ini); !exposure.isEmpty())
        AddLog(exposure);

    iInterval = queryIntervalSeconds(ini);
    bNotify = desktopNotificationsOn(ini);
    Timer1->setInterval(iInterval * 1000);

    slUrls += configuredUrls(ini);
    iIpVersion = watchedIpVersion(ini);
    if (iIpVersion == 6)
        AddLog(u"Link: IPv6"_s);

    if (ini.sectionExists(u"Run"_s)) {
        sRunCmd = ini.readString(u"Run"_s, u"Cmd"_s, QString());
        sRunParam = ini.readString(u"Run"_s, u"Param"_s, QString());
        if (!sRunCmd.isEmpty())
            AddLog(u"Run: "_s + sRunCmd + u' ' + sRunParam);
    }

    if (ini.sectionExists(u"MQTT"_s)) {
        sMqttHost = ini.readString(u"MQTT"_s, u"Host"_s, QString());
        iMqttPort = ini.readInteger(u"MQTT"_s, u"Port"_s, 0);
        sMqttTopic = ini.readString(u"MQTT"_s, u"Topic"_s, QString());
        sMqttUser = ini.readString(u"MQTT"_s, u"Username"_s, QString());
        sMqttPassword = ini.readString(u"MQTT"_s, u"Password"_s, QString());
        bMqttRetain = mqttRetain(ini);
        sMqttDiscovery = mqttDiscoveryPrefix(ini);
        if (isMqttChannelOn(sMqttHost, iMqttPort, sMqttTopic))
            AddLog(u"MQTT: "_s + sMqttHost + u':' + QString::number(iMqttPort) + u':' + sMqttTopic);
    }

    // Telegram needs TLS; without it the keys are not even read.
    if (m_seams.tls.available) {
        sTelegramToken = ini.readString(u"Telegram"_s, u"Token"_s, QString());
        sTelegramChatId = ini.readString(u"Telegram"_s, u"ChatID"_s, QString());
        if (!sTelegramToken.isEmpty() && !sTelegramChatId.isEmpty())
            AddLog(u"Telegram: aktiv."_s);
    }

    if (ini.sectionExists(u"DB"_s))
        readDatabaseSection(ini);
}

void TfrmMain::readDatabaseSection(const IniFile& ini)
{
    slProtocols = databaseProtocols();
    DB.protocol = ini.readString(u"DB"_s, u"Protocol"_s, QString());
    const auto found = std::find_if(slProtocols.cbegin(), slProtocols.cend(), [this](const QString& name) {
        return name.compare(DB.protocol, Qt::CaseInsensitive) == 0;
    });
    const qsizetype position = found == slProtocols.cend() ? -1 : found - slProtocols.cbegin();
    // An unlisted protocol stays set without any other setting: the writer still tries it and
    // reports what fails.
    if (position < 0)
        return;

    DB.protocol = slProtocols.at(position);
    DB.hostName = ini.readString(u"DB"_s, u"HostName"_s, QString());
    DB.port = ini.readInteger(u"DB"_s, u"Port"_s, 0);
    DB.database = ini.readString(u"DB"_s, u"Database"_s, QString());
    DB.user = ini.readString(u"DB"_s, u"User"_s, QString());
    DB.password = ini.readString(u"DB"_s, u"Password"_s, QString());
    DB.libraryLocation = ini.readString(u"DB"_s, u"LibraryLocation"_s, QString());
    sExecSql = trimControls(ini.readString(u"DB"_s, u"ExecSQL"_s, QString()));

    const bool needsHost = position >= 1;
    if (DB.database.isEmpty() || !isAcceptedStatement(sExecSql) || (needsHost && DB.hostName.isEmpty())) {
        DB.protocol.clear();
        return;
    }
    AddLog(dbReportLine(DB));
    sExecSql = dropQuotedPlaceholders(sExecSql);
}

void TfrmMain::Timer1Timer()
{
    // One cycle at a time: a tick, a press or the help link while one runs is ignored; the running
    // cycle already brings the current answer.
    if (m_cycleRunning)
        return;
    m_cycleRunning = true;
    setCursor(Qt::BusyCursor);

    CycleSettings settings;
    settings.slUrls = slUrls;
    settings.ipVersion = iIpVersion;
    settings.sRunCmd = sRunCmd;
    settings.sRunParam = sRunParam;
    settings.sMqttHost = sMqttHost;
    settings.iMqttPort = iMqttPort;
    settings.sMqttTopic = sMqttTopic;
    settings.sMqttUser = sMqttUser;
    settings.sMqttPassword = sMqttPassword;
    settings.bMqttRetain = bMqttRetain;
    settings.sMqttDiscovery = sMqttDiscovery;
    settings.sTelegramToken = sTelegramToken;
    settings.sTelegramChatId = sTelegramChatId;
    settings.db = DB;
    settings.sExecSql = sExecSql;
    settings.intervalMs = Timer1->interval();
    QMetaObject::invokeMethod(m_cycle, [cycle = m_cycle, settings] { cycle->run(settings); }, Qt::QueuedConnection);
}

void TfrmMain::cycleFinished()
{
    m_cycleRunning = false;
    unsetCursor();
    emit cycleEnded();
}

bool TfrmMain::cycleRunning() const
{
    return m_cycleRunning;
}

const QueryCycle& TfrmMain::cycle() const
{
    return *m_cycle;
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
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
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
