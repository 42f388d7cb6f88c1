/*
 * Checks that Updater::feedAddress falls back to the built-in kFeedAddress unless the environment
 * variable holds non-blank text, which is trimmed and used instead.
 */
#include "platform/UpdaterContract.h"

#include <gtest/gtest.h>

TEST(UpdaterContract, FeedAddressComesFromTheEnvironmentWhenSet)
{
    // Both the value and whether it was set are kept, because an empty variable that is set
    // differs from one that is unset.
    const QByteArray saved = qgetenv(Updater::kFeedAddressVariable);
    const bool had = qEnvironmentVariableIsSet(Updater::kFeedAddressVariable);
    struct Case {
        const char* value; // null: unset
        QString expected;
    };
    // Unset, empty and blank values all fall back; surrounding spaces are trimmed from a real
    // address.
    for (const Case& c : {Case{nullptr, Updater::kFeedAddress}, Case{"", Updater::kFeedAddress},
                          Case{"  ", Updater::kFeedAddress},
                          Case{" http://127.0.0.1:8080/feed.json ", QStringLiteral("http://127.0.0.1:8080/feed.json")}}) {
        SCOPED_TRACE(c.value ? c.value : "<unset>");
        if (c.value)
            qputenv(Updater::kFeedAddressVariable, c.value);
        else
            qunsetenv(Updater::kFeedAddressVariable);
        EXPECT_EQ(Updater::feedAddress(), c.expected);
    }
    // Puts the environment back as it was.
    if (had)
        qputenv(Updater::kFeedAddressVariable, saved);
    else
        qunsetenv(Updater::kFeedAddressVariable);
    EXPECT_TRUE(Updater::kFeedAddress.startsWith(QStringLiteral("https://")));
}
