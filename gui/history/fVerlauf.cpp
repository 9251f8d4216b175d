/*
 * Shows the recorded history in a window with a timeline, two tables, a summary and a CSV export.
 * Showing the window starts a reading in HistoryLoader, whose result arrives later in showRecords
 * and is handed as one shared set to the tables and the timeline. From then on the watcher drives
 * the display: a reported transition only sets m_transitionReported, and the end of the cycle
 * either reads the file again or moves the open spans on to the present. m_records stays null
 * until a reading has succeeded, so code that dereferences it has to check first or run after such
 * a check.
 */
#include "gui/history/fVerlauf.h"

#include "ui_fVerlauf.h"

#include "core/history/HistoryExport.h"
#include "core/history/HistorySummary.h"
#include "core/history/HistoryTimes.h"
#include "core/watch/DateTexts.h"
#include "core/watch/Watcher.h"
#include "gui/SavedFile.h"
#include "gui/history/HistoryLoader.h"
#include "gui/history/HistoryTableModel.h"

#include <QHeaderView>

#include <algorithm>
#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace {
// The days each choice of cbRange shows back from now; 0: back to the first record.
constexpr std::array<int, 4> kRangeDays{28, 91, 365, 0};
// The months that the summary's line of changes names, the latest ones.
constexpr qsizetype kSummaryMonths = 12;

// Looks only at the head of each list, which relies on the lists being sorted by start. The result
// is invalid when all three are empty.
QDateTime firstRecord(const HistoryRecords& records)
{
    QDateTime first;
    const auto earlier = [&first](const QDateTime& time) {
        if (time.isValid() && (!first.isValid() || time < first))
            first = time;
    };
    if (!records.periods.isEmpty())
        earlier(records.periods.constFirst().from);
    if (!records.outages.isEmpty())
        earlier(records.outages.constFirst().from);
    if (!records.unwatched.isEmpty())
        earlier(records.unwatched.constFirst().from);
    return first;
}

QString summaryText(const HistorySummary& summary)
{
    QStringList lines;
    if (!summary.changesPerMonth.isEmpty()) {
        QStringList months;
        // With 15 months the line starts at index 3; with 5 the difference is negative and becomes
        // 0.
        const qsizetype first = std::max<qsizetype>(0, summary.changesPerMonth.size() - kSummaryMonths);
        for (qsizetype i = first; i < summary.changesPerMonth.size(); ++i) {
            const HistorySummary::MonthChanges& month = summary.changesPerMonth.at(i);
            months.append(u"%1: %2"_s.arg(month.month.toString(u"MM.yyyy"_s)).arg(month.changes));
        }
        lines.append(u"Wechsel je Monat: "_s + months.join(u" \u00B7 "_s));
    } else {
        lines.append(u"Noch kein Wechsel der Adresse."_s);
    }
    if (summary.longestPeriod) {
        lines.append(u"L\u00E4ngste Adresse: %1, %2 (ab %3)"_s.arg(summary.longestPeriod->address,
                                                                    durationText(summary.longestHeld),
                                                                    historyTimeText(summary.longestPeriod->from)));
    }
    lines.append(u"Ausf\u00E4lle in den letzten 30 Tagen: %1"_s.arg(
        summary.downtimeLast30Days.count() > 0 ? durationText(summary.downtimeLast30Days) : u"keine"_s));
    // The hour is padded to two digits, so 3 reads as 03.
    if (summary.usualChangeHour)
        lines.append(u"Die Adresse wechselt meist gegen %1 Uhr."_s.arg(*summary.usualChangeHour, 2, 10, QChar(u'0')));
    return lines.join(u'\n');
}
} // namespace

TfrmVerlauf::TfrmVerlauf(const Watcher& watcher, HistoryWindowSeams seams, std::function<void(const QString&)> reportError)
    : QWidget(nullptr, Qt::Window)
    , ui(std::make_unique<Ui::TfrmVerlauf>())
    , m_seams(std::move(seams))
    , m_reportError(std::move(reportError))
{
    ui->setupUi(this);
    // The loader and both models are children of this window and are deleted with it.
    m_loader = new HistoryLoader(m_seams.folder, m_seams.watcher, this);
    m_periods = new HistoryTableModel(HistoryTableModel::Kind::Periods, this);
    m_outages = new HistoryTableModel(HistoryTableModel::Kind::Outages, this);
    ui->tvPeriods->setModel(m_periods);
    ui->tvOutages->setModel(m_outages);
    // Widths from the widest texts a column holds: sizing them by their contents would ask every
    // row of a long history for its texts.
    const QFontMetrics metrics = ui->tvPeriods->fontMetrics();
    const int timeWidth = metrics.horizontalAdvance(u"00.00.0000 00:00:00"_s) + 16;
    const int addressWidth = metrics.horizontalAdvance(u"2001:db8:ffff:ffff:ffff:ffff"_s) + 16;
    for (QTableView* table : {ui->tvPeriods, ui->tvOutages}) {
        table->verticalHeader()->hide();
        table->horizontalHeader()->setStretchLastSection(true);
        // Periods have the address in front, so their times sit in columns 1 and 2, those of
        // outages in 0 and 1. The duration, as the last column, takes the width left over.
        const int firstTime = table == ui->tvPeriods ? 1 : 0;
        if (firstTime == 1)
            table->setColumnWidth(0, addressWidth);
        table->setColumnWidth(firstTime, timeWidth);
        table->setColumnWidth(firstTime + 1, timeWidth);
    }
    if (!m_seams.recording)
        ui->lbStatus->setText(u"Die Aufzeichnung ist ausgeschaltet (History=0)."_s);

    connect(m_loader, &HistoryLoader::loaded, this, &TfrmVerlauf::showRecords);
    connect(m_loader, &HistoryLoader::failed, this, &TfrmVerlauf::showFailure);
    // Connected after setupUi, so filling the box there does not yet call showRange.
    connect(ui->cbRange, &QComboBox::currentIndexChanged, this, &TfrmVerlauf::showRange);
    // An exception must not leave a slot and pass into Qt's event loop, so a failed export ends
    // here as a reported message.
    connect(ui->btExport, &QPushButton::clicked, this, [this] {
        try {
            exportClick();
        } catch (const std::exception& error) {
            m_reportError(QString::fromUtf8(error.what()));
        }
    });
    // A cycle writes its transition once it has handed the change on: at its end, the file has it.
    connect(&watcher, &Watcher::addressHandedOn, this, &TfrmVerlauf::historyChanged);
    connect(&watcher, &Watcher::connectionLost, this, &TfrmVerlauf::historyChanged);
    connect(&watcher, &Watcher::connectionBack, this, &TfrmVerlauf::historyChanged);
    connect(&watcher, &Watcher::cycleEnded, this, &TfrmVerlauf::followCycle);
}

