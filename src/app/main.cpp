#include "core/FileTypes.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    InitFileTypes();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillstack"));
    QApplication::setOrganizationDomain(QStringLiteral("vovura.com"));
    return application.exec();
}
