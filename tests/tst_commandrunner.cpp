/*
 * Checks how a parameter text is cut into arguments and how a program is looked up and started, by
 * running real shell scripts and reading what they wrote. initTestCase builds one tree of links
 * and scripts for the whole run, and init names a fresh output file in an environment variable
 * that started programs inherit. A script publishes its result there by a rename and the test
 * polls for the file, because the tests get nothing back from a start but a thrown error. PATH and
 * the working directory belong to the whole process, so cleanup puts both back. The zombie and
 * descriptor tests read /proc and so need Linux.
 */
#include "TestFiles.h"

#include "core/channels/ArgumentSplitter.h"
#include "core/channels/CommandRunner.h"
#include "core/channels/ProcessLauncher.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Every started program in these tests finishes within moments; this only
// bounds how long a broken build can hang.
constexpr int kWaitMs = 10000;

// Each started test program writes its result to the file named by this
// variable, which the program inherits through the shared environment.
constexpr char kOutVariable[] = "QUORIX_TEST_OUT";

// Mode 0755.
constexpr QFile::Permissions kExecutable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                         | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
// Mode 0644: with no execute bit at all, an exec of the file fails even for root.
constexpr QFile::Permissions kReadable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;

// Writes the result through a temporary name so the test never reads half a file.
QByteArray publishCommand(const QByteArray& producer)
{
    // For "printf cwd" this gives: printf cwd > "$QUORIX_TEST_OUT.tmp" && mv
    // "$QUORIX_TEST_OUT.tmp" "$QUORIX_TEST_OUT". The dot cannot be part of a shell variable name,
    // so it ends the name. The redirection covers one command, so a producer must be a single
    // command or one compound such as a for loop.
    return producer + " > \"$" + kOutVariable + ".tmp\" && mv \"$" + kOutVariable + ".tmp\" \"$" + kOutVariable + "\"\n";
}

