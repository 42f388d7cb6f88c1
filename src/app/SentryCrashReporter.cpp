/*
 * Adapts the process's SentryController to the shell's CrashReportController interface.
 * installCrashReporting reads the DSN and, when it is not empty, registers with App a starter that
 * gets the controller for that DSN, gives it this application's version and build time, and wraps
 * it in a SentryCrashReporter. The reporter's methods forward to the controller; sending stored
 * reports and starting the controller turn failures into a logged warning instead of passing them
 * on.
 */
#include "app/SentryCrashReporter.h"

#include "app/App.h"
#include "app/AppInfo.h"
#include "platform/SlotGuard.h"

#include <QDebug>
#include <cxxabi.h>
#include <cstdlib>
#include <typeinfo>

using namespace SentryReporting;

namespace {
const char* const kDSNVariable = "QUILLSTACK_SENTRY_DSN";
const QString kBuiltInDSN = QStringLiteral(QS_CRASH_REPORT_DSN);
const QString kReleaseName = QStringLiteral("Vovura_Zavuver");

// An error of another kind than the system's own, reported under its own class name.
class ForeignError : public RuntimeException {
public:
    ForeignError(std::string typeName, const QString& message)
        : RuntimeException(message), mTypeName(std::move(typeName))
    {
        // Recorded here, the stack would show the reporter, not where the error came from.
        setStackFrames({});
    }
    const char* TypeName() const noexcept override { return mTypeName.c_str(); }

private:
    std::string mTypeName;
};

// "std::runtime_error" → "runtime_error": the class's own name without its namespaces.
std::string ownClassName(const std::type_info& type)
{
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    // When demangling fails the raw name from type_info is kept; free is called either way, and it
    // accepts null.
    std::string text = status == 0 && name ? name : type.name();
    std::free(name);
    const std::size_t template_ = text.find('<');
    // The search for "::" stops before any template arguments: for "ns::box<std::string>" it finds
    // the "::" after "ns" and yields "box<std::string>"; with no "::", as for a global class, the
    // whole text is kept.
    const std::size_t scope = text.rfind("::", template_);
    return scope == std::string::npos ? text : text.substr(scope + 2);
}
} // namespace

SentryCrashReporter::SentryCrashReporter(SentryControllerPtr controller) : mController(std::move(controller)) {}

void SentryCrashReporter::SendOfflineExceptions()
{
    // Stored reports that cannot go out now wait for the next start; the program starts anyway.
    try {
        mController->SendOfflineExceptions();
    } catch (...) {
        qWarning().noquote() << "Stored crash reports were not sent:" << describeException(std::current_exception());
    }
}

void SentryCrashReporter::applyApplicationOptions()
{
    // Options may be absent until this call creates them; the two methods below then read
    // save_before_sending as false and ignore a new setting.
    if (!mController->Options)
        mController->Options = std::make_shared<SentryOptions>();
    SentryOptions& options = *mController->Options;
    options.include_StackFrame_address = false;
    options.max_breadcrumbs = 100;
    options.sample_rate = 1.0;
    options.save_before_sending = false;
    options.app_name = kReleaseName;
    options.traces_sample_rate = 0.1;
}

bool SentryCrashReporter::saveBeforeSending() const
{
    return mController->Options && mController->Options->save_before_sending;
}

void SentryCrashReporter::setSaveBeforeSending(bool save)
{
    if (mController->Options)
        mController->Options->save_before_sending = save;
}

void SentryCrashReporter::submitUnhandledError(std::exception_ptr error)
{
    try {
        // Rethrowing lets the catch clauses sort the error by type; a null pointer throws nothing,
        // so nothing is submitted.
        if (error)
            std::rethrow_exception(error);
    } catch (const RuntimeException& e) {
        mController->SubmitException(e, QString(), QString(), errorLevel::error);
    } catch (const std::exception& e) {
        // Other standard exceptions are wrapped so the report carries their class name and their
        // what() text.
        mController->SubmitException(ForeignError(ownClassName(typeid(e)), QString::fromUtf8(e.what())), QString(),
                                     QString(), errorLevel::error);
    } catch (...) {
        mController->SubmitException(ForeignError("unknown", QString()), QString(), QString(), errorLevel::error);
    }
}

void SentryCrashReporter::sendAbnormalSession()
{
    mController->SendSessionInfo(sessionStatus::abnormal, 0);
}

QString configuredCrashReportDSN()
{
    // A set variable wins even when empty, which turns reporting off; its value is trimmed, the
    // built-in one is not.
    if (qEnvironmentVariableIsSet(kDSNVariable))
        return qEnvironmentVariable(kDSNVariable).trimmed();
    return kBuiltInDSN;
}

CrashReporterStarter sentryCrashReporterStarter()
{
    return [](const QString& dsn) -> std::shared_ptr<CrashReportController> {
        // Anything thrown while getting or setting up the controller yields null instead of
        // reaching the shell.
        try {
            SentryControllerPtr controller = SentryController::GetInstance(dsn);
            const AppVersion& version = applicationVersion();
            SentryApplication application;
            application.major = version.major;
            application.minor = version.minor;
            application.revision = version.revision;
            application.nonReleaseBuild = version.nonReleaseBuild;
            application.buildDateTime = BuildDateTime();
            controller->setApplication(application);
            return std::make_shared<SentryCrashReporter>(std::move(controller));
        } catch (...) {
            qWarning().noquote() << "Crash reporting is off:" << describeException(std::current_exception());
            return nullptr;
        }
    };
}

void installCrashReporting(App& app)
{
    const QString dsn = configuredCrashReportDSN();
    if (!dsn.isEmpty())
        app.setCrashReporterStarter(sentryCrashReporterStarter(), dsn);
}
