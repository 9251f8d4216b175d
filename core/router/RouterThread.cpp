#include "core/router/RouterThread.h"

#include "core/router/RouterWatch.h"

#include <QThread>

#include <atomic>
#include <future>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

// A LAN router answers within milliseconds; one that is busy with a discovery or gone does not
// hold the cycle longer than this.
constexpr std::chrono::milliseconds kQuestionLimit{1000};
// How long the end of the program waits for a question to the router to end.
constexpr std::chrono::milliseconds kStopLimit{500};

} // namespace

// Where a question from another thread finds the watch, as long as it lives.
struct RouterMailbox {
    std::mutex mutex;
    RouterWatch* watch = nullptr;
    // While a router is looked for, it has no word to give: a question would wait behind the
    // discovery, which takes longer than a question may wait, and so only hold the cycle for
    // nothing. That is the case at every start and after every change of the network, whose early
    // cycle asks at once.
    std::atomic<int> discoveriesPending = 0;
};

RouterThread::RouterThread(QObject* parent)
    : QObject(parent)
    , m_mailbox(std::make_shared<RouterMailbox>())
{
    m_thread = new QThread;
    m_thread->setObjectName(u"Router"_s);
    m_watch = new RouterWatch;
    m_watch->moveToThread(m_thread);
    m_mailbox->watch = m_watch;
    connect(m_watch, &RouterWatch::logEntry, this, &RouterThread::logEntry);
    connect(m_watch, &RouterWatch::newsArrived, this, &RouterThread::newsArrived);
    connect(m_thread, &QThread::finished, m_watch, [mailbox = m_mailbox, watch = m_watch] {
        std::lock_guard lock(mailbox->mutex);
        mailbox->watch = nullptr;
        delete watch;
    });
    m_thread->start();
}

RouterThread::~RouterThread()
{
    end();
}

bool RouterThread::end()
{
    if (!m_thread)
        return m_ended;
    m_thread->quit();
    m_ended = m_thread->wait(QDeadlineTimer(kStopLimit));
    // libminiupnpc's calls cannot be cancelled: a discovery or question still running stays behind
    // with its thread, and whoever ends the program must then leave without its clean-up.
    if (m_ended)
        delete m_thread;
    m_thread = nullptr;
    return m_ended;
}

void RouterThread::discover()
{
    ++m_mailbox->discoveriesPending;
    QMetaObject::invokeMethod(m_watch, [watch = m_watch, mailbox = m_mailbox] {
        watch->discover();
        --mailbox->discoveriesPending;
    }, Qt::QueuedConnection);
}

RouterAddressQuestion RouterThread::addressQuestion() const
{
    return [mailbox = m_mailbox]() -> std::optional<QString> {
        auto answer = std::make_shared<std::promise<std::optional<QString>>>();
        std::future<std::optional<QString>> future = answer->get_future();
        {
            std::lock_guard lock(mailbox->mutex);
            if (!mailbox->watch || mailbox->discoveriesPending > 0)
                return std::nullopt;
            QMetaObject::invokeMethod(mailbox->watch, [watch = mailbox->watch, answer] {
                answer->set_value(watch->askPublicAddress());
            }, Qt::QueuedConnection);
        }
        if (future.wait_for(kQuestionLimit) != std::future_status::ready)
            return std::nullopt;
        try {
            return future.get();
        } catch (const std::future_error&) {
            // The router's thread ended before it took the question.
            return std::nullopt;
        }
    };
}
