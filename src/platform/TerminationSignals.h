#pragma once
// The requests to end that reach the program from outside: Ctrl+C in its terminal (SIGINT), a
// closed terminal (SIGHUP) and SIGTERM (kill, a logout, a script's time-out). By default each one
// ends the process on the spot, so no window is closed, no IDE is asked to quit and every IDE the
// program started runs on. Once install() has run, they arrive on the event loop as requested()
// instead, where the program can end the way File > Quit does.
//
// A request is carried out until the program has ended, or until the receiver reports it refused
// (requestRefused(): the user cancelled a question); then the next signal is a first request
// again. A signal that comes while a request is carried out (its question open, the windows
// closing, the program's end after its event loop) ends the program at once, in any phase:
// - the handler sends SIGKILL to every process on LaunchedProcessKillList right away;
// - on the event loop, endingAtOnce() lets the program do what needs no waiting, and the process
//   ends right after it;
// - where no event loop runs (the main thread blocks at the program's end), the handler ends the
//   process by itself kEndAtOnceBoundMs later.
// The process ends with the code set by setExitCodeAtOnce(), else by the signal itself (its default
// action, so a shell reports 128 plus its number). A third signal ends it without waiting.
//
// While a modal dialog is open, a first request waits until it has closed: the code that asked the
// question is still waiting on it, and closing its window under it would leave that code with a
// window that is gone (File > Quit cannot be chosen then either).

#include <QObject>

class QSocketNotifier;

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // How long an end at once leaves the event loop to carry it out before the handler ends the
    // process itself: the loop needs a few milliseconds, a main thread that blocks never gets to it.
    static constexpr int kEndAtOnceBoundMs = 1000;
    // setExitCodeAtOnce(): the process ends by the signal itself.
    static constexpr int kEndBySignal = -1;

    // Takes over SIGINT, SIGTERM and SIGHUP (and SIGALRM, for the bound of an end at once) for the
    // rest of the run and returns the one receiver (the same one on later calls). Call from the
    // main thread once the application object exists.
    static TerminationSignals* install();

    // The signals this takes over as requests to end.
    static QList<int> handledSignals();

    // The exit code of an end at once, or kEndBySignal (the default). Any thread, any time.
    static void setExitCodeAtOnce(int exitCode);
    // The program is ending (its event loop is over): from now on every signal ends it at once.
    static void programEnds();
    // Call once the program's end has run, last thing before the process exits: a signal that came
    // during that end to end the program at once ends it now, as the bound would have, also when
    // that end was over before the bound. Otherwise nothing happens.
    static void completeEndAtOnce();

    // The request last raised by requested() was refused: the next signal is a first request again.
    // Nothing changes while no request has been raised (one may be waiting for a dialog) or while
    // the program ends at once.
    void requestRefused();

signals:
    // A request to end arrived (signalNumber is the signal's number). Raised on the event loop,
    // once per request, and only while no modal dialog is open.
    void requested(int signalNumber);
    // A signal ends the program at once: raised on the event loop, if it runs, just before the
    // process ends. A receiver must not wait for anything (no dialog, no blocking call).
    void endingAtOnce(int signalNumber);

private:
    explicit TerminationSignals(int readFd, QObject* parent);
    void onReadable();
    // Raises requested once no modal dialog is open.
    void deliver(int signalNumber);
    void endAtOnce(int signalNumber);

    QSocketNotifier* mNotifier = nullptr;
    int mReadFd = -1;
    // requested() was raised and the request was not refused since.
    bool mDelivered = false;
};
