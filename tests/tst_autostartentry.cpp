#include "gui/AutostartEntry.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The autostart entry that "Beim Anmelden starten" writes: the desktop must start exactly this
// executable with exactly these arguments, whatever characters the paths hold.
class TestAutostartEntry : public QObject {
    Q_OBJECT

private slots:
    void execLineStartsThisWatcher_data();
    void execLineStartsThisWatcher();
    void writeThenRemove();
};

void TestAutostartEntry::execLineStartsThisWatcher_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("execLine");  // as it stands in the file

    QTest::newRow("plain paths") << u"/usr/bin/quorix"_s << QStringList{u"--tray"_s}
                                 << u"Exec=/usr/bin/quorix --tray"_s;
    QTest::newRow("a blank in the INI file's path")
        << u"/usr/bin/quorix"_s << QStringList{u"--tray"_s, u"--config"_s, u"/home/a b/wan.ini"_s}
        << u"Exec=/usr/bin/quorix --tray --config \"/home/a b/wan.ini\""_s;
    // Inside quotes ", `, $ and \ are escaped, and the file's string escapes the backslash again.
    QTest::newRow("reserved characters") << u"/opt/q$1/quorix"_s << QStringList{u"--config"_s, u"/x/\"a\\b`.ini"_s}
                                         << u"Exec=\"/opt/q\\\\$1/quorix\" --config \"/x/\\\\\"a\\\\\\\\b\\\\`.ini\""_s;
    QTest::newRow("a percent sign is no field code") << u"/opt/100%/quorix"_s << QStringList{u"--tray"_s}
                                                     << u"Exec=/opt/100%%/quorix --tray"_s;
}

void TestAutostartEntry::execLineStartsThisWatcher()
{
    QFETCH(QString, executable);
    QFETCH(QStringList, arguments);
    QFETCH(QString, execLine);
    QTemporaryDir configHome;
    const AutostartEntry entry(configHome.path(), executable, arguments);
    QVERIFY(entry.text().split(u'\n').contains(execLine));

    // The desktop's own validator accepts the file as written.
    QVERIFY(entry.write());
    QProcess validate;
    validate.start(u"desktop-file-validate"_s, {entry.path()});
    QVERIFY(validate.waitForFinished(10000));
    QCOMPARE(QString::fromUtf8(validate.readAllStandardOutput() + validate.readAllStandardError()), QString());
    QCOMPARE(validate.exitCode(), 0);
}

// The folder is made where it is missing; removing a missing entry is no failure.
void TestAutostartEntry::writeThenRemove()
{
    QTemporaryDir configHome;
    const AutostartEntry entry(configHome.filePath(u"new/config"_s), u"/usr/bin/quorix"_s, {u"--tray"_s});
    QCOMPARE(entry.path(), configHome.filePath(u"new/config/autostart/quorix.desktop"_s));
    QVERIFY(!entry.exists());
    QVERIFY(entry.write());
    QVERIFY(entry.exists());
    QVERIFY(entry.remove());
    QVERIFY(!QFile::exists(entry.path()));
    QVERIFY(entry.remove());
}

QTEST_GUILESS_MAIN(TestAutostartEntry)
#include "tst_autostartentry.moc"