// An empty byte array is a valid result, from a program that wrote nothing; nullopt means the file
// never appeared or could not be opened.
std::optional<QByteArray> waitForOutput(const QString& path)
{
    // Existence is enough to wait for, since the rename puts the finished file in place in one
    // step.
    if (!QTest::qWaitFor([&] { return QFile::exists(path); }, kWaitMs))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Reads the dump of the dumpargs script. "a\0\0b\0" splits into a, empty, b and empty, and without
// the last part three arguments remain. An empty dump splits into one empty part, so removeLast
// has something to remove and the list ends up empty.
QStringList decodeArguments(const QByteArray& dump)
{
    QList<QByteArray> parts = dump.split('\0');
    parts.removeLast(); // every argument ends with a NUL
    QStringList arguments;
    for (const QByteArray& part : parts)
        arguments.append(QString::fromUtf8(part));
    return arguments;
}

// The error text of a start, or an empty text when it throws nothing.
QString startError(const std::function<void()>& start)
{
    // Only std::runtime_error becomes text; an exception of another type passes through to the
    // caller.
    try {
        start();
    } catch (const std::runtime_error& e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

// The state is the letter the kernel writes in the stat file; Z marks a zombie, a process that has
// ended but was not yet waited for by its parent.
struct ChildProcess {
    pid_t pid;
    char state;
};

// All processes whose parent is this test, from /proc/<pid>/stat.
QList<ChildProcess> childrenOfThisProcess()
{
    QList<ChildProcess> children;
    QDirIterator it(u"/proc"_s, QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        // /proc also holds folders such as "sys" and "bus"; only the numeric names are processes.
        bool isPid = false;
        const pid_t pid = it.fileName().toInt(&isPid);
        if (!isPid)
            continue;
        QFile stat(it.filePath() + u"/stat"_s);
        if (!stat.open(QIODevice::ReadOnly))
            continue; // the process ended meanwhile
        const QByteArray line = stat.readAll();
        // "pid (comm) state ppid ...": comm may hold blanks and parentheses.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // A process that goes away between open and read can leave an empty line, which splits
        // into one field. The size test must come first to keep at(1) in range. For "17 (a) b) S 4
        // ..." the fields start with S and 4.
        if (fields.size() < 2 || fields.at(1).toInt() != getpid())
            continue;
        children.append({pid, fields.at(0).at(0)});
    }
    return children;
}

// Zombies count as ended, and so does having no children at all. A wait on this therefore stops as
// soon as nothing runs any more, and zombieCount can then tell the two cases apart.
bool allChildrenEnded()
{
    const QList<ChildProcess> children = childrenOfThisProcess();
    return std::all_of(children.begin(), children.end(), [](const ChildProcess& c) { return c.state == 'Z'; });
}

qsizetype zombieCount()
{
    const QList<ChildProcess> children = childrenOfThisProcess();
    return std::count_if(children.begin(), children.end(), [](const ChildProcess& c) { return c.state == 'Z'; });
}

} // namespace

// Qt Test calls initTestCase once, then runs the test slots in the order declared here. A slot
// with a _data partner runs once for each row, with init before and cleanup after every run.
class TestCommandRunner : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void splitArgumentsRule_data();
    void splitArgumentsRule();
    void commandArgumentsRule_data();
    void commandArgumentsRule();

    void startProcess_passesArgumentsUnchanged_data();
    void startProcess_passesArgumentsUnchanged();
    void startProcess_findsExecutable_data();
    void startProcess_findsExecutable();
    void startProcess_searchOrder_data();
    void startProcess_searchOrder();
    void startProcess_reportsMissingExecutable_data();
    void startProcess_reportsMissingExecutable();
    void startProcess_nonExecutableFileIsNoError();
    void startProcess_keepsDescriptorsOfTheToolPrivate();
    void startProcess_leavesNoZombies();

    void runCommand_emptyCommandStartsNothing();
    void runCommand_firstLineIsOneArgument();
    void runCommand_reportsStartFailure();

private:
    QString fixture(const QString& relative) const { return m_fixture.filePath(relative); }
    // Its checks return from this helper alone when they fail, so the calling test goes on with
    // its next statement.
    void startAndExpectOutput(const QString& executable, const QStringList& arguments, const QByteArray& expected);

    // Lives as long as the test object; tests read from it and write their output elsewhere.
    QTemporaryDir m_fixture;
    // Replaced before each run. The new folder is made before the old one is deleted, so the two
    // paths differ and a late program from an earlier run cannot write into the current one.
    std::unique_ptr<QTemporaryDir> m_out;
    QString m_outFile;
    // Tests put folders in front of this value instead of replacing it, because the scripts still
    // need to find mv.
    QByteArray m_originalPath;
    QString m_originalCwd;
};

void TestCommandRunner::initTestCase()
{
    QVERIFY(m_fixture.isValid());
    m_originalPath = qgetenv("PATH");
    m_originalCwd = QDir::currentPath();
    // Set here and inherited by the started programs; startProcess_findsExecutable expects it in
    // their output.
    QVERIFY(qputenv("QUORIX_TEST_PROBE", "shared environment"));

    // Links to /bin/sh: with -c and no further argument, $0 is the argument
    // zero the shell was started with, so the test can see it.
    for (const QString& dir : {u"bin"_s, u"cwd"_s, u"first"_s, u"second"_s, u"shadow/tool"_s, u"plain"_s})
        QVERIFY(QDir().mkpath(fixture(dir)));
    QVERIFY(QFile::link(u"/bin/sh"_s, fixture(u"bin/qsh"_s)));
    // The blank in the name catches a lookup that would cut the command text at blanks.
    QVERIFY(QFile::link(u"/bin/sh"_s, fixture(u"bin/my sh"_s)));

    // Writes each argument followed by a NUL, the one byte an argument cannot contain, so blanks
    // and line breaks survive. The quoted "$@" keeps empty arguments, and the doubled backslash
    // leaves \0 for the shell's printf to turn into the byte.
    QVERIFY(writeFile(fixture(u"bin/dumpargs"_s),
                      "#!/bin/sh\n" + publishCommand("for a in \"$@\"; do printf '%s\\0' \"$a\"; done"),
                      kExecutable));
    // Each copy of tool prints the name of its own folder, so the output tells which one was
    // started. shadow/tool stays a folder.
    for (const QString& dir : {u"cwd"_s, u"first"_s, u"second"_s}) {
        QVERIFY(writeFile(fixture(dir + u"/tool"_s), "#!/bin/sh\n" + publishCommand("printf " + dir.toUtf8()),
                          kExecutable));
    }
    QVERIFY(writeFile(fixture(u"plain/notexec"_s), "#!/bin/sh\n" + publishCommand("echo ran"), kReadable));
}

void TestCommandRunner::init()
{
    m_out = std::make_unique<QTemporaryDir>();
    QVERIFY(m_out->isValid());
    m_outFile = m_out->filePath(u"out"_s);
    // A program gets its environment when it starts, so this must be set before the test starts
    // one.
    QVERIFY(qputenv(kOutVariable, QFile::encodeName(m_outFile)));
}

// Runs after a failed test too, so a changed PATH or working directory does not reach the next
// one.
void TestCommandRunner::cleanup()
{
    QVERIFY(qputenv("PATH", m_originalPath));
    QVERIFY(QDir::setCurrent(m_originalCwd));
}

void TestCommandRunner::startAndExpectOutput(const QString& executable, const QStringList& arguments,
                                             const QByteArray& expected)
{
    const QString error = startError([&] { startProcess(executable, arguments); });
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const std::optional<QByteArray> output = waitForOutput(m_outFile);
    // Returns when there is no output, so the optional is dereferenced below only when it holds a
    // value.
    QVERIFY2(output, "the started program wrote no output");
    QCOMPARE(*output, expected);
}

void TestCommandRunner::splitArgumentsRule_data()
{
    QTest::addColumn<QString>("parameters");
    QTest::addColumn<QStringList>("expected");

    // Blanks only end an argument and never create one, so a text of nothing but blanks gives an
    // empty list.
    QTest::newRow("empty") << u""_s << QStringList();
    QTest::newRow("blanks only") << u"   "_s << QStringList();
    QTest::newRow("blank separated") << u"203.0.113.7 eth0"_s << QStringList{u"203.0.113.7"_s, u"eth0"_s};
    QTest::newRow("comma separated") << u"a,b"_s << QStringList{u"a"_s, u"b"_s};
    // Unlike blanks, commas outside quotes count: one comma stands between two arguments and two
    // commas between three, even where an argument is empty. Blanks around a comma are swallowed.
    QTest::newRow("two commas give an empty argument") << u"a,,b"_s << QStringList{u"a"_s, QString(), u"b"_s};
    QTest::newRow("comma at the end adds an empty argument") << u"a,"_s << QStringList{u"a"_s, QString()};
    QTest::newRow("blank at the end adds nothing") << u"a "_s << QStringList{u"a"_s};
    QTest::newRow("comma surrounded by blanks") << u" a , b "_s << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("comma at the start gives an empty argument") << u",a"_s << QStringList{QString(), u"a"_s};
    QTest::newRow("quoted argument keeps its blank") << u"\"x y\" z"_s << QStringList{u"x y"_s, u"z"_s};
    QTest::newRow("quoted argument keeps its comma") << u"\"a,b\",c"_s << QStringList{u"a,b"_s, u"c"_s};
    // The text is "say ""hi""" with its outer quotes. Of the three quotes at the end, the first
    // two stand for one literal quote and the third closes the argument.
    QTest::newRow("doubled quotes inside quotes") << u"\"say \"\"hi\"\"\""_s << QStringList{u"say \"hi\""_s};
    QTest::newRow("empty quoted argument") << u"\"\" x"_s << QStringList{QString(), u"x"_s};
    QTest::newRow("unclosed quote runs to the end") << u"\"x y, z"_s << QStringList{u"x y, z"_s};
    // The closing quote ends the argument by itself, with no separator needed.
    QTest::newRow("text right behind the closing quote") << u"\"x\"y"_s << QStringList{u"x"_s, u"y"_s};
    // A quote is special only at the start of an argument. Here it comes after a, so it is plain
    // text and the blank still splits.
    QTest::newRow("quote inside an unquoted argument") << u"a\"b c\""_s << QStringList{u"a\"b"_s, u"c\""_s};
    // These control characters act as blanks: the pair \r\n separates b and c without an empty
    // argument between them.
    QTest::newRow("tabs, line breaks and control characters")
        << u"a\tb\r\nc\u0001d"_s << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s};
    // QChar::isSpace is true for U+00A0, so a splitter built on it would fail this row.
    QTest::newRow("no-break space is no separator") << u"a\u00A0b"_s << QStringList{u"a\u00A0b"_s};
}

