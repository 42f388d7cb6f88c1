#pragma once
// The crash reporter the program runs with: the shell's CrashReportController over the process's
// one SentryController. The DSN is configuration: the one built in with the CMake option
// QS_CRASH_REPORT_DSN, overridden by the environment variable QUILLSTACK_SENTRY_DSN when that is
// set (also when set empty). An empty DSN leaves crash reporting off.

#include "app/CrashReporting.h"

#include "reporting/SentryController.h"

class App;

class SentryCrashReporter : public CrashReportController {
public:
    explicit SentryCrashReporter(SentryReporting::SentryControllerPtr controller);

    void SendOfflineExceptions() override;
    void applyApplicationOptions() override;
    bool saveBeforeSending() const override;
    void setSaveBeforeSending(bool save) override;
    void submitUnhandledError(std::exception_ptr error) override;
    void sendAbnormalSession() override;

    SentryReporting::SentryController& controller() const { return *mController; }

private:
    SentryReporting::SentryControllerPtr mController;
};

// The DSN the program reports to (see above).
QString configuredCrashReportDSN();
// The process's one controller for dsn, told about this application; null (with a warning in
// the log) when dsn is not a DSN, so the program runs without crash reporting.
CrashReporterStarter sentryCrashReporterStarter();
// Registers the crash reporter with app unless the configured DSN is empty.
void installCrashReporting(App& app);
