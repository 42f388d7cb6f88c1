/*
 * Checks the envelopes the controller posts for attachments and user feedback: a file at and just
 * over the size bound, a table of text attachments, feedback with and without a readable file, and
 * a file that cannot be read. Each test makes a controller from the fixture, calls SendAttachment
 * or SendUserFeedback, waits for the recording server to see the requests, and compares the whole
 * body byte for byte. Every body begins with the envelope header line, followed by one JSON header
 * line per item and, for attachments, the payload and a final newline.
 */
#include "ReportingTestSupport.h"

#include <QFile>

namespace {
using SentryAttachmentsTest = ReportingFixture;

// The event id passed to every call; kHeaderLine below is the envelope's first line and carries
// this same id.
const QString kEvent = QStringLiteral("0123456789abcdef0123456789abcdef");
const QByteArray kHeaderLine = "{\"event_id\":\"0123456789abcdef0123456789abcdef\"}\n";

// The file is grown with resize, so its contents are zero bytes, which is why the first body below
// ends in a run of '\0' bytes. EXPECT rather than ASSERT lets the caller go on after a failure,
// and the QFile closes the file when it leaves scope.
QString sizedFile(const QString& folder, const QString& name, qint64 size)
{
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_TRUE(file.resize(size));
    return path;
}

// The limit is 20,971,520 bytes: a file of exactly that size goes, one byte more is left out and
// the envelope goes without it.
TEST_F(SentryAttachmentsTest, FileAttachmentUpToTheLimitGoesAndBeyondItIsLeftOut)
{
    auto controller = makeController();
    const QString atLimit = sizedFile(mCaches.path(), QStringLiteral("at.bin"), SentryController::kMaxAttachmentBytes);
    const QString over = sizedFile(mCaches.path(), QStringLiteral("over.bin"), SentryController::kMaxAttachmentBytes + 1);
    controller->SendAttachment(kEvent, atLimit, QStringLiteral("application/octet-stream"));
    // The body holds 20 MiB, so the wait is longer than the default.
    ASSERT_TRUE(waitForRequests(1, 20000));
    const QByteArray item = "{\"type\":\"attachment\",\"length\":20971520,\"filename\":\"at.bin\","
                            "\"content_type\":\"application/octet-stream\"}\n";
    EXPECT_EQ(server.requests().at(0).body, kHeaderLine + item + QByteArray(SentryController::kMaxAttachmentBytes, '\0') + '\n');
    // Attachments go to the envelope endpoint, not the store endpoint used for exceptions.
    EXPECT_EQ(server.requests().at(0).path, "/api/42/envelope/");

    // The capture starts before the call, so the discard line written while building the envelope
    // is caught.
    LogCapture log;
    controller->SendAttachment(kEvent, over, QString());
    EXPECT_EQ(LogCapture::lines(),
              QStringList{"SentryReporting.SentryController.GenerateAttachmentEnvelope attachment discarded (over 20MiB)"});
    ASSERT_TRUE(waitForRequests(2));
    // The second envelope is the header line alone: the oversized item is dropped, not the
    // request.
    EXPECT_EQ(server.requests().at(1).body, kHeaderLine);
}

// One row of the text table; expectedBody is everything after kHeaderLine.
struct TextCase {
    const char* name;
    QByteArray data;
    QString fileName;
    QString contentType;
    QByteArray expectedBody;
};

// Lets gtest name a failing row by its name instead of dumping its bytes.
[[maybe_unused]] void PrintTo(const TextCase& c, std::ostream* out)
{
    *out << c.name;
}

class TextAttachmentTest : public SentryAttachmentsTest, public testing::WithParamInterface<TextCase> {};

TEST_P(TextAttachmentTest, TextIsAttachedUnderItsFileName)
{
    const TextCase& c = GetParam();
    auto controller = makeController();
    controller->SendAttachment(kEvent, c.data, c.fileName, c.contentType);
    ASSERT_TRUE(waitForRequests(1));
    EXPECT_EQ(server.requests().first().body, kHeaderLine + c.expectedBody);
}

// The rows show that content_type appears only when it is given, that an empty file name is still
// written as "filename":"", that length counts the 5 bytes of the data rather than its characters,
// and that empty data adds no item at all.
INSTANTIATE_TEST_SUITE_P(
    Table, TextAttachmentTest,
    testing::Values(
        TextCase{"Plain", "abc", QStringLiteral("notes.txt"), QString(),
                 "{\"type\":\"attachment\",\"length\":3,\"filename\":\"notes.txt\"}\nabc\n"},
        TextCase{"LengthCountsBytes", "\xc3\xa9t\xc3\xa9", QString(), QStringLiteral("text/plain"),
                 "{\"type\":\"attachment\",\"length\":5,\"filename\":\"\",\"content_type\":\"text/plain\"}\n\xc3\xa9t\xc3\xa9\n"},
        TextCase{"EmptyDataSendsTheHeaderAlone", QByteArray(), QStringLiteral("x"), QString(), QByteArray()}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST_F(SentryAttachmentsTest, FeedbackCarriesItsDocumentAndTheFileWhenThereIsOne)
{
    auto controller = makeController();
    const QString log = QDir(mCaches.path()).filePath(QStringLiteral("log.txt"));
    writeTextFile(log, "line 1\nline 2");
    controller->SendUserFeedback(kEvent, QString(), QString(), QStringLiteral("It broke"), log, QStringLiteral("text/plain"));
    controller->SendUserFeedback(kEvent, QStringLiteral("a@b.example"), QStringLiteral("Ann"), QStringLiteral("Again"),
                                 QStringLiteral("/no/such/file"), QString());
    ASSERT_TRUE(waitForRequests(2));
    // The two feedback calls may reach the server in either order, so the bodies are sorted by
    // size, largest first, before being compared.
    QByteArrayList bodies = {server.requests().at(0).body, server.requests().at(1).body};
    std::sort(bodies.begin(), bodies.end(), [](const QByteArray& a, const QByteArray& b) { return a.size() > b.size(); });
    // Empty email and name are left out of the user_report; the readable file follows as an
    // attachment of 13 bytes.
    EXPECT_EQ(bodies.at(0), kHeaderLine + "{\"type\":\"user_report\"}\n"
                                          "{\"event_id\":\"0123456789abcdef0123456789abcdef\",\"comments\":\"It broke\"}\n"
                                          "{\"type\":\"attachment\",\"length\":13,\"filename\":\"log.txt\","
                                          "\"content_type\":\"text/plain\"}\nline 1\nline 2\n");
    // The missing file adds no attachment, and the report still goes.
    EXPECT_EQ(bodies.at(1), kHeaderLine + "{\"type\":\"user_report\"}\n"
                                          "{\"event_id\":\"0123456789abcdef0123456789abcdef\",\"email\":\"a@b.example\","
                                          "\"name\":\"Ann\",\"comments\":\"Again\"}\n");
    // Without comments only the file goes, as an attachment; without an event id nothing goes.
    server.clear();
    // This call has no comments, so only the attachment goes; the next has no event id and the one
    // after has neither comments nor a file, so neither sends anything.
    controller->SendUserFeedback(kEvent, QString(), QString(), QString(), log, QString());
    controller->SendUserFeedback(QString(), QString(), QString(), QStringLiteral("x"), log, QString());
    controller->SendUserFeedback(kEvent, QString(), QString(), QString(), QString(), QString());
    ASSERT_TRUE(waitForRequests(1));
    // The predicate never holds, so this only waits 300 ms to let any stray request arrive before
    // the count is checked.
    waitUntil([] { return false; }, 300);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().body,
              kHeaderLine + "{\"type\":\"attachment\",\"length\":13,\"filename\":\"log.txt\"}\nline 1\nline 2\n");
}

// A file that exists but cannot be read (here a folder) is left out; the report still goes.
TEST_F(SentryAttachmentsTest, UnreadableAttachmentIsLeftOutAndTheReportStillGoes)
{
    auto controller = makeController();
    const QString folder = QDir(mCaches.path()).filePath(QStringLiteral("a-folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // A folder path exists on disk but cannot be read as a file.
    controller->SendUserFeedback(kEvent, QString(), QString(), QStringLiteral("c"), folder, QString());
    ASSERT_TRUE(waitForRequests(1));
    EXPECT_EQ(server.requests().first().body, kHeaderLine + "{\"type\":\"user_report\"}\n"
                                                            "{\"event_id\":\"0123456789abcdef0123456789abcdef\",\"comments\":\"c\"}\n");
}
} // namespace
