/*
 * Implements the behaviour shared by the action editor dialogs. The constructor sizes and centres
 * the window, buildButtons routes the visible coloured buttons through hidden push buttons to the
 * virtual OK and cancel handlers, and Save or Cancel end the modal loop that ShowModal starts.
 * Each control passed to placeControl is recorded with its designer rectangle and anchors, and
 * layoutControls places every recorded control again from the gap between the current size and the
 * designer size. flashField keeps a field's palette in mOwnPalettes until a DeferredCall restores
 * it, and done deletes any reset still pending.
 */
#include "editors/windowAction.h"

#include "controls/ColoredButton.h"
#include "controls/ColoredLabel.h"
#include "controls/VelvaneColors.h"
#include "platform/DeferredCall.h"
#include "platform/SlotGuard.h"
#include "platform/TitleBarStyling.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

namespace {
// The smallest window the user can resize an editor to.
constexpr int kMinimumSide = 64;
// Both coloured buttons share one size, and both hidden buttons share a slightly shorter one.
constexpr QSize kColoredButtonSize(80, 24);
constexpr QSize kHiddenButtonSize(80, 20);
constexpr quint32 kFieldBackground = 0xFFFFFF;
constexpr quint32 kFieldText = 0x000000;
} // namespace

windowAction::windowAction(BuildActionPtr action, SaveCallback callback, QSize designSize, QWidget* parent,
                           Qt::WindowFlags flags)
    : QDialog(parent, flags), mSource(std::move(action)), onSave(std::move(callback)), mDesignSize(designSize)
{
    // The window's own background is off: paintEvent fills it.
    setAutoFillBackground(false);
    // The window starts at its designer size, so layoutControls sees dx and dy of zero until the
    // user resizes it.
    setSizeGripEnabled(false);
    setMinimumSize(kMinimumSide, kMinimumSide);
    resize(designSize);
    // The window is centred on the primary screen's available area; with no primary screen it
    // stays where Qt puts it.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

windowAction::~windowAction() = default;

void windowAction::finishOpening()
{
    // The title bar is styled before Opening is raised, so the subclasses' loading hooks run on a
    // styled window.
    TitleBarStyling::apply(*this);
    emit Opening();
}

int windowAction::ShowModal()
{
    // exec runs a nested event loop and returns only when done is called, with the result passed
    // to it.
    setWindowModality(Qt::ApplicationModal);
    return exec();
}

void windowAction::Save(const ActionValues& values)
{
    // If onSave throws, accept is skipped and the exception leaves Save, so the window stays open.
    if (onSave)
        onSave(mSource, values);
    accept();
}

void windowAction::Cancel()
{
    // This calls the base class reject directly, because the override below presses the cancel
    // button and that handler leads back here; calling reject() would loop.
    QDialog::reject();
}

void windowAction::buttonCancel_Pressed()
{
    Cancel();
}

void windowAction::reject()
{
    // Before buildButtons has run there is no cancel button, so the window closes directly.
    // Afterwards every close goes through buttonCancel_Pressed, so a subclass override of that
    // handler also applies to Escape and to the close button.
    if (mButtonCancel)
        mButtonCancel->click();
    else
        Cancel();
}

void windowAction::done(int result)
{
    // The window is not reused: a reset that falls due after it closed has nothing to do.
    for (const QPointer<DeferredCall>& reset : std::as_const(mPendingResets))
        if (reset)
            reset->deleteLater();
    // Entries whose call has already run and been deleted are null in their QPointer and are
    // skipped above.
    mPendingResets.clear();
    QDialog::done(result);
}

bool windowAction::isFlashing(const QWidget* field) const
{
    return mOwnPalettes.contains(field);
}

void windowAction::flashField(QWidget* field)
{
    if (!field)
        return;
    // Only the first flash records the palette; recording it again while the field is red would
    // store red as the field's own colour.
    if (!mOwnPalettes.contains(field))
        mOwnPalettes.insert(field, field->palette());
    QPalette red = field->palette();
    const QColor colour = VelvaneColors::toQColor(kFlashColor);
    // All three colour groups are set, so the red shows in an active or inactive window and on a
    // disabled field. Base covers the content area of the editors, and Window covers widgets that
    // fill their background.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        red.setColor(group, QPalette::Base, colour);
        red.setColor(group, QPalette::Window, colour);
    }
    field->setPalette(red);
    field->setAutoFillBackground(true);

    // Each flash gets its own reset. For example, a field flashed at 0 ms and again at 500 ms gets
    // its palette back at 1000 ms, when the first reset fires. At 1500 ms the second reset finds
    // no saved palette and does nothing.
    auto* reset = new DeferredCall(this);
    mPendingResets.append(reset);
    QPointer<QWidget> target(field);
    reset->start(kFlashMs, [this, target, reset] {
        // The reset takes itself out of the pending list before it is deleted, so done never
        // touches it again. The QPointer skips a field that was destroyed in the meantime.
        mPendingResets.removeAll(reset);
        reset->deleteLater();
        if (target)
            resetFieldBackground(target);
    });
}

