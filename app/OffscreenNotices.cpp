#include "app/OffscreenNotices.h"

#include <QString>
#include <QtGlobal>

using namespace Qt::StringLiterals;

namespace {
QtMessageHandler previousHandler = nullptr;

void dropPlatformNotice(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Every default of a platform window that the offscreen platform keeps says so in these words.
    if (type == QtWarningMsg && message.startsWith(u"This plugin does not support "_s))
        return;
    previousHandler(type, context, message);
}
} // namespace

void dropOffscreenPlatformNotices()
{
    previousHandler = qInstallMessageHandler(dropPlatformNotice);
}
