#include "app/windowAbout.h"

#include "app/AppIcon.h"
#include "controls/VelvaneColors.h"
#include "platform/Clock.h"
#include "platform/DesktopServices.h"
#include "platform/Services.h"
#include "platform/SlotGuard.h"
#include "platform/TitleBarStyling.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QUrl>

namespace {
const QString kProductName = QStringLiteral("Zazo Quillstack");
const QString kCopyrightHolder = QStringLiteral("Vovura");
// The number of points taken off the canvas's width and height before the icon is fitted, so that
// the icon keeps a margin inside its canvas.
constexpr int kIconInset = 10;

// Paints the application icon scaled into itself.
class IconCanvas : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QPixmap& icon = ZazoQuillstackIcon();
        // A null icon draws nothing, which leaves the canvas showing the window's background.
        if (icon.isNull())
            return;
        QPainter g(this);
        g.setRenderHint(QPainter::SmoothPixmapTransform);
        // The target rectangle comes from the icon's device-independent size, while the source is
        // the whole pixmap in device pixels, so a high-resolution icon is scaled down smoothly to
        // fit.
        g.drawPixmap(windowAbout::iconRect(size(), icon.deviceIndependentSize()), icon, QRectF(icon.rect()));
    }
};

// Makes a label with a fixed geometry in the given text colour. It is always centred vertically,
// whatever alignment is passed, and takes no text interaction of its own.
QLabel* makeLabel(QWidget* parent, const char* name, QRect geometry, VelvaneColors::Color colour, Qt::Alignment align)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(geometry);
    label->setAlignment(align | Qt::AlignVCenter);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, VelvaneColors::toQColor(colour));
    label->setPalette(p);
    return label;
}
} // namespace

windowAbout::windowAbout(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("windowAbout"));
    setWindowTitle(kTitle);
    setFixedSize(kWidth, kHeight);

    canvasIcon = new IconCanvas(this);
    canvasIcon->setObjectName(QStringLiteral("canvasIcon"));
    canvasIcon->setGeometry(20, 20, 74, 68);
    canvasIcon->setFocusPolicy(Qt::NoFocus);

    using namespace VelvaneColors;
    labelName = makeLabel(this, "labelName", QRect(118, 20, 268, 20), Light, Qt::AlignLeft);
    labelName->setText(kProductName);
    QFont bold = labelName->font();
    bold.setBold(true);
    labelName->setFont(bold);
    labelVersion = makeLabel(this, "labelVersion", QRect(118, 44, 268, 20), Light, Qt::AlignLeft);
    labelCopyright = makeLabel(this, "labelCopyright", QRect(20, 132, 366, 20), Light, Qt::AlignHCenter);
    labelWebsite = makeLabel(this, "labelWebsite", QRect(118, 68, 268, 20), Blue, Qt::AlignLeft);
    labelWebsite->setText(QStringLiteral("Website"));
    QFont underlined = labelWebsite->font();
    underlined.setUnderline(true);
    labelWebsite->setFont(underlined);
    labelWebsite->setCursor(Qt::PointingHandCursor);
    // The filter below consumes both the press and the release on this label, so a click on the
    // link opens it and never reaches mousePressEvent, which would hide the box.
    labelWebsite->installEventFilter(this);

    // The box is centred once, at construction, on the primary screen's available area; without a
    // primary screen the window system places it.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(kWidth / 2, kHeight / 2));
}

windowAbout::~windowAbout() = default;

void windowAbout::showAbout()
{
    show();
    raise();
    activateWindow();
}

QString windowAbout::versionText(const AppVersion& version, const QDateTime& buildDate)
{
    // Example: major 2, minor 5 and revision 11 give "Version 2.5.11 (…)". The build time is
    // converted to local time before its date is taken, so the date shown can differ by a day from
    // the date stamped in UTC.
    return QStringLiteral("Version %1.%2.%3 (%4)")
        .arg(version.major)
        .arg(version.minor)
        .arg(version.revision)
        .arg(buildDate.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd")));
}

QString windowAbout::copyrightText(const QDateTime& now)
{
    // Only the year of now is used.
    return QStringLiteral("Copyright © %1 %2").arg(now.date().toString(QStringLiteral("yyyy")), kCopyrightHolder);
}

QRectF windowAbout::iconRect(QSizeF canvasSize, QSizeF pictureSize)
{
    // An empty picture size, such as that of a null icon, gives an empty rectangle and so avoids
    // dividing by zero.
    if (pictureSize.isEmpty())
        return {};
    // Example: a 74×68 canvas with a 256×256 picture gives scale = min(64/256, 58/256) =
    // 0.2265625, so the icon is drawn at 58×58 and placed at (8, 5).
    const double scale = std::min((canvasSize.width() - kIconInset) / pictureSize.width(),
                                  (canvasSize.height() - kIconInset) / pictureSize.height());
    const QSizeF drawn = pictureSize * scale;
    return QRectF(QPointF((canvasSize.width() - drawn.width()) / 2, (canvasSize.height() - drawn.height()) / 2), drawn);
}

void windowAbout::Event_Opening()
{
    TitleBarStyling::apply(*this);
    // The texts are those of the opening; showing the window again keeps them.
    labelVersion->setText(versionText(applicationVersion(), BuildDateTime()));
    labelCopyright->setText(copyrightText(Services::clock().now()));
}

void windowAbout::showEvent(QShowEvent* event)
{
    // mOpened makes Event_Opening run only on the first show, so later calls to showAbout keep the
    // texts from that first show.
    if (!mOpened) {
        mOpened = true;
        guarded([this] { Event_Opening(); });
    }
    QWidget::showEvent(event);
}

void windowAbout::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    // Only the background is painted here; the labels and the icon canvas draw over it.
    g.fillRect(rect(), VelvaneColors::toQColor(VelvaneColors::DarkBlue));
}

void windowAbout::changeEvent(QEvent* event)
{
    // Losing activation while visible hides the box rather than destroying it, so the same object
    // can be shown again.
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow())
        hide();
    // The box has one size: a window system that maximises it anyway is overruled.
    constexpr Qt::WindowStates kSized = Qt::WindowMaximized | Qt::WindowFullScreen;
    if (event->type() == QEvent::WindowStateChange && (windowState() & kSized))
        setWindowState(windowState() & ~kSized);
    QWidget::changeEvent(event);
}

void windowAbout::mousePressEvent(QMouseEvent* event)
{
    // Only a press that lands in this window arms the release. A release whose press began
    // elsewhere leaves the box open.
    mMouseDown = true;
    event->accept();
}

void windowAbout::mouseReleaseEvent(QMouseEvent* event)
{
    if (mMouseDown)
        hide();
    mMouseDown = false;
    event->accept();
}

void windowAbout::keyPressEvent(QKeyEvent* event)
{
    // Return, Enter and Escape close the box; any other key does nothing here.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape)
        close();
    event->ignore();
}

bool windowAbout::eventFilter(QObject* watched, QEvent* event)
{
    // Only events for the website label are intercepted. Every other watched object falls through
    // to the base class.
    if (watched == labelWebsite) {
        if (event->type() == QEvent::MouseButtonPress)
            return true;
        if (event->type() == QEvent::MouseButtonRelease) {
            guarded([] { Services::desktop().openUrl(QUrl(kWebsiteAddress)); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
