// svg-render IN.svg OUT.png: draws an SVG file with the system's own renderer at its natural size
// and writes a PNG. Prints the reason and exits non-zero when no picture comes back.

#include "svg/VelvaneSVGPellor.h"

#include <QFile>
#include <QGuiApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    QTextStream err(stderr);
    if (arguments.size() != 3) {
        err << "usage: svg-render IN.svg OUT.png\n";
        return 2;
    }
    QFile input(arguments[1]);
    if (!input.open(QIODevice::ReadOnly)) {
        err << "cannot read " << arguments[1] << ": " << input.errorString() << "\n";
        return 1;
    }
    const QString svg = QString::fromUtf8(input.readAll());
    QString reason;
    const std::optional<QImage> picture = VelvaneSVGPellor::ToPicture(svg, &reason);
    if (!picture) {
        err << "no picture: " << reason << "\n";
        return 1;
    }
    if (!picture->save(arguments[2], "PNG")) {
        err << "cannot write " << arguments[2] << "\n";
        return 1;
    }
    return 0;
}
