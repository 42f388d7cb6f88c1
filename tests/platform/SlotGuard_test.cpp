/*
 * Checks that guard lets a throwing slot fail without stopping the signal's other slots, and that
 * guarded reports success as true and failure as false. Both are expected to hand each caught
 * exception to the unhandled-error handler, which turns it into a line of text. The tests read
 * those lines with takeUnhandledErrors.
 */
#include "TestSupport.h"
#include "platform/Errors.h"
#include "platform/SlotGuard.h"

#include <QObject>
#include <QTimer>
#include <gtest/gtest.h>

TEST(SlotGuard, RoutesAnExceptionFromASlotToTheUnhandledHandler)
{
    // Drains anything left by earlier tests, so the count below holds only this test's errors.
    takeUnhandledErrors();
    QObject sender;
    bool after = false;
    QObject::connect(&sender, &QObject::objectNameChanged, &sender,
                     guard([](const QString&) { throw IOException(QStringLiteral("disk gone"), 7); }));
    // Connected after the guarded slot, and Qt calls slots in the order they were connected, so
    // after turning true shows the emission went on past the throw.
    QObject::connect(&sender, &QObject::objectNameChanged, &sender, [&] { after = true; });
    sender.setObjectName(QStringLiteral("x"));
    const auto errors = takeUnhandledErrors();
    ASSERT_EQ(errors.size(), 1u);
    // The expected text is the type name, the message and the error number in brackets.
    EXPECT_EQ(errors[0], QStringLiteral("IOException: disk gone (7)"));
    EXPECT_TRUE(after) << "the emission goes on after a guarded slot failed";
}

TEST(SlotGuard, GuardedReportsSuccessAndFailure)
{
    takeUnhandledErrors();
    EXPECT_TRUE(guarded([] {}));
    EXPECT_FALSE(guarded([] { throw std::runtime_error("plain"); }));
    // A thrown value that is not a std::exception still counts as a failure, reported as "unknown
    // exception".
    EXPECT_FALSE(guarded([] { throw 42; }));
    const auto errors = takeUnhandledErrors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], QStringLiteral("std::exception: plain"));
    EXPECT_EQ(errors[1], QStringLiteral("unknown exception"));
}

TEST(SlotGuard, AThrowingHandlerIsContained)
{
    // The handler itself throws; guarded must still return false without letting that escape. The
    // previous handler is restored at the end.
    auto previous = setUnhandledErrorHandler([](std::exception_ptr) { throw std::runtime_error("handler broke"); });
    EXPECT_FALSE(guarded([] { throw NilObjectException(QStringLiteral("none"), 1); }));
    setUnhandledErrorHandler(previous);
}

TEST(Errors, SubtypesKeepMessageNumberAndName)
{
    try {
        throw KeyNotFoundException(QStringLiteral("missing"), 3);
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("missing"));
        EXPECT_EQ(e.ErrorNumber(), 3);
        EXPECT_STREQ(e.TypeName(), "KeyNotFoundException");
        EXPECT_STREQ(e.what(), "missing");
    }
}
