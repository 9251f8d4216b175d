#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM and SIGINT end the program in order: the signal handler only writes the signal into a
// pipe, and the event loop of the thread that made this object reports it as received().
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // Takes both signals back for the program. A database client library (Firebird's) installs
    // handlers of its own when it first connects, after which the signals would no longer end
    // the program; any thread may call this after a connect.
    static void reinstallHandlers();

signals:
    void received(int signalNumber);

private:
    QSocketNotifier* m_notifier = nullptr;
};
