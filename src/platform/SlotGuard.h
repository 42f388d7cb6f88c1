#pragma once
// No exception may unwind through Qt's event loop. Every slot, lambda connection and deferred
// call that can throw runs its body through guarded(); what escapes it reaches the one
// application-level handler installed with setUnhandledErrorHandler().

#include <QString>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

using UnhandledErrorHandler = std::function<void(std::exception_ptr)>;

// Installs the handler that receives every exception escaping a guarded body; returns the
// handler it replaces. With no handler installed the error is written to the debug log.
UnhandledErrorHandler setUnhandledErrorHandler(UnhandledErrorHandler handler);

// Hands an exception to the installed handler. Never throws: a handler that throws is logged.
void reportUnhandledError(std::exception_ptr error) noexcept;

// Runs body; an exception it throws goes to reportUnhandledError instead of the caller.
// Returns true when body finished normally.
template <typename F>
bool guarded(F&& body) noexcept
{
    try {
        std::forward<F>(body)();
        return true;
    } catch (...) {
        reportUnhandledError(std::current_exception());
        return false;
    }
}

// Wraps a callable so that calling the result runs it guarded (for connect()).
template <typename F>
auto guard(F body)
{
    // Constrained so that Qt's connect() sees the body's own arity.
    return [body = std::move(body)]<typename... Args>(Args&&... args) mutable noexcept
               requires std::is_invocable_v<F&, Args...>
    {
        guarded([&] { body(std::forward<Args>(args)...); });
    };
}

// A one-line description of an exception for logs: type name, message and number.
QString describeException(std::exception_ptr error);
