// An error's reason given after a message's own sentence ends once, whatever its own ending.

#include "platform/Errors.h"

#include <gtest/gtest.h>

namespace {

TEST(Errors, AReasonBecomesASentenceThatEndsOnce)
{
    struct Case {
        const char* what;
        QString reason;
        QString expected;
    };
    // A trimmed reason that ends in a word or a quote gains a full stop. One that ends in '.' or
    // '!' keeps its ending, and all-blank input gives an empty QString.
    const Case cases[] = {
        {"a sentence keeps its full stop", QStringLiteral("The project file lists more than 10000 metadata rows."),
         QStringLiteral("The project file lists more than 10000 metadata rows.")},
        {"a system's phrase gets one", QStringLiteral("Is a directory"), QStringLiteral("Is a directory.")},
        {"a parser's message ending in a quote gets one", QStringLiteral("last read: 'S'"),
         QStringLiteral("last read: 'S'.")},
        {"other endings are kept", QStringLiteral("Stop!"), QStringLiteral("Stop!")},
        {"surrounding blanks go", QStringLiteral("  Unable to copy \"a\".\n"), QStringLiteral("Unable to copy \"a\".")},
        {"nothing stays nothing", QStringLiteral(" "), QString()},
    };
    // The streamed text names the failing row, since the loop gives no trace of its own.
    for (const Case& c : cases)
        EXPECT_EQ(asSentence(c.reason), c.expected) << c.what;
}

} // namespace