void TestCommandRunner::splitArgumentsRule()
{
    QFETCH(QString, parameters);
    QFETCH(QStringList, expected);
    QCOMPARE(splitArguments(parameters), expected);
}

void TestCommandRunner::commandArgumentsRule_data()
{
    QTest::addColumn<QString>("parameters");
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<QStringList>("expected");

    const QString ip = u"203.0.113.7"_s;
    QTest::newRow("placeholder alone") << u"$IP$"_s << ip << QStringList{ip};
    QTest::newRow("placeholder twice") << u"$IP$-$IP$ x"_s << ip << QStringList{ip + u'-' + ip, u"x"_s};
    QTest::newRow("placeholder inside quotes") << u"\"host $IP$\",log"_s << ip
                                               << QStringList{u"host "_s + ip, u"log"_s};
    QTest::newRow("other case untouched") << u"$ip$ $Ip$"_s << ip << QStringList{u"$ip$"_s, u"$Ip$"_s};
    QTest::newRow("no placeholder") << u"eth0 up"_s << ip << QStringList{u"eth0"_s, u"up"_s};
    QTest::newRow("empty parameters") << u""_s << ip << QStringList();
    // This holds only if the parameters are split before the first line is put in. The other way
    // round, this text would become the four arguments a, b, c and d.
    QTest::newRow("first line with blanks, commas and quotes stays one argument")
        << u"$IP$"_s << u"a b,\"c\" d"_s << QStringList{u"a b,\"c\" d"_s};
    QTest::newRow("first line cannot add an option")
        << u"$IP$ eth0"_s << u"203.0.113.7 --evil,x"_s << QStringList{u"203.0.113.7 --evil,x"_s, u"eth0"_s};
    // If the insertion came first, only eth0 would be left and it would move into the first
    // position.
    QTest::newRow("empty first line keeps its argument") << u"$IP$ eth0"_s << u""_s
                                                         << QStringList{QString(), u"eth0"_s};
    // One pass over the text: searching the result again would find the placeholder each time and
    // never finish.
    QTest::newRow("inserted text is not searched again") << u"$IP$"_s << u"$IP$x"_s << QStringList{u"$IP$x"_s};
}

