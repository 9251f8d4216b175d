#pragma once

// The offscreen platform reports on standard error each window feature it lacks ("This plugin does
// not support propagateSizeHints()"). Where Quorix runs as a service those notices would fill the
// journal between the event-log lines. Installs a message handler that drops exactly these notices
// and hands every other message to the handler that was in place before.
void dropOffscreenPlatformNotices();
