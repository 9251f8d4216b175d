/*
 * Paints a time range as a horizontal band with a dated axis and answers what lies at a given x.
 * setRecords and setRange store their values and ask for a repaint, in either order; until both
 * are there, only the empty band with its frame or axis is drawn. Painting and describeAt find
 * their spans by the same binary search and let an open span end at m_to. xForTime and timeForX
 * convert between moments and pixels within bandRect, so a change to one has to be matched in the
 * other.
 */
#include "gui/history/HistoryTimeline.h"

#include "core/history/HistoryTimes.h"
#include "core/watch/DateTexts.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
constexpr int kMargin = 8;
constexpr int kAxisHeight = 20;

QDateTime endOr(const QDateTime& end, const QDateTime& open)
{
    return end.isValid() ? end : open;
}

// The first span of a list sorted by its start whose end reaches past the moment: spans of one
// kind never overlap, so their ends are sorted too.
template<typename Span>
auto firstReaching(const QList<Span>& spans, const QDateTime& moment, const QDateTime& open)
{
    // A binary search, as the spans already over come first. A span ending exactly at the moment
    // counts as over: where two spans meet at 12:00, that moment belongs to the second.
    return std::partition_point(spans.cbegin(), spans.cend(),
                                [&](const Span& span) { return endOr(span.to, open) <= moment; });
}

QString spanText(const QString& what, const QDateTime& from, const QDateTime& to, const QDateTime& open)
{
    return u"%1\n%2 \u2013 %3\n%4"_s.arg(what, historyTimeText(from), historyUntilText(to), durationText(historyLasted(from, to, open)));
}
} // namespace

HistoryTimeline::HistoryTimeline(QWidget* parent)
    : QWidget(parent)
{
    setMouseTracking(true);
}

void HistoryTimeline::setRecords(std::shared_ptr<const HistoryRecords> records)
{
    m_records = std::move(records);
    update();
}

void HistoryTimeline::setRange(const QDateTime& from, const QDateTime& to)
{
    m_from = from;
    m_to = to;
    update();
}

// The remainder is 0 to 280, so hues run from 40 to 320 of the 360 degrees.
QColor HistoryTimeline::addressColour(const QString& address)
{
    // The hue follows the address, so an address that comes back has its colour again. Hues near
    // red are left to the outages.
    return QColor::fromHsv(40 + static_cast<int>(qHash(address) % 281), 110, 215);
}

QColor HistoryTimeline::outageColour()
{
    return QColor(0xd0, 0x20, 0x20);
}

QColor HistoryTimeline::unwatchedColour()
{
    return QColor(0xb4, 0xb4, 0xb4);
}

QSize HistoryTimeline::sizeHint() const
{
    return {600, 70};
}

QSize HistoryTimeline::minimumSizeHint() const
{
    return {200, 50};
}

QRect HistoryTimeline::bandRect() const
{
    // Kept at least one pixel wide and high, so that timeForX never divides by zero in a tiny
    // widget. At 600 by 70 the band is 584 wide and 42 high.
    return QRect(kMargin, 4, std::max(1, width() - 2 * kMargin), std::max(1, height() - 8 - kAxisHeight));
}

int HistoryTimeline::bandY() const
{
    return bandRect().center().y();
}

int HistoryTimeline::xForTime(const QDateTime& time) const
{
    const QRect band = bandRect();
    // At least 1: an empty or reversed range would otherwise divide by zero or give std::clamp
    // crossed bounds.
    const qint64 span = std::max<qint64>(1, m_from.msecsTo(m_to));
    // Moments outside the range land on its edges. In a band of 584 pixels starting at x 8, the
    // middle of the range is drawn at 8 + 292 = 300.
    const double share = double(std::clamp(m_from.msecsTo(time), qint64(0), span)) / double(span);
    return band.left() + static_cast<int>(share * band.width());
}

QDateTime HistoryTimeline::timeForX(int x) const
{
    const QRect band = bandRect();
    // Not clamped: an x outside the band gives a moment outside the range, which is why describeAt
    // checks x first.
    const double share = double(x - band.left()) / double(band.width());
    return m_from.addMSecs(static_cast<qint64>(share * double(m_from.msecsTo(m_to))));
}