void windowAction::resetFieldBackground(QWidget* field)
{
    const auto own = mOwnPalettes.constFind(field);
    // A field with no saved palette was never flashed, or was already reset, so there is nothing
    // to restore.
    if (own == mOwnPalettes.cend())
        return;
    field->setPalette(*own);
    field->setAutoFillBackground(false);
    // Removing the entry is what makes isFlashing return false again.
    mOwnPalettes.erase(own);
}

void windowAction::placeControl(QWidget* control, QRect designed, int anchors)
{
    // The control is held by a QPointer, so layoutControls skips a control that was deleted later.
    // All controls are laid out again at once, so a control added after a resize still lands at
    // the current size.
    mPlacements.append({control, designed, anchors});
    control->setGeometry(designed);
    layoutControls();
}

void windowAction::layoutControls()
{
    // For example, with a designer width of 400 and a window width of 500, dx is 100. Shrinking
    // the window below the designer size makes dx and dy negative.
    const int dx = width() - mDesignSize.width();
    const int dy = height() - mDesignSize.height();
    for (const Placement& placement : std::as_const(mPlacements)) {
        if (!placement.control)
            continue;
        QRect r = placement.designed;
        // With dx = 100, a control anchored only on the right moves 100 to the right, and one
        // anchored left and right grows 100 wider. Without a right anchor the control keeps its
        // designer x and width.
        if (placement.anchors & AnchorRight) {
            if (placement.anchors & AnchorLeft)
                r.setWidth(std::max(0, r.width() + dx));
            else
                r.translate(dx, 0);
        }
        if (placement.anchors & AnchorBottom) {
            if (placement.anchors & AnchorTop)
                r.setHeight(std::max(0, r.height() + dy));
            else
                r.translate(0, dy);
        }
        placement.control->setGeometry(r);
    }
}

void windowAction::resizeEvent(QResizeEvent* event)
{
    // The base class handles the resize first, then every recorded control is placed for the new
    // size.
    QDialog::resizeEvent(event);
    layoutControls();
}

void windowAction::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    // The whole window is filled on each paint; auto-fill is off, so nothing paints underneath
    // first.
    g.fillRect(rect(), VelvaneColors::toQColor(VelvaneColors::DarkBlue));
}