TfrmVerlauf::~TfrmVerlauf() = default;

std::shared_ptr<const HistoryRecords> TfrmVerlauf::records() const
{
    return m_records;
}

void TfrmVerlauf::showHistory()
{
    // Clears only the minimized bit, so a window that was maximized comes back maximized.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    QWidget::show();
    raise();
    activateWindow();
}

void TfrmVerlauf::showEvent(QShowEvent* event)
{
    // Read at each show, as followCycle does nothing while the window is hidden. The call does not
    // wait for the file; until the result arrives, the views keep what they had.
    m_loader->load();
    QWidget::showEvent(event);
}

void TfrmVerlauf::historyChanged()
{
    // Only noted here: followCycle reads the file at the end of the cycle, once for however many
    // transitions were reported.
    m_transitionReported = true;
}

// A transition is read from the file; otherwise the spans still open grow with each cycle, and the
// rows the user looks at stay where they are. A hidden window reads the file when it shows again.
void TfrmVerlauf::followCycle()
{
    if (!isVisible())
        return;
    // Reading the flag also clears it, so the next cycle without a transition takes the cheaper
    // path below. A flag set while the window was hidden survives until the first cycle that ends
    // with the window visible.
    if (std::exchange(m_transitionReported, false)) {
        m_loader->load();
        return;
    }
    // Still null while the first reading runs or after it failed; showSummary would dereference
    // it.
    if (!m_records)
        return;
    const QDateTime now = m_seams.now();
    m_periods->setNow(now);
    m_outages->setNow(now);
    showRange();
    showSummary();
}

void TfrmVerlauf::showRecords(std::shared_ptr<const HistoryRecords> records)
{
    // Set before the calls below, because showRange and showSummary read m_records. The views hold
    // the same const object, so handing it on copies no records.
    m_records = std::move(records);
    const QDateTime now = m_seams.now();
    m_periods->setRecords(m_records, now);
    m_outages->setRecords(m_records, now);
    ui->tlVerlauf->setRecords(m_records);
    showRange();
    showSummary();
    ui->btExport->setEnabled(true);
    // With recording on, a successful reading also clears the message of an earlier failure. With
    // it off, the constructor's notice is not replaced by an empty text here.
    if (m_seams.recording)
        ui->lbStatus->setText(m_records->periods.isEmpty() && m_records->outages.isEmpty() ? u"Noch kein Verlauf."_s
                                                                                           : QString());
    emit historyShown();
}

void TfrmVerlauf::showFailure(const QString& reason)
{
    // m_records and the views are left alone, so after a failed reading the last history read
    // stays on screen and can still be exported.
    ui->lbStatus->setText(u"Der Verlauf ist nicht lesbar: "_s + reason);
}

void TfrmVerlauf::showRange()
{
    const QDateTime now = m_seams.now();
    // currentIndex is -1 when nothing is selected, which the clamp turns into the 28 days of the
    // first entry. The upper bound 3 is the last index of kRangeDays and has to follow its size.
    const int days = kRangeDays.at(static_cast<size_t>(std::clamp(ui->cbRange->currentIndex(), 0, 3)));
    QDateTime from = now.addDays(-days);
    // Choice 0 begins at the first record, or 28 days back if there is none or it does not lie
    // before now. Until records have arrived, `from` stays equal to now, an empty range for which
    // the timeline draws only its frame.
    if (days == 0 && m_records) {
        const QDateTime first = firstRecord(*m_records);
        from = first.isValid() && first < now ? first : now.addDays(-kRangeDays.front());
    }
    ui->tlVerlauf->setRange(from, now);
}

void TfrmVerlauf::showSummary()
{
    // Callers make sure that m_records is set. The summary covers all records, whatever range the
    // timeline shows.
    ui->lbSummary->setText(summaryText(summarizeHistory(*m_records, m_seams.now())));
}

void TfrmVerlauf::exportClick()
{
    if (!m_records)
        return;
    const QString suggested = u"verlauf.csv"_s;
    // Without a function in the seams the save dialog asks. An empty name means cancelled, and
    // nothing is written; otherwise the file receives the whole history, not just the range on
    // screen.
    const QString target = m_seams.exportFileName ? m_seams.exportFileName(this, suggested)
                                                  : askSaveFileName(this, suggested);
    if (!target.isEmpty())
        writeWholeFile(target, exportHistory(*m_records, HistoryFormat::Csv).toUtf8());
}
