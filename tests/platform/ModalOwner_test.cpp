// Which window a modal window stays above. Offscreen, the assertions read the QWindow state that the
// xcb plugin writes as WM_TRANSIENT_FOR and _NET_WM_STATE_MODAL when it maps a window.

#include "platform/ModalOwner.h"

#include "TestSupport.h"
#include "WindowSystemInput.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string_view>
#include <vector>

namespace {
// The program's windows a case arranges: two plain windows, made and shown in this order, and a
// dialog that is not shown unless the case shows it.
struct Windows {
    Windows()
    {
        for (QWidget* window : {first.get(), second.get()}) {
            window->resize(320, 200);
            window->show();
        }
        dialog->resize(200, 100);
    }
    QWidget* widget(std::string_view name) const
    {
        return name == "first" ? first.get() : name == "second" ? second.get() : name == "dialog" ? dialog.get() : nullptr;
    }
    QWindow* window(std::string_view name) const
    {
        QWidget* named = widget(name);
        return named ? named->windowHandle() : nullptr;
    }
    std::unique_ptr<QWidget> first = std::make_unique<QWidget>();
    std::unique_ptr<QWidget> second = std::make_unique<QWidget>();
    std::unique_ptr<QDialog> dialog = std::make_unique<QDialog>();
};

bool activateInOrder(std::initializer_list<QWidget*> windows)
{
    for (QWidget* window : windows) {
        if (!windowinput::activate(window))
            return false;
    }
    return true;
}

// A dialog whose native window can be made again while it is shown, as Qt does when the dialog's
// content turns to GPU drawing (a web view's first frame): the old one is destroyed, and the new one
// is mapped straight away.
class RemadeDialog : public QDialog {
public:
    void makeNativeWindowAgain()
    {
        destroy();
        create();
    }
};

// What a window was when it was about to be mapped: Qt sends its QWindow the show event just
// before it asks the platform to map it, which is when the xcb plugin writes the window manager's
// hints.
struct MappedAs {
    QWindow* transientParent;
    Qt::WindowModality modality;
    bool operator==(const MappedAs&) const = default;
};

class MapRecorder : public QObject {
public:
    explicit MapRecorder(QWidget& widget) : mWidget(widget) { qApp->installEventFilter(this); }
    ~MapRecorder() override { qApp->removeEventFilter(this); }
    std::vector<MappedAs> mapped;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWindowType() && watched == mWidget.windowHandle()) {
            auto* window = static_cast<QWindow*>(watched);
            mapped.push_back({window->transientParent(), window->modality()});
        }
        return false;
    }

private:
    QWidget& mWidget;
};
} // namespace

