#pragma once

#include "core/history/HistoryReading.h"

#include <QColor>
#include <QDateTime>
#include <QWidget>

#include <memory>

class QPainter;

// The history as a strip of time: a band in one colour for each address, outages in red over it,
// the spans nobody watched in grey, and the days or months below. Hovering names what lies under
// the pointer, with its exact times and how long it lasted. It draws only what reaches into the
// range shown, so ten years of records cost no more than the weeks on screen.
class HistoryTimeline : public QWidget {
    Q_OBJECT

public:
    explicit HistoryTimeline(QWidget* parent = nullptr);

    // Spans still open end at the range's end.
    void setRecords(std::shared_ptr<const HistoryRecords> records);
    void setRange(const QDateTime& from, const QDateTime& to);

    // Where a moment is drawn, in this widget's coordinates.
    int xForTime(const QDateTime& time) const;
    // The height at which the bands are drawn.
    int bandY() const;
    // What the pointer at x would show; empty where nothing was recorded.
    QString describeAt(int x) const;

    static QColor addressColour(const QString& address);
    static QColor outageColour();
    static QColor unwatchedColour();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QDateTime timeForX(int x) const;
    QRect bandRect() const;
    void paintAxis(QPainter& painter) const;

    std::shared_ptr<const HistoryRecords> m_records;
    QDateTime m_from;
    QDateTime m_to;
};