void TestCommandRunner::commandArgumentsRule()
{
    QFETCH(QString, parameters);
    QFETCH(QString, firstLine);
    QFETCH(QStringList, expected);
    QCOMPARE(commandArguments(parameters, firstLine), expected);
}

void TestCommandRunner::startProcess_passesArgumentsUnchanged_data()
{
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("no arguments") << QStringList();
    // The script writes a single NUL for this row and nothing for the row above, so the two cases
    // stay distinct after decoding.
    QTest::newRow("one empty argument") << QStringList{QString()};
    QTest::newRow("blanks, quotes, commas, options and non-ASCII")
        << QStringList{u"two words"_s, QString(), u"quote\"inside"_s, u"comma,inside"_s, u"--opt"_s,
                       u"$IP$"_s, u" lead"_s, u"äöü €"_s};
}

void TestCommandRunner::startProcess_passesArgumentsUnchanged()
{
    QFETCH(QStringList, arguments);
    const QString error = startError([&] { startProcess(fixture(u"bin/dumpargs"_s), arguments); });
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const std::optional<QByteArray> output = waitForOutput(m_outFile);
    QVERIFY2(output, "the started program wrote no output");
    QCOMPARE(decodeArguments(*output), arguments);
}

void TestCommandRunner::startProcess_findsExecutable_data()
{
    QTest::addColumn<QString>("executable");
    // An empty text here or in the next column leaves that setting as it is.
    QTest::addColumn<QString>("workingDirectory");
    QTest::addColumn<QString>("pathPrefix");

    QTest::newRow("absolute path") << fixture(u"bin/qsh"_s) << QString() << QString();
    QTest::newRow("relative path") << u"bin/qsh"_s << m_fixture.path() << QString();
    QTest::newRow("relative path with dot") << u"./bin/qsh"_s << m_fixture.path() << QString();
    QTest::newRow("name through PATH") << u"qsh"_s << QString() << fixture(u"bin"_s);
    QTest::newRow("name with a blank through PATH") << u"my sh"_s << QString() << fixture(u"bin"_s);
}

