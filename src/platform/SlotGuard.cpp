/*
 * Keeps the single process-wide unhandled-error handler behind a mutex and turns exceptions into
 * one-line log text. reportUnhandledError copies the handler under the lock and calls it outside,
 * so a handler may itself install another without deadlocking. With no handler installed, or when
 * the handler throws, the error goes to the Qt log via describeException.
 */
#include "platform/SlotGuard.h"

#include "platform/Errors.h"

#include <QDebug>
#include <QString>
#include <mutex>

namespace {
std::mutex gHandlerMutex;
UnhandledErrorHandler gHandler;
}

UnhandledErrorHandler setUnhandledErrorHandler(UnhandledErrorHandler handler)
{
    std::lock_guard lock(gHandlerMutex);
    // After the swap, handler holds the previous one, which is returned so a caller can put it
    // back.
    std::swap(gHandler, handler);
    return handler;
}

QString describeException(std::exception_ptr error)
{
    try {
        // Rethrowing lets the catch clauses tell the type; a null pointer gets the placeholder
        // text instead.
        if (error)
            std::rethrow_exception(error);
        return QStringLiteral("(no exception)");
    } catch (const RuntimeException& e) {
        return QStringLiteral("%1: %2 (%3)").arg(QString::fromLatin1(e.TypeName()), e.Message()).arg(e.ErrorNumber());
    } catch (const std::exception& e) {
        return QStringLiteral("std::exception: %1").arg(QString::fromUtf8(e.what()));
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}

void reportUnhandledError(std::exception_ptr error) noexcept
{
    UnhandledErrorHandler handler;
    {
        std::lock_guard lock(gHandlerMutex);
        handler = gHandler;
    }
    try {
        if (handler) {
            handler(error);
            return;
        }
        qWarning().noquote() << "Unhandled error:" << describeException(error);
    } catch (...) {
        qCritical().noquote() << "The unhandled-error handler failed:" << describeException(std::current_exception())
                              << "while handling" << describeException(error);
    }
}
