#pragma once

#include <QObject>

// Hears the machine wake from sleep: logind's PrepareForSleep(false) on the system bus. Where
// there is no system bus, or no logind on it, it hears nothing and says nothing. Made and used on
// the GUI thread.
class WakeUpWatcher : public QObject {
    Q_OBJECT

public:
    explicit WakeUpWatcher(QObject* parent = nullptr);

    // Listens when a system bus is there; false, at no cost, where none is.
    bool start();

signals:
    void wokeUp();

private slots:
    // Qt D-Bus binds a bus signal to a slot by its signature only, so this one is a slot by name.
    void prepareForSleep(bool goingToSleep);
};
