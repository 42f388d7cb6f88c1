// svg-render IN.svg OUT.png: draws an SVG file with the system's own renderer at its natural size
// and writes a PNG. Prints the reason and exits non-zero when no picture comes back.
// svg-render --size WxH IN.svg OUT.png: draws through the picture front end at that size.
// svg-render --icon CATEGORY STYLE NAME SIZE AARRGGBB OUT.png: writes an icon of the icon set,
// tinted with the colour (alpha byte counts transparency), or untinted for the colour "none".

#include "platform/Errors.h"
#include "svg/VelvaneMaterialIcons.h"
#include "svg/VelvaneSVG.h"
#include "svg/VelvaneSVGPellor.h"

#include <QFile>
#include <QGuiApplication>
#include <QTextStream>
#include <array>
#include <optional>

namespace {

using Category = VelvaneMaterialIcons::IconCategories;
using Style = VelvaneMaterialIcons::IconTypes;

constexpr std::array<const char*, 17> kCategoryNames = {
    "action", "alert", "av", "communication", "content", "device", "editor", "file", "hardware",
    "home", "image", "maps", "navigation", "notification", "places", "social", "toggle",
};
constexpr std::array<const char*, 5> kStyleNames = {"filled", "outlined", "round", "sharp", "twotone"};

// The position of the name in the list, ignoring letter case; -1 when absent.
template <std::size_t N>
int indexOf(const std::array<const char*, N>& names, const QString& name)
{
    for (std::size_t i = 0; i < N; ++i)
        if (name.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

bool savePicture(const QImage& picture, const QString& path, QTextStream& err)
{
    if (!picture.save(path, "PNG")) {
        err << "cannot write " << path << "\n";
        return false;
    }
    return true;
}

int renderIcon(const QStringList& arguments, QTextStream& err)
{
    const int category = indexOf(kCategoryNames, arguments[2]);
    const int style = indexOf(kStyleNames, arguments[3]);
    bool sizeOk = false;
    const double size = arguments[5].toDouble(&sizeOk);
    std::optional<VelvaneMaterialIcons::Color> color;
    bool colorOk = arguments[6].compare(QLatin1String("none"), Qt::CaseInsensitive) == 0;
    if (!colorOk) {
        QString hex = arguments[6];
        if (hex.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
            hex = hex.mid(2);
        color = hex.size() <= 8 ? hex.toUInt(&colorOk, 16) : 0;
    }
    if (category < 0 || style < 0 || !sizeOk || !colorOk) {
        err << "bad icon arguments: category, style (filled, outlined, round, sharp, twotone), "
               "size or colour (AARRGGBB or none)\n";
        return 2;
    }
    try {
        const QImage picture =
            VelvaneMaterialIcons::Render(Category(category), Style(style), arguments[4], color, size, size);
        if (picture.isNull()) {
            err << "no picture: the category has no icon of that name in that style\n";
            return 1;
        }
        return savePicture(picture, arguments[7], err) ? 0 : 1;
    } catch (const RuntimeException& error) {
        err << error.TypeName() << ": " << error.Message() << "\n";
        return 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Drawing needs no screen: without a display the offscreen platform serves.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QStringList arguments = QGuiApplication::arguments();
    QTextStream err(stderr);
    if (arguments.size() == 8 && arguments[1] == QLatin1String("--icon"))
        return renderIcon(arguments, err);

    std::optional<QSize> size;
    if (arguments.size() == 5 && arguments[1] == QLatin1String("--size")) {
        const QStringList sides = arguments[2].split(QLatin1Char('x'));
        bool widthOk = false;
        bool heightOk = false;
        if (sides.size() == 2)
            size = QSize(sides[0].toInt(&widthOk), sides[1].toInt(&heightOk));
        if (!widthOk || !heightOk) {
            err << "bad size " << arguments[2] << ": expected WxH\n";
            return 2;
        }
        arguments.remove(1, 2);
    }
    if (arguments.size() != 3) {
        err << "usage: svg-render [--size WxH] IN.svg OUT.png\n"
               "       svg-render --icon CATEGORY STYLE NAME SIZE AARRGGBB OUT.png\n";
        return 2;
    }
    QFile input(arguments[1]);
    if (!input.open(QIODevice::ReadOnly)) {
        err << "cannot read " << arguments[1] << ": " << input.errorString() << "\n";
        return 1;
    }
    const QString svg = QString::fromUtf8(input.readAll());
    if (size) {
        try {
            const QImage picture = VelvaneSVG::Render(svg, size->width(), size->height());
            if (picture.isNull()) {
                err << "no picture\n";
                return 1;
            }
            return savePicture(picture, arguments[2], err) ? 0 : 1;
        } catch (const RuntimeException& error) {
            err << error.TypeName() << ": " << error.Message() << "\n";
            return 1;
        }
    }
    QString reason;
    const std::optional<QImage> picture = VelvaneSVGPellor::ToPicture(svg, &reason);
    if (!picture) {
        err << "no picture: " << reason << "\n";
        return 1;
    }
    return savePicture(*picture, arguments[2], err) ? 0 : 1;
}
