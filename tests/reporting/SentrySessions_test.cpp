/*
 * Tests the session updates the controller sends as envelopes. The first update opens a session,
 * and the ending statuses close it, clearing sessionID and resetting errorCount. A 429 answer
 * pauses further updates by the fixture's clock, an ending update waits on a silent server for no
 * longer than kSessionEndTimeoutSeconds, and sampling can drop the opening update. Bodies are
 * compared as exact bytes, so member order and left-out members matter.
 */
#include "ReportingTestSupport.h"

#include <QElapsedTimer>

namespace {
using SentrySessionsTest = ReportingFixture;

// Cuts off the envelope and item headers by their length alone, without checking them, leaving the
// session document.
QByteArray documentOf(const QByteArray& body)
{
    return body.mid(QByteArray("{}\n{\"type\":\"session\"}\n").size());
}

// The crash path: one error, then abnormal with duration 0 opens and ends a session in one
// envelope, sent before the call returns.
TEST_F(SentrySessionsTest, AbnormalUpdateAfterAnErrorIsOneEnvelopeByteForByte)
{
    auto controller = makeController();
    controller->Options->app_name = QStringLiteral("Vovura_Zavuver");
    controller->SubmitException(fixedError(), {}, {}, errorLevel::error);
    // abnormal with duration 0 right after an error sends an opening update that also ends the
    // session and carries errors 1; it is sent before returning, so no waiting is needed.
    controller->SendSessionInfo(sessionStatus::abnormal, 0);
    const QString sid = controller->lastUUID();
    ASSERT_EQ(server.requests().size(), 2) << "the ending update is sent before the call returns";
    // The error and the session go by separate requests in no fixed order, so the session is
    // picked by the other one's store path.
    const bool storeFirst = server.requests().at(0).path.endsWith("/store/");
    const RecordingServer::Request& session = server.requests().at(storeFirst ? 1 : 0);
    EXPECT_EQ(session.path, "/api/42/envelope/");
    EXPECT_EQ(session.header("Content-Type"), "application/x-sentry-envelope");
    EXPECT_EQ(session.header("User-Agent"), "SentryReporting/0.9");
    // The release is app_name joined with the version, and duration 0 puts out no duration member.
    EXPECT_EQ(session.body, "{}\n{\"type\":\"session\"}\n{\"sid\":\"" + sid.toUtf8() +
                                "\",\"init\":true,\"started\":\"2026-03-14T09:26:53Z\",\"errors\":1,"
                                "\"status\":\"abnormal\",\"attrs\":{\"release\":\"Vovura_Zavuver@1.0.0+55\","
                                "\"environment\":\"Linux\"}}");
    // Ending clears the session id and resets the error count.
    EXPECT_TRUE(controller->sessionID.isEmpty());
    EXPECT_EQ(controller->errorCount, 0);
}

TEST_F(SentrySessionsTest, OpenSessionCarriesItsIdDurationAndUser)
{
    auto controller = makeController();
    // The opening update carries init and started but no did, since no user is set yet.
    controller->SendSessionInfo(sessionStatus::ok, 0);
    ASSERT_TRUE(waitForRequests(1));
    const QString sid = controller->sessionID;
    EXPECT_EQ(documentOf(server.requests().at(0).body),
              "{\"sid\":\"" + sid.toUtf8() + "\",\"init\":true,\"started\":\"2026-03-14T09:26:53Z\",\"status\":\"ok\","
                                             "\"attrs\":{\"release\":\"quillstack@1.0.0+55\",\"environment\":\"Linux\"}}");
    auto user = std::make_shared<SentryUser>();
    user->user_id = QStringLiteral("u7");
    controller->user = user;
    clock->advanceMs(5400);
    // -3 is not sent as it is: duration 5 comes from the 5400 ms the fixture's clock moved, cut to
    // whole seconds. This later update carries did and drops init and started.
    controller->SendSessionInfo(sessionStatus::ok, -3);
    ASSERT_TRUE(waitForRequests(2));
    EXPECT_EQ(documentOf(server.requests().at(1).body),
              "{\"sid\":\"" + sid.toUtf8() + "\",\"did\":\"u7\",\"duration\":5,\"status\":\"ok\","
                                             "\"attrs\":{\"release\":\"quillstack@1.0.0+55\",\"environment\":\"Linux\"}}");
    // A positive duration is sent as given, and exited ends the session before returning, so the
    // third request is already there.
    controller->SendSessionInfo(sessionStatus::exited, 12);
    ASSERT_EQ(server.requests().size(), 3);
    EXPECT_TRUE(documentOf(server.requests().at(2).body).contains("\"duration\":12,\"status\":\"exited\""));
    EXPECT_TRUE(controller->sessionID.isEmpty());
}

// After a 429 the updates wait 60 seconds by the clock.
TEST_F(SentrySessionsTest, TooManyRequestsPausesUpdatesForSixtySeconds)
{
    auto controller = makeController();
    server.answer(429);
    controller->SendSessionInfo(sessionStatus::ok, 0);
    // The pause is set only when the 429 answer comes back, so the test waits for it rather than
    // checking at once.
    ASSERT_TRUE(waitUntil([&] { return controller->pauseUntil.isValid(); }));
    // At 59 seconds both the update and TerminateSession are held back; the 200 ms wait gives any
    // request sent too early time to arrive.
    clock->advanceMs(59'000);
    controller->SendSessionInfo(sessionStatus::ok, 0);
    controller->TerminateSession();
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(server.requests().size(), 1);
    // Sixty-one seconds have now passed, so the next update goes out.
    clock->advanceMs(2'000);
    controller->SendSessionInfo(sessionStatus::ok, 0);
    EXPECT_TRUE(waitForRequests(2));
}

// A service that takes the connection and never answers holds the ending update for its bound
// and no longer.
TEST_F(SentrySessionsTest, EndingUpdateNeverBlocksLongerThanItsBound)
{
    auto controller = makeController();
    server.stayAliveSilently();
    QElapsedTimer timer;
    timer.start();
    controller->SendSessionInfo(sessionStatus::crashed, 0);
    const qint64 elapsed = timer.elapsed();
    EXPECT_EQ(server.requests().size(), 1);
    // Checked both ways, allowing 100 ms below the bound and 3 s above it.
    EXPECT_GE(elapsed, SentryController::kSessionEndTimeoutSeconds * 1000 - 100);
    EXPECT_LT(elapsed, SentryController::kSessionEndTimeoutSeconds * 1000 + 3000);
    // The session is cleared even though no answer came.
    EXPECT_TRUE(controller->sessionID.isEmpty());
}

TEST_F(SentrySessionsTest, SamplingDropsUpdatesWithoutChangingTheSession)
{
    auto controller = makeController();
    controller->Options->sample_rate = 0.0;
    // With rate 0, the first draw of 1 drops the opening update and the session stays unopened;
    // the draw of 0 is kept and opens it with one request.
    controller->draws = {1, 0};
    controller->SendSessionInfo(sessionStatus::ok, 0);
    EXPECT_TRUE(controller->sessionID.isEmpty());
    controller->SendSessionInfo(sessionStatus::ok, 0);
    EXPECT_FALSE(controller->sessionID.isEmpty());
    EXPECT_TRUE(waitForRequests(1));
    EXPECT_EQ(controller->drawCount, 2);
}
} // namespace
