#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM and SIGINT end the program in order: the signal handler only sets terminationRequested
// and writes the signal into a pipe, and the event loop of the thread that made this object
// reports it as received(). Made
// before any database client library loads: a program without handlers of its own can no longer
// be ended by these signals once the Firebird client has connected; with them, it can.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void received(int signalNumber);

private:
    QSocketNotifier* m_notifier = nullptr;
};
