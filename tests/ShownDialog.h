#pragma once
// Looks at the modal dialog a test brings up from inside the dialog's own event loop, where the test
// waits while the dialog is open.

#include <QApplication>
#include <QTimer>
#include <functional>

// Hands the modal dialog of type Dialog to act from inside the dialog's own event loop, once it
// shows; act answers it. The poll goes on until the dialog shows, however long a loaded machine
// takes to make it: giving up earlier would leave the dialog open with nobody to close it.
template <class Dialog>
void whenShown(QTimer& poll, std::function<void(Dialog*)> act)
{
    QObject::connect(&poll, &QTimer::timeout, [&poll, act = std::move(act)] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll.stop();
        act(dialog);
    });
    poll.start(10);
}
