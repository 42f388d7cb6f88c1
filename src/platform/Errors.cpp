/*
 * Captures and resolves RuntimeException's call stack. The constructor records raw return
 * addresses through backtrace. StackFrames() turns them into named frames only when asked, unless
 * setStackFrames stored a list, which then wins. Resolution names each frame from
 * backtrace_symbols output, demangles C++ symbols and drops leading constructors of exception
 * types, so that frame 0 is the function that made the error.
 */
#include "platform/Errors.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <algorithm>
#include <cstdlib>

namespace {
// Deep enough for any call chain of ours; deeper frames are the event loop's own.
constexpr int kMaxRecordedFrames = 64;
// The recorder and RuntimeException's constructor: always the two innermost frames.
constexpr int kRecorderFrames = 2;
// Below them, at most this many frames are constructors of the error's own type.
constexpr int kMaxConstructorFrames = 4;

// noinline keeps this function a frame of its own, so dropping exactly kRecorderFrames stays
// right; the buffer asks for those extra frames so that up to kMaxRecordedFrames remain.
[[gnu::noinline]] std::shared_ptr<const std::vector<void*>> recordReturnAddresses()
{
    std::vector<void*> addresses(kMaxRecordedFrames + kRecorderFrames);
    const int count = ::backtrace(addresses.data(), int(addresses.size()));
    // backtrace may fill fewer entries than asked; a negative count is taken as none.
    addresses.resize(count > 0 ? count : 0);
    addresses.erase(addresses.begin(), addresses.begin() + std::min<std::size_t>(kRecorderFrames, addresses.size()));
    return std::make_shared<const std::vector<void*>>(std::move(addresses));
}

QString demangled(const QByteArray& symbol)
{
    int status = 0;
    char* name = abi::__cxa_demangle(symbol.constData(), nullptr, nullptr, &status);
    // Text that is not a mangled C++ name is shown as it stands.
    if (status != 0 || !name)
        return QString::fromLatin1(symbol);
    QString result = QString::fromUtf8(name);
    std::free(name);
    return result;
}

// "module(symbol+0x1f) [0x4005d0]" as backtrace_symbols writes it: the demangled symbol, or the
// module's file name and offset when the address has no exported symbol.
QString frameName(const QByteArray& line)
{
    const int open = line.indexOf('(');
    const int close = open < 0 ? -1 : line.indexOf(')', open);
    QByteArray module = open < 0 ? line : line.left(open);
    module = module.mid(module.lastIndexOf('/') + 1);
    if (open < 0 || close < 0)
        return QString::fromLatin1(module);
    const QByteArray inside = line.mid(open + 1, close - open - 1);
    const int plus = inside.lastIndexOf('+');
    const QByteArray symbol = plus < 0 ? inside : inside.left(plus);
    // With nothing before the '+', as in "libfoo.so(+0x1f)", the result is the module name joined
    // to the raw offset: "libfoo.so+0x1f".
    if (symbol.isEmpty())
        return QString::fromLatin1(module + inside);
    return demangled(symbol);
}

// True for a constructor of an error type ("IOException::IOException(...)").
bool isErrorConstructor(const QString& name)
{
    // For "IOException::IOException(QString, int)" the last two parts are equal and end in
    // "Exception", so the result is true; "Foo::bar" fails.
    const QString qualified = name.left(name.indexOf(QLatin1Char('(')));
    const QStringList parts = qualified.split(QStringLiteral("::"));
    return parts.size() >= 2 && parts.at(parts.size() - 1) == parts.at(parts.size() - 2) &&
           parts.last().endsWith(QLatin1String("Exception"));
}

QList<StackFrame> resolve(const std::vector<void*>& addresses)
{
    QList<StackFrame> frames;
    if (addresses.empty())
        return frames;
    char** lines = ::backtrace_symbols(addresses.data(), int(addresses.size()));
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        StackFrame frame;
        frame.address = quint64(reinterpret_cast<quintptr>(addresses[i]));
        frame.name = lines ? frameName(QByteArray(lines[i])) : QStringLiteral("0x%1").arg(frame.address, 0, 16);
        // Only a leading run within the first kMaxConstructorFrames indices is skipped; once a
        // frame is kept, frames is no longer empty and later constructors stay.
        if (frames.isEmpty() && int(i) < kMaxConstructorFrames && isErrorConstructor(frame.name))
            continue;
        frames.append(frame);
    }
    std::free(lines);
    return frames;
}
} // namespace

RuntimeException::RuntimeException(QString message, int number)
    : mMessage(std::move(message)), mNumber(number), mWhat(mMessage.toStdString()),
      mReturnAddresses(recordReturnAddresses())
{
}

RuntimeException::~RuntimeException() = default;

QList<StackFrame> RuntimeException::StackFrames() const
{
    // Without stored frames the addresses are resolved again on every call; nothing is cached.
    if (!mFrames)
        return mReturnAddresses ? resolve(*mReturnAddresses) : QList<StackFrame>{};
    return *mFrames;
}

void RuntimeException::setStackFrames(QList<StackFrame> frames)
{
    mFrames = std::make_shared<const QList<StackFrame>>(std::move(frames));
}

QString asSentence(const QString& reason)
{
    QString sentence = reason.trimmed();
    if (!sentence.isEmpty() && !sentence.endsWith(QLatin1Char('.')) && !sentence.endsWith(QLatin1Char('!'))
        && !sentence.endsWith(QLatin1Char('?')))
        sentence += QLatin1Char('.');
    return sentence;
}
