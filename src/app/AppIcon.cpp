#include "app/AppIcon.h"

#include "app/AppInfo.h"

#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>

namespace {
// The resource that the build takes from desktop/com.vovura.quillstack.svg.
const QString kIconResource = QStringLiteral(":/app/ZazoQuillstackIcon.svg");
// The size of the picture that the about window and the update window scale down.
constexpr int kPictureSize = 256;
// The sizes of the window icon: the common ones of task bars, switchers and title bars.
constexpr int kWindowIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

QPixmap drawIcon(int size)
{
    QSvgRenderer renderer(kIconResource);
    QPixmap icon(size, size);
    if (!renderer.isValid() || icon.isNull())
        return {};
    icon.fill(Qt::transparent);
    QPainter g(&icon);
    g.setRenderHint(QPainter::Antialiasing);
    renderer.render(&g, QRectF(0, 0, size, size));
    return icon;
}
} // namespace

const QPixmap& ZazoQuillstackIcon()
{
    static QPixmap cached;
    if (cached.isNull())
        cached = drawIcon(kPictureSize);
    return cached;
}

const QIcon& ZazoQuillstackWindowIcon()
{
    static QIcon cached;
    if (cached.isNull()) {
        QIcon icon;
        for (int size : kWindowIconSizes) {
            if (QPixmap picture = drawIcon(size); !picture.isNull())
                icon.addPixmap(picture);
        }
        cached = icon;
    }
    return cached;
}

void installApplicationIcon()
{
    QGuiApplication::setWindowIcon(ZazoQuillstackWindowIcon());
    QGuiApplication::setDesktopFileName(kApplicationIdentifier);
}
