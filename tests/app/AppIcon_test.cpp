// Every window of the program carries the application icon: the shell's own windows, a project
// window that sets none itself, and the dialogs shown over them.

#include "AppTestSupport.h"
#include "app/AppIcon.h"
#include "app/AppInfo.h"
#include "app/AppShellMenus.h"
#include "app/MainMenuBar.h"
#include "platform/Prompter.h"

#include <QApplication>
#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>

namespace {

// The shown top-level windows whose icon is missing or is not the application icon, by name.
QStringList windowsWithoutTheIcon(QStringList* shown)
{
    const QImage expected = ZazoQuillstackIcon().toImage();
    QStringList wrong;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible())
            continue;
        const QString name = widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                            : widget->objectName();
        shown->append(name);
        // The widget's icon, and the one its platform window hands to the window manager.
        const QIcon icon = widget->windowIcon();
        const QWindow* handle = widget->windowHandle();
        if (icon.isNull() || !handle || handle->icon().isNull() ||
            icon.pixmap(expected.size()).toImage().convertToFormat(expected.format()) != expected)
            wrong.append(name);
    }
    return wrong;
}

} // namespace

using AppIconTest = AppFixture;

TEST_F(AppIconTest, EveryShownWindowAndDialogCarriesTheApplicationIcon)
{
    ASSERT_FALSE(ZazoQuillstackIcon().isNull());
    EXPECT_EQ(ZazoQuillstackIcon().size(), QSize(256, 256));

    std::unique_ptr<App> app = makeApp();
    auto menus = std::make_unique<AppShellMenus>(*app);
    app->Event_Opening();
    ASSERT_TRUE(app->isFirstInstance());
    // Names the installed desktop entry.
    EXPECT_EQ(QGuiApplication::desktopFileName().toStdString(), kApplicationIdentifier.toStdString());
    ASSERT_TRUE(MainMenuBar::instance().dispatch(QStringLiteral("HelpAbout")));
    // A project window stand-in that, like any later window, sets no icon of its own.
    ASSERT_NE(app->launchProject(nullptr), nullptr);
    windows.last()->setObjectName(QStringLiteral("projectWindow"));
    windows.last()->show();

    QStringList shown;
    const QStringList wrong = windowsWithoutTheIcon(&shown);
    EXPECT_TRUE(wrong.isEmpty()) << "without the icon: " << wrong.join(", ").toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("windowRecent"))) << shown.join(", ").toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("windowAbout"))) << shown.join(", ").toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("projectWindow"))) << shown.join(", ").toStdString();

    // A message box of the real prompter, looked at from inside its own event loop.
    QStringList shownWithDialog;
    QStringList wrongWithDialog = {QStringLiteral("<dialog never shown>")};
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            poll.stop();
            box->setObjectName(QStringLiteral("messageBox"));
            wrongWithDialog = windowsWithoutTheIcon(&shownWithDialog);
            box->buttons().first()->click();
        }
    });
    poll.start(10);
    QTimer::singleShot(60000, &poll, [] { // a dialog that was not recognised is closed all the same
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    MessageRequest request;
    request.title = QStringLiteral("Zazo Quillstack");
    request.message = QStringLiteral("A message over the windows.");
    QtPrompter().showMessage(request);
    EXPECT_TRUE(wrongWithDialog.isEmpty()) << "without the icon: " << wrongWithDialog.join(", ").toStdString();
    EXPECT_TRUE(shownWithDialog.contains(QStringLiteral("messageBox"))) << shownWithDialog.join(", ").toStdString();

    menus.reset();
    app.reset();
}
