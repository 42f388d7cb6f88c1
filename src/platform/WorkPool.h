#pragma once
// The program's own threads for long work: unpacking, merging, zipping and removing a build's files.
// Qt's raster painting splits large fills over QThreadPool::globalInstance() and waits for them on
// the thread that paints, so work queued there holds every window until it ends. This pool is never
// that global pool; it is sized to the cores the process may run on.

class QThreadPool;

namespace WorkPool {

// The pool, made on first use; it lives until the process ends.
QThreadPool* instance();

// The cores this process may run on (its CPU affinity, which taskset or a container may narrow), at
// least 1.
int usableCores();

// Returns once every task handed to the pool has ended, new ones included. The program calls it at
// its end, so that work under way (the removal of a build's files) is completed, not dropped; it
// waits no longer than that work takes.
void waitForDone();

} // namespace WorkPool