void windowAction::buildButtons(QPoint cancelAt, QPoint okAt, QPoint hiddenCancelAt, QPoint hiddenOKAt)
{
    const auto colored = [this](const QString& name, const QString& text, QPoint at) {
        auto* button = new ColoredButton(this);
        button->setObjectName(name);
        button->setText(text);
        // Both coloured buttons use the blue fill, Cancel included.
        button->setDefault(true);
        button->setCancel(false);
        button->setFocusPolicy(Qt::NoFocus);
        // Anchored right and bottom, the coloured buttons follow the lower right corner when the
        // window is resized.
        placeControl(button, QRect(at, kColoredButtonSize), AnchorRight | AnchorBottom);
        return button;
    };
    const auto hidden = [this](const QString& name, const QString& text, QPoint at) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(name);
        // With autoDefault off, a hidden button does not become the default when it would get
        // focus, so only the hidden OK button answers Return.
        button->setAutoDefault(false);
        // Reached by Return and Escape only: the focus never lands on a button the user cannot see.
        button->setFocusPolicy(Qt::NoFocus);
        // Anchored left and top, the hidden buttons stay at their designer places, which the
        // callers put outside the visible area.
        placeControl(button, QRect(at, kHiddenButtonSize), AnchorLeft | AnchorTop);
        return button;
    };
    mCButtonCancel = colored(QStringLiteral("cButtonCancel"), QStringLiteral("Cancel"), cancelAt);
    mCButtonOK = colored(QStringLiteral("cButtonOK"), QStringLiteral("OK"), okAt);
    mButtonCancel = hidden(QStringLiteral("buttonCancel"), QStringLiteral("Cancel"), hiddenCancelAt);
    mButtonOK = hidden(QStringLiteral("buttonOK"), QStringLiteral("OK"), hiddenOKAt);
    // This makes Return click the hidden OK button; Escape reaches the hidden cancel button
    // through the reject override.
    mButtonOK->setDefault(true);

    // A coloured press clicks the matching hidden button, so mouse, Return and Escape all arrive
    // through the clicked connections below.
    connect(mCButtonOK, &ColoredButton::Pressed, this, guard([this] { mButtonOK->click(); }));
    connect(mCButtonCancel, &ColoredButton::Pressed, this, guard([this] { mButtonCancel->click(); }));
    connect(mButtonOK, &QPushButton::clicked, this, guard([this] { buttonOK_Pressed(); }));
    connect(mButtonCancel, &QPushButton::clicked, this, guard([this] { buttonCancel_Pressed(); }));
}

ColoredLabel* windowAction::makeLabel(const QString& name, const QString& text, bool bold, QRect designed, int anchors)
{
    auto* label = new ColoredLabel(text, this);
    label->setObjectName(name);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The label's text cannot be selected or edited.
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    placeControl(label, designed, anchors);
    return label;
}

QLineEdit* windowAction::makeField(const QString& name, QRect designed, int anchors)
{
    auto* field = new QLineEdit(this);
    field->setObjectName(name);
    field->setFrame(true);
    QPalette palette = field->palette();
    // Only the Active and Inactive groups are set; a disabled field keeps the style's own colours.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Base, VelvaneColors::toQColor(kFieldBackground));
        palette.setColor(group, QPalette::Text, VelvaneColors::toQColor(kFieldText));
    }
    field->setPalette(palette);
    placeControl(field, designed, anchors);
    return field;
}

QRadioButton* windowAction::makeRadio(const QString& name, const QString& text, bool on, QRect designed)
{
    auto* radio = new QRadioButton(text, this);
    radio->setObjectName(name);
    radio->setChecked(on);
    // Only the circle shows: the caption is drawn by the label beside it.
    radio->setStyleSheet(QStringLiteral("QRadioButton { color: transparent; }"));
    // Radio buttons always keep their designer place, whatever the window size.
    placeControl(radio, designed, AnchorLeft | AnchorTop);
    return radio;
}

void windowAction::setRadioPair(QRadioButton* first, bool firstOn, QRadioButton* second, bool secondOn)
{
    // While a button is auto-exclusive, it cannot be unchecked directly, so exclusivity is
    // switched off to allow both buttons to end up off.
    first->setAutoExclusive(false);
    second->setAutoExclusive(false);
    first->setChecked(firstOn);
    second->setChecked(secondOn);
    // Exclusivity is restored so that the user's clicks switch between the two buttons again.
    first->setAutoExclusive(true);
    second->setAutoExclusive(true);
}