// Also shows what the program shares with the tool: argument zero is the
// command's text, working directory and environment are the tool's.
void TestCommandRunner::startProcess_findsExecutable()
{
    QFETCH(QString, executable);
    QFETCH(QString, workingDirectory);
    QFETCH(QString, pathPrefix);

    if (!workingDirectory.isEmpty())
        QVERIFY(QDir::setCurrent(workingDirectory));
    if (!pathPrefix.isEmpty())
        QVERIFY(qputenv("PATH", QFile::encodeName(pathPrefix) + ':' + m_originalPath));

    // printf repeats its format for each operand, so the script writes three lines: argument zero,
    // the working directory and the probe variable.
    const QString script = QString::fromUtf8(
        publishCommand("printf '%s\\n' \"$0\" \"$(pwd -P)\" \"$QUORIX_TEST_PROBE\""));
    // Argument zero is expected as typed, "qsh" and not the full path found through PATH. pwd -P
    // resolves symbolic links, so the expected folder must be the canonical one as well.
    const QByteArray expected = executable.toUtf8() + '\n' + QFile::encodeName(QDir::current().canonicalPath())
                              + "\nshared environment\n";
    startAndExpectOutput(executable, {u"-c"_s, script}, expected);
}

void TestCommandRunner::startProcess_searchOrder_data()
{
    QTest::addColumn<QString>("workingDirectory");
    QTest::addColumn<QStringList>("pathDirectories");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("working directory before PATH")
        << fixture(u"cwd"_s) << QStringList{fixture(u"first"_s), fixture(u"second"_s)} << QByteArray("cwd");
    QTest::newRow("first PATH directory wins")
        << fixture(u"bin"_s) << QStringList{fixture(u"first"_s), fixture(u"second"_s)} << QByteArray("first");
    // Joined, this PATH reads bin::second. The empty entry is passed over like bin, which holds no
    // tool.
    QTest::newRow("PATH directories without the file are passed over")
        << fixture(u"bin"_s) << QStringList{fixture(u"bin"_s), QString(), fixture(u"second"_s)}
        << QByteArray("second");
    // shadow/tool matches by name in the working directory and again in PATH, but both times it is
    // a folder, so the search goes on to second.
    QTest::newRow("directory with the command's name is no file")
        << fixture(u"shadow"_s) << QStringList{fixture(u"shadow"_s), fixture(u"second"_s)} << QByteArray("second");
}

void TestCommandRunner::startProcess_searchOrder()
{
    QFETCH(QString, workingDirectory);
    QFETCH(QStringList, pathDirectories);
    QFETCH(QByteArray, expected);

    QVERIFY(QDir::setCurrent(workingDirectory));
    QVERIFY(qputenv("PATH", QFile::encodeName(pathDirectories.join(u':')) + ':' + m_originalPath));
    startAndExpectOutput(u"tool"_s, {}, expected);
}

void TestCommandRunner::startProcess_reportsMissingExecutable_data()
{
    QTest::addColumn<QString>("executable");

    // qsh does exist in the PATH set by the test; the lookup takes the whole text as one name and
    // must not cut it at the blank.
    QTest::newRow("option behind an existing name") << u"qsh -v"_s;
    QTest::newRow("quotes are part of the name") << u"\"qsh\""_s;
    QTest::newRow("nowhere") << u"quorix-no-such-program"_s;
    QTest::newRow("empty") << QString();
    QTest::newRow("a directory") << fixture(u"bin"_s);
}

void TestCommandRunner::startProcess_reportsMissingExecutable()
{
    QFETCH(QString, executable);
    QVERIFY(qputenv("PATH", QFile::encodeName(fixture(u"bin"_s)) + ':' + m_originalPath));
    // The exact text also shows that the name is put between quotes unchanged: the name "qsh" with
    // its own quotes appears with two on each side.
    QCOMPARE(startError([&] { startProcess(executable, {}); }),
             u"Executable not found: \""_s + executable + u'"');
}

// The first file found is started even when it cannot be executed: the
// failure stays inside the new process (exit status 127) and is not reported.
void TestCommandRunner::startProcess_nonExecutableFileIsNoError()
{
    QVERIFY(qputenv("PATH", QFile::encodeName(fixture(u"plain"_s)) + ':' + m_originalPath));
    QCOMPARE(startError([] { startProcess(u"notexec"_s, {}); }), QString());
}

