#pragma once
// The failure types of the whole system. Every failure is an exception that carries a message
// and a number; handlers usually catch RuntimeException as a whole.

#include <QString>
#include <exception>
#include <string>

class RuntimeException : public std::exception {
public:
    explicit RuntimeException(QString message = {}, int number = 0);
    ~RuntimeException() override;

    const QString& Message() const noexcept { return mMessage; }
    int ErrorNumber() const noexcept { return mNumber; }
    // The type's name as shown in diagnostics and crash reports.
    virtual const char* TypeName() const noexcept { return "RuntimeException"; }
    const char* what() const noexcept override { return mWhat.c_str(); }

private:
    QString mMessage;
    int mNumber;
    std::string mWhat;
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
