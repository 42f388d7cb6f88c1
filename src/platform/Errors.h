#pragma once
// The failure types of the whole system. Every failure is an exception that carries a message
// and a number; handlers usually catch RuntimeException as a whole.

#include <QList>
#include <QString>
#include <exception>
#include <memory>
#include <string>
#include <vector>

// One frame of the call stack recorded when an error was made.
struct StackFrame {
    QString name;         // the demangled function name, or "module+0xoffset" when it has none
    quint64 address = 0;  // the return address inside that function
};

class RuntimeException : public std::exception {
public:
    explicit RuntimeException(QString message = {}, int number = 0);
    ~RuntimeException() override;

    const QString& Message() const noexcept { return mMessage; }
    int ErrorNumber() const noexcept { return mNumber; }
    // The type's name as shown in diagnostics and crash reports.
    virtual const char* TypeName() const noexcept { return "RuntimeException"; }
    const char* what() const noexcept override { return mWhat.c_str(); }

    // The call stack at the moment the error was made, innermost first (index 0 is the function
    // that made it). Names are resolved when asked; only exported symbols have names.
    QList<StackFrame> StackFrames() const;
    // Replaces the recorded frames (an error rebuilt from another one keeps that one's stack).
    void setStackFrames(QList<StackFrame> frames);

private:
    QString mMessage;
    int mNumber;
    std::string mWhat;
    // Raw return addresses taken at construction; shared so that copying a thrown error is cheap.
    std::shared_ptr<const std::vector<void*>> mReturnAddresses;
    std::shared_ptr<const QList<StackFrame>> mFrames;
};

#define QS_DECLARE_EXCEPTION(Name)                                                   \
    class Name : public RuntimeException {                                           \
    public:                                                                          \
        using RuntimeException::RuntimeException;                                    \
        const char* TypeName() const noexcept override { return #Name; }             \
    };

// A required object or value was absent.
QS_DECLARE_EXCEPTION(NilObjectException)
// A dictionary or JSON object had no member of the given key.
QS_DECLARE_EXCEPTION(KeyNotFoundException)
// A file or stream could not be opened, read or written.
QS_DECLARE_EXCEPTION(IOException)
// A text was not the JSON that was expected.
QS_DECLARE_EXCEPTION(InvalidJSONException)
// A text was not well-formed XML.
QS_DECLARE_EXCEPTION(XMLException)
// A network request failed.
QS_DECLARE_EXCEPTION(NetworkException)
// A value was outside what an operation accepts.
QS_DECLARE_EXCEPTION(OutOfBoundsException)

// reason as a sentence of its own, for a message that gives an error's reason after its own
// sentence: trimmed, with a full stop added unless it ends in one (or in "!" or "?"), so that a
// reason that is a sentence already does not end twice. Empty for an empty reason.
QString asSentence(const QString& reason);
