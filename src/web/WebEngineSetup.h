#pragma once
// What a process that shows web views must settle before its application object exists. Kept to
// Qt Core and inline, so that a test or benchmark entry can call it without linking the web engine.

#include <QCoreApplication>
#include <QtGlobal>

namespace WebEngineSetup {

enum class Process {
    Program,  // the program on the user's desktop: the engine as it comes
    Headless, // tests and benchmarks: offscreen, without GPU and (as CI runs as root) without sandbox
};

// Call before the application object is made. Shared OpenGL contexts for the engine; for a
// headless process also the offscreen platform and the engine's switches, each only where the
// environment does not set it already; on the offscreen platform the engine goes without GPU.
inline void prepareProcess(Process process = Process::Program)
{
    if (process == Process::Headless) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
    }
    // The offscreen platform has no GPU behind it. Told so up front, the engine draws in software
    // at once instead of first trying OpenGL and warning that it failed.
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (qgetenv("QT_QPA_PLATFORM").startsWith("offscreen") && !flags.contains("--disable-gpu"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags.isEmpty() ? flags : flags + ' ') + "--disable-gpu");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

} // namespace WebEngineSetup
