// Test entry: one Qt application object on the offscreen platform, with standard paths redirected
// to a test location so no test touches the user's real settings.

#include "TestSupport.h"
#include "web/WebEngineSetup.h"

#include <QApplication>
#include <QStandardPaths>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Tests run offscreen; web views among them draw without a GPU and, as CI runs as root, without
    // the engine's sandbox.
    WebEngineSetup::prepareProcess(WebEngineSetup::Process::Headless);
    QStandardPaths::setTestModeEnabled(true);
    testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quillstack-tests"));
    installTestErrorHandler();
    return RUN_ALL_TESTS();
}