// The window a modal window opened now belongs above, with the program's windows in each state the
// user can leave them in.
TEST(ModalOwner, TheDefaultOwnerIsTheWindowTheUserIsIn)
{
    struct Case {
        const char* name;
        std::vector<const char*> activated; // shown and activated in this order
        std::function<bool(Windows&)> then; // what happens next; false when it could not be done
        const char* expected; // "first", "second", "dialog", or "none"
        bool openingTheDialog = false;
    };
    const auto nothing = [](Windows&) { return true; };
    // The user turns to another program.
    const auto leave = [](Windows&) {
        windowinput::systemActivates(nullptr);
        return true;
    };
    const auto showModalDialog = [](Windows& w) {
        w.dialog->setWindowModality(Qt::ApplicationModal);
        w.dialog->show();
        return true;
    };
    const std::vector<Case> cases = {
        {"the active window", {"first", "second"}, nothing, "second"},
        {"the active window, made first", {"second", "first"}, nothing, "first"},
        {"a popup menu counts as the window it was opened from", {"second"},
         [](Windows& w) {
             auto* menu = new QMenu(w.first.get());
             menu->addAction(QStringLiteral("Item"));
             menu->popup(w.first->mapToGlobal(QPoint(10, 10)));
             windowinput::systemActivates(menu->windowHandle());
             return QGuiApplication::focusWindow() == menu->windowHandle();
         },
         "first"},
        {"none active: the one activated last", {"first", "second"}, leave, "second"},
        {"none active: the one activated last, made first", {"second", "first"}, leave, "first"},
        {"the active window hid itself: the one activated before it", {"first", "second"},
         [](Windows& w) {
             w.second->hide();
             return true;
         },
         "first"},
        {"a minimised window is passed over", {"first", "second"},
         [&leave](Windows& w) {
             w.second->showMinimized();
             return leave(w) && waitUntil([&] { return w.second->isMinimized(); });
         },
         "first"},
        {"none active: an open modal window before the one activated last", {"first"},
         [&](Windows& w) { return showModalDialog(w) && leave(w); }, "dialog"},
        {"the active window is blocked by an open modal window: the modal window", {"first"},
         [&](Windows& w) {
             // The window manager hands the focus to the blocked window the user clicked.
             showModalDialog(w);
             windowinput::systemActivates(w.second->windowHandle());
             return true;
         },
         "dialog"},
        {"never the window being opened", {"first", "dialog"}, nothing, "first", true},
        {"nothing shown", {},
         [](Windows& w) {
             w.first->hide();
             w.second->hide();
             return true;
         },
         "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Windows windows;
        for (const char* name : c.activated) {
            windows.widget(name)->show();
            ASSERT_TRUE(windowinput::activate(windows.widget(name))) << name;
        }
        ASSERT_TRUE(c.then(windows));
        EXPECT_EQ(ModalOwner::defaultOwner(c.openingTheDialog ? windows.dialog->windowHandle() : nullptr), windows.window(c.expected));
    }
}

// A dialog without a parent widget is tied to the window it blocks before it shows, stays so once
// shown, and is still owned by nobody.
TEST(ModalOwner, AttachTiesAParentlessDialogToTheActiveWindow)
{
    Windows windows;
    ASSERT_TRUE(activateInOrder({windows.first.get(), windows.second.get()}));
    MapRecorder recorder(*windows.dialog);
    ModalOwner::attach(*windows.dialog);
    ASSERT_NE(windows.dialog->windowHandle(), nullptr);
    EXPECT_EQ(windows.dialog->windowHandle()->transientParent(), windows.second->windowHandle());
    windows.dialog->setWindowModality(Qt::ApplicationModal);
    windows.dialog->show();
    EXPECT_EQ(recorder.mapped, (std::vector<MappedAs>{{windows.second->windowHandle(), Qt::ApplicationModal}}));
    EXPECT_EQ(windows.dialog->windowHandle()->transientParent(), windows.second->windowHandle());
    EXPECT_EQ(windows.dialog->parentWidget(), nullptr);
}

// The owner given names the window when it is shown; otherwise the default owner does.
TEST(ModalOwner, AttachTakesTheOwnersWindowWhenItIsShown)
{
    struct Case {
        const char* name;
        std::function<QWidget*(Windows&)> owner;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"a field in a window", [](Windows& w) { return new QLineEdit(w.first.get()); }, "first"},
        {"the window itself", [](Windows& w) { return w.first.get(); }, "first"},
        {"a hidden window",
         [](Windows& w) {
             w.first->hide();
             return w.first.get();
         },
         "second"},
        {"the dialog itself", [](Windows& w) { return w.dialog.get(); }, "second"},
        {"none", [](Windows&) { return nullptr; }, "second"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Windows windows;
        ASSERT_TRUE(activateInOrder({windows.first.get(), windows.second.get()}));
        ModalOwner::attach(*windows.dialog, c.owner(windows));
        EXPECT_EQ(windows.dialog->windowHandle()->transientParent(), windows.window(c.expected));
    }
}

// The owner may go while the dialog is open (an event closes the window): the dialog stays open,
// owned by nobody, and goes when it is answered.
TEST(ModalOwner, TheOwnerMayGoWhileTheDialogIsOpen)
{
    Windows windows;
    ASSERT_TRUE(activateInOrder({windows.second.get()}));
    QPointer<QDialog> dialog(windows.dialog.get());
    ModalOwner::attach(*dialog, windows.first.get());
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    ASSERT_EQ(dialog->windowHandle()->transientParent(), windows.first->windowHandle());
    windows.first.reset();
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowHandle()->transientParent(), nullptr);
    dialog->reject();
    EXPECT_FALSE(dialog->isVisible());
}

