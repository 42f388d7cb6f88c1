#pragma once
// What the application shell needs of the crash-report controller. The reporting subsystem
// provides the controller through the starter registered with App::setCrashReporterStarter.

#include <QString>
#include <exception>
#include <functional>
#include <memory>

class CrashReportController {
public:
    virtual ~CrashReportController() = default;

    // Starts re-sending the reports that earlier runs stored on disk.
    virtual void SendOfflineExceptions() = 0;
    // Sets the options the application runs with (stack-frame addresses off, 100 breadcrumbs,
    // every error sampled, no writing before sending, the application's release name, a tenth of
    // the traces sampled).
    virtual void applyApplicationOptions() = 0;
    // Whether a report is written to disk before it is sent.
    virtual bool saveBeforeSending() const = 0;
    virtual void setSaveBeforeSending(bool save) = 0;
    // Builds and sends one report of an error that no code handled, at level error.
    virtual void submitUnhandledError(std::exception_ptr error) = 0;
    // Sends a session update saying the session ended abnormally.
    virtual void sendAbnormalSession() = 0;
};

// Gives the process's one controller for the DSN built into the program.
using CrashReporterStarter = std::function<std::shared_ptr<CrashReportController>(const QString& dsn)>;
