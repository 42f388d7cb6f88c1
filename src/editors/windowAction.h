#pragma once
// The base of the build action editor windows (script, copy files, zip). A window never changes an
// action itself: it shows the action it was given (or empty fields for a new one), checks the
// user's input when OK is pressed and hands a values dictionary to the save callback, which
// updates that action or creates a new one. Input errors show only as a red flash of the offending
// field for one second; the window then stays open.
//
// Every editor carries the same four buttons: the visible coloured OK and Cancel buttons only
// press hidden push buttons, which are the window's default (Return) and cancel (Escape) buttons,
// so a click, Return and Escape take one path to buttonOK_Pressed and buttonCancel_Pressed.
//
// Controls are laid out from designer values (left, top, width, height in the window's content
// area) and keep their distance to the window edges they are anchored to when it is resized.

#include "core/BuildAction.h"
#include "editors/ActionValues.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QPalette>
#include <QPointer>
#include <QRect>
#include <functional>

class ColoredButton;
class ColoredLabel;
class DeferredCall;
class QLineEdit;
class QPushButton;
class QRadioButton;

class windowAction : public QDialog {
    Q_OBJECT
public:
    // Receives the edited action (null for a new one) and the values; may throw, which leaves the
    // window open.
    using SaveCallback = std::function<void(const BuildActionPtr& action, const ActionValues& values)>;

    // The window edges a control keeps its distance to.
    enum Anchor { AnchorLeft = 1, AnchorTop = 2, AnchorRight = 4, AnchorBottom = 8 };

    // How long a refused field stays red.
    static constexpr int kFlashMs = 1000;
    // The flash colour of a refused field.
    static constexpr quint32 kFlashColor = 0xFF0000;

    ~windowAction() override;

    // Shows the window modally over the whole application, above the owner it was made with, and
    // returns once it has closed: QDialog::Accepted after a save, QDialog::Rejected otherwise.
    int ShowModal();

    // The action being edited; null for a new action. Never changes.
    const BuildActionPtr& Source() const { return mSource; }

    // The four buttons every editor carries.
    ColoredButton* cButtonOK() const { return mCButtonOK; }
    ColoredButton* cButtonCancel() const { return mCButtonCancel; }
    QPushButton* buttonOK() const { return mButtonOK; }
    QPushButton* buttonCancel() const { return mButtonCancel; }

    // True while field shows the error flash.
    bool isFlashing(const QWidget* field) const;

    // Places a control at its designer rectangle (for the window at its designer size) with the
    // given anchors (Anchor flags) and keeps it there as the window is resized.
    void placeControl(QWidget* control, QRect designed, int anchors);

signals:
    // Raised once while the window is built, after the title bar is styled: the subclasses' hook
    // for loading the edited action.
    void Opening();

protected:
    // Keeps the action and the callback; the subclass then builds its controls and calls
    // finishOpening(). The window is made with its owner (parent) and its kind (flags) at once and
    // keeps both: a window that holds a web view and is given a parent later makes the owner's
    // window draw through the view's compositing too, and on a window system without a compositor
    // the owner then shows stale or black areas.
    windowAction(BuildActionPtr action, SaveCallback callback, QSize designSize, QWidget* parent,
                 Qt::WindowFlags flags);

    // Styles the title bar and raises Opening; the last step of every subclass's constructor.
    void finishOpening();

    // Hands values to the callback (when there is one), then closes the window. A callback that
    // throws leaves the window open and the exception goes to the caller.
    void Save(const ActionValues& values);
    // Closes the window without calling the callback.
    void Cancel();

    // Turns field red and schedules its reset kFlashMs later; earlier resets stay scheduled.
    void flashField(QWidget* field);
    // Ends an error flash: the field gets its own background again. A control that was never
    // flashed is left alone.
    virtual void resetFieldBackground(QWidget* field);

    // The OK handler: checks the input and calls Save.
    virtual void buttonOK_Pressed() = 0;
    // The cancel handler: calls Cancel.
    virtual void buttonCancel_Pressed();

    // Builds the four buttons at their designer places: the coloured ones anchored right and
    // bottom, the hidden ones (outside the visible area) anchored left and top.
    void buildButtons(QPoint cancelAt, QPoint okAt, QPoint hiddenCancelAt, QPoint hiddenOKAt);

    // Controls as the editors' layouts describe them.
    ColoredLabel* makeLabel(const QString& name, const QString& text, bool bold, QRect designed, int anchors);
    // A text field with a border, opaque white background and black text.
    QLineEdit* makeField(const QString& name, QRect designed, int anchors);
    // A radio button that is only wide enough for its circle; its label is a separate control.
    QRadioButton* makeRadio(const QString& name, const QString& text, bool on, QRect designed);
    // Sets both radio buttons of a pair, which may leave both off; each change raises toggled.
    static void setRadioPair(QRadioButton* first, bool firstOn, QRadioButton* second, bool secondOn);

    // Escape and the title bar's close button press the cancel button.
    void reject() override;
    void done(int result) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Placement {
        QPointer<QWidget> control;
        QRect designed;
        int anchors;
    };
    void layoutControls();

    BuildActionPtr mSource;
    SaveCallback onSave;
    QSize mDesignSize;
    QList<Placement> mPlacements;
    QHash<const QWidget*, QPalette> mOwnPalettes; // of the fields while they flash
    QList<QPointer<DeferredCall>> mPendingResets;
    ColoredButton* mCButtonOK = nullptr;
    ColoredButton* mCButtonCancel = nullptr;
    QPushButton* mButtonOK = nullptr;
    QPushButton* mButtonCancel = nullptr;
};
