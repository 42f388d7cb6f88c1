#pragma once
// The requests to end that reach the program from outside: Ctrl+C in its terminal (SIGINT), a
// closed terminal (SIGHUP) and SIGTERM (kill, a logout, a script's time-out). By default each one
// ends the process on the spot, so no window is closed, no IDE is asked to quit and every IDE the
// program started runs on. Once install() has run, they arrive on the event loop as requested()
// instead, where the program can end the way File > Quit does. A second request while the first
// is still being carried out ends the process at once, as the signal always did: a program that
// waits on a question can still be stopped.
//
// While a modal dialog is open, the request waits until it has closed: the code that asked the
// question is still waiting on it, and closing its window under it would leave that code with a
// window that is gone (File > Quit cannot be chosen then either).

#include <QObject>

class QSocketNotifier;

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // Takes over SIGINT, SIGTERM and SIGHUP for the rest of the run and returns the one receiver
    // (the same one on later calls). Call from the main thread once the application object exists.
    static TerminationSignals* install();

    // The signals this takes over.
    static QList<int> handledSignals();

signals:
    // A request to end arrived (signalNumber is the signal's number). Raised on the event loop,
    // once, and only while no modal dialog is open: a further signal ends the process by itself.
    void requested(int signalNumber);

private:
    explicit TerminationSignals(int readFd, QObject* parent);
    void onReadable();
    // Raises requested once no modal dialog is open.
    void deliver(int signalNumber);

    QSocketNotifier* mNotifier = nullptr;
    int mReadFd = -1;
};