void HistoryTimeline::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect band = bandRect();
    painter.fillRect(band, palette().color(QPalette::Base));
    if (!m_records || !m_from.isValid() || m_from >= m_to) {
        paintAxis(painter);
        return;
    }
    // Both ends pass through xForTime, so a span that reaches beyond the range is cut at the edge
    // of the band.
    const auto spanRect = [&](const QDateTime& from, const QDateTime& to, int top, int height) {
        const int left = xForTime(from);
        // Even a span shorter than a pixel shows.
        return QRect(left, top, std::max(1, xForTime(endOr(to, m_to)) - left), height);
    };
    // Begins with the first period that reaches past m_from and stops at the first one starting at
    // m_to or later, which relies on the list being sorted by start. The order of the three loops
    // matters: unwatched spans cover the addresses, and outages cover both.
    for (auto it = firstReaching(m_records->periods, m_from, m_to);
         it != m_records->periods.cend() && it->from < m_to; ++it) {
        const QRect rect = spanRect(it->from, it->to, band.top(), band.height());
        const QColor colour = addressColour(it->address);
        painter.fillRect(rect, colour);
        // A line where each address begins: two addresses of a like colour still show the change.
        painter.fillRect(QRect(rect.left(), rect.top(), 1, rect.height()), colour.darker(140));
    }
    for (auto it = firstReaching(m_records->unwatched, m_from, m_to);
         it != m_records->unwatched.cend() && it->from < m_to; ++it)
        painter.fillRect(spanRect(it->from, it->to, band.top(), band.height()), unwatchedColour());
    for (auto it = firstReaching(m_records->outages, m_from, m_to);
         it != m_records->outages.cend() && it->from < m_to; ++it)
        painter.fillRect(spanRect(it->from, it->to, band.top(), band.height()), outageColour());
    paintAxis(painter);
}

// A mark at each day, week or month, as many as fit, each with its date.
void HistoryTimeline::paintAxis(QPainter& painter) const
{
    const QRect band = bandRect();
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(band.adjusted(0, 0, -1, -1));
    if (!m_from.isValid() || m_from >= m_to)
        return;
    const qint64 days = std::max<qint64>(1, m_from.daysTo(m_to));
    const int labelWidth = painter.fontMetrics().horizontalAdvance(u"00.00.0000"_s) + 12;
    const qint64 fitting = std::max(1, band.width() / labelWidth);
    // Weekly marks give way to months once the weeks outnumber the labels that fit. With room for
    // 7 labels, 28 days are 4 weeks and keep weekly marks, while 91 days are 13 weeks and turn to
    // months.
    const bool byMonth = days / 7 > fitting;
    // Adding `fitting` before dividing keeps the step at 1 or more; with a step of 0 the loop
    // below would never advance. With room for 7 labels, 365 days count as 12 months, and (12 + 7)
    // / 7 gives a mark every 2 months.
    const int monthStep = static_cast<int>((days / 30 + fitting) / fitting);
    const int dayStep = days <= fitting ? 1 : 7;
    const auto next = [&](QDate day) { return byMonth ? day.addMonths(monthStep) : day.addDays(dayStep); };

    // The first mark falls after the day on which the range begins. By month, 15 March leads to 1
    // April; by week, a Wednesday (3) moves on 8 - 3 = 5 days and a Monday a full 7.
    QDate day = m_from.toLocalTime().date();
    if (byMonth)
        day = QDate(day.year(), day.month(), 1).addMonths(1);
    else
        day = day.addDays(dayStep == 1 ? 1 : 8 - day.dayOfWeek());  // the next midnight, or Monday
    painter.setPen(palette().color(QPalette::Text));
    // Each midnight is built anew from its date, so the marks stay at local midnight even across
    // days of 23 or 25 hours.
    for (; QDateTime(day, QTime(0, 0)) < m_to; day = next(day)) {
        const int x = xForTime(QDateTime(day, QTime(0, 0)));
        painter.drawLine(x, band.bottom(), x, band.bottom() + 4);
        const QString label = day.toString(byMonth ? u"MM.yyyy"_s : u"dd.MM."_s);
        painter.drawText(QRect(x - labelWidth / 2, band.bottom() + 4, labelWidth, kAxisHeight), Qt::AlignCenter, label);
    }
}

QString HistoryTimeline::describeAt(int x) const
{
    if (!m_records || !m_from.isValid() || x < bandRect().left() || x > bandRect().right())
        return {};
    const QDateTime moment = timeForX(x);
    // firstReaching only ensures that the span ends after the moment. If it also starts after it,
    // the moment lies in a gap, and cend() stands for no span.
    const auto under = [&](const auto& spans) {
        const auto it = firstReaching(spans, moment, m_to);
        return it != spans.cend() && it->from <= moment ? it : spans.cend();
    };
    // Asked in the reverse of the painting order, so that the text names the colour lying on top:
    // an outage within a period is described before its address.
    if (const auto outage = under(m_records->outages); outage != m_records->outages.cend())
        return spanText(u"Ausfall"_s, outage->from, outage->to, m_to);
    if (const auto gap = under(m_records->unwatched); gap != m_records->unwatched.cend())
        return spanText(u"Nicht \u00FCberwacht"_s, gap->from, gap->to, m_to);
    if (const auto period = under(m_records->periods); period != m_records->periods.cend())
        return spanText(period->address, period->from, period->to, m_to);
    return {};
}

bool HistoryTimeline::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString text = describeAt(help->pos().x());
        // Takes away a text still showing from another spot once nothing lies under the pointer.
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(event);
}
