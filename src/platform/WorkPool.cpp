#include "platform/WorkPool.h"

#include <QThread>
#include <QThreadPool>
#include <algorithm>

#if defined(Q_OS_LINUX)
#include <sched.h>
#endif

namespace WorkPool {

int usableCores()
{
#if defined(Q_OS_LINUX)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return count;
    }
#endif
    return std::max(1, QThread::idealThreadCount());
}

QThreadPool* instance()
{
    static QThreadPool* const pool = [] {
        // Never deleted: tasks may still be handed to it while static objects go at exit, and the
        // program waits for it itself (waitForDone) before it ends.
        auto* made = new QThreadPool;
        made->setObjectName(QStringLiteral("WorkPool"));
        made->setMaxThreadCount(usableCores());
        return made;
    }();
    return pool;
}

void waitForDone()
{
    instance()->waitForDone();
}

} // namespace WorkPool