// A dialog shown modally whose native window Qt makes again is mapped again transient for its owner
// and modal: Qt itself would map the new window with neither, so the window manager would let the
// blocked window be raised over it.
TEST(ModalOwner, ANativeWindowMadeAgainIsMappedTransientAndModal)
{
    Windows windows;
    ASSERT_TRUE(activateInOrder({windows.second.get()}));
    RemadeDialog dialog;
    MapRecorder recorder(dialog);
    ModalOwner::attach(dialog, windows.first.get());
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    dialog.makeNativeWindowAgain();
    ASSERT_TRUE(dialog.isVisible());
    const MappedAs tied{windows.first->windowHandle(), Qt::ApplicationModal};
    EXPECT_EQ(recorder.mapped, (std::vector<MappedAs>{tied, tied}));
    // Attached again (shown once more later), the dialog takes the new owner.
    dialog.hide();
    ModalOwner::attach(dialog, windows.second.get());
    dialog.makeNativeWindowAgain();
    dialog.show();
    EXPECT_EQ(dialog.windowHandle()->transientParent(), windows.second->windowHandle());
}

// While a window opens (shown on top, but not yet the active one) a question without an owner stays
// above it, not above the window the user came from; an owner given still counts first, and the
// latest opening window counts.
TEST(ModalOwner, AQuestionOfAWindowThatOpensStaysAboveIt)
{
    Windows windows;
    ASSERT_TRUE(activateInOrder({windows.first.get()}));
    const auto tiedTo = [&windows] { return windows.dialog->windowHandle()->transientParent(); };
    {
        const ModalOwner::OpeningWindow opening(windows.second.get());
        ModalOwner::attach(*windows.dialog);
        EXPECT_EQ(tiedTo(), windows.second->windowHandle());
        ModalOwner::attach(*windows.dialog, windows.first.get());
        EXPECT_EQ(tiedTo(), windows.first->windowHandle());
        {
            QWidget inner;
            inner.show();
            const ModalOwner::OpeningWindow innerOpening(&inner);
            ModalOwner::attach(*windows.dialog);
            EXPECT_EQ(tiedTo(), inner.windowHandle());
        }
        ModalOwner::attach(*windows.dialog);
        EXPECT_EQ(tiedTo(), windows.second->windowHandle());
    }
    ModalOwner::attach(*windows.dialog);
    EXPECT_EQ(tiedTo(), windows.first->windowHandle());
}

// A dialog that closes while it, or a question it asked, has the keyboard hands it back to the window
// it stayed above, not to another window of the program; also when the question and the dialog close
// together, before the window system has said where the keyboard went.
TEST(ModalOwner, AClosingDialogHandsTheKeyboardBackToItsOwner)
{
    for (const bool withQuestion : {false, true}) {
        SCOPED_TRACE(withQuestion ? "a question of the dialog closes with it" : "the dialog alone");
        Windows windows;
        ASSERT_TRUE(activateInOrder({windows.first.get(), windows.second.get()}));
        ModalOwner::attach(*windows.dialog, windows.first.get());
        windows.dialog->setWindowModality(Qt::ApplicationModal);
        windows.dialog->show();
        ASSERT_TRUE(windowinput::activate(windows.dialog.get()));
        QDialog question;
        if (withQuestion) {
            ModalOwner::attach(question, windows.dialog.get());
            question.setWindowModality(Qt::ApplicationModal);
            question.show();
            ASSERT_TRUE(windowinput::activate(&question));
            question.hide();
        }
        windows.dialog->hide();
        EXPECT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() == windows.first->windowHandle(); }))
            << "the keyboard went to " << (QGuiApplication::focusWindow() ? "another window" : "no window");
    }
}