void TestCommandRunner::startProcess_keepsDescriptorsOfTheToolPrivate()
{
    // Opened without O_CLOEXEC, and F_DUPFD clears that flag on the copy as well, so a plain fork
    // and exec would hand the descriptor on. Keeping it private is left to startProcess.
    const int opened = ::open(QFile::encodeName(m_out->filePath(u"held"_s)).constData(), O_WRONLY | O_CREAT, 0600);
    QVERIFY(opened >= 0);
    // High enough that the shell's own descriptors (10 and up while redirecting) cannot be it.
    const int held = ::fcntl(opened, F_DUPFD, 200);
    ::close(opened);
    QVERIFY(held >= 200);

    // Descriptor 2 is the counter-check: it must be reported open, which shows that the probe can
    // see an open descriptor at all.
    const QByteArray probe = "for fd in 2 " + QByteArray::number(held)
                           + "; do if [ -e /proc/self/fd/$fd ]; then echo open; else echo closed; fi; done";
    startAndExpectOutput(fixture(u"bin/qsh"_s), {u"-c"_s, QString::fromUtf8(publishCommand(probe))},
                         "open\nclosed\n");
    ::close(held);
}

void TestCommandRunner::startProcess_leavesNoZombies()
{
    // The detector must see a zombie where there is one.
    const pid_t deliberate = ::fork();
    QVERIFY(deliberate >= 0);
    // _exit skips the exit handlers and buffered output that the child copied from the test, which
    // would otherwise run or appear twice.
    if (deliberate == 0)
        _exit(0);
    QVERIFY(QTest::qWaitFor(
        [&] {
            const QList<ChildProcess> children = childrenOfThisProcess();
            return std::any_of(children.begin(), children.end(),
                               [&](const ChildProcess& c) { return c.pid == deliberate && c.state == 'Z'; });
        },
        kWaitMs));
    // Collects the deliberate zombie; left in place, it would be counted at the end.
    QCOMPARE(::waitpid(deliberate, nullptr, 0), deliberate);

    // Ten starts in all: half end with a non-zero status and half fail at the exec, so both ways
    // of ending are covered.
    for (int i = 0; i < 5; ++i) {
        startProcess(fixture(u"bin/qsh"_s), {u"-c"_s, u"exit 3"_s});
        startProcess(fixture(u"plain/notexec"_s), {});
    }
    // Programs that were our own children would show up here until they end.
    QVERIFY(QTest::qWaitFor(allChildrenEnded, kWaitMs));
    // No child is running at this point, so anything left would be a zombie, including a helper
    // process of the start itself.
    QCOMPARE(zombieCount(), 0);
}

// startProcess reports an empty name as an error, as its own test shows, so runCommand has to
// return before it gets that far.
void TestCommandRunner::runCommand_emptyCommandStartsNothing()
{
    // An empty name would be looked for and reported as not found.
    QCOMPARE(startError([] { runCommand(QString(), u"$IP$ eth0"_s, u"203.0.113.7"_s); }), QString());
}

void TestCommandRunner::runCommand_firstLineIsOneArgument()
{
    QVERIFY(qputenv("PATH", QFile::encodeName(fixture(u"bin"_s)) + ':' + m_originalPath));
    const QString error = startError([] { runCommand(u"dumpargs"_s, u"$IP$ eth0"_s, u"203.0.113.7 --evil,x"_s); });
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const std::optional<QByteArray> output = waitForOutput(m_outFile);
    QVERIFY2(output, "the started program wrote no output");
    // The script wrote the first line, a NUL, eth0 and a NUL. The parentheses keep the macro from
    // taking the comma in the braces as its own.
    QCOMPARE(decodeArguments(*output), (QStringList{u"203.0.113.7 --evil,x"_s, u"eth0"_s}));
}

void TestCommandRunner::runCommand_reportsStartFailure()
{
    QVERIFY(qputenv("PATH", QFile::encodeName(fixture(u"bin"_s)) + ':' + m_originalPath));
    QCOMPARE(startError([] { runCommand(u"dumpargs -v"_s, u"$IP$"_s, u"203.0.113.7"_s); }),
             u"Executable not found: \"dumpargs -v\""_s);
}

QTEST_GUILESS_MAIN(TestCommandRunner)
#include "tst_commandrunner.moc"
