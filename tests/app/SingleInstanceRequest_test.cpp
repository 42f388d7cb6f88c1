/*
 * Tests the format of requests passed between program instances: each is key=value text in UTF-8
 * ended by a NUL byte. RequestBuffer takes reads of any size and hands out only whole requests,
 * holding the unterminated tail as pending bytes. A table of read sequences, a sweep over every
 * split point and a length-bound test check the buffer; further tests check case-blind key
 * matching and that encodeRequest output reads back unchanged.
 */
#include "app/SingleInstanceRequest.h"

#include <gtest/gtest.h>

namespace {
using Requests = QList<SingleInstanceRequest>;

// Builds the expected request from UTF-8 literals, so byte escapes in the table become the same
// QString the buffer decodes.
SingleInstanceRequest req(const char* key, const char* value)
{
    return {QString::fromUtf8(key), QString::fromUtf8(value)};
}

// pendingAfter is the byte count the buffer still holds after the last read, e.g. 10 for the
// unterminated "build=/p/a".
struct ReadsCase {
    const char* name;
    QList<QByteArray> reads;
    Requests expected;
    qsizetype pendingAfter;
};

// Names the case in test output instead of dumping its bytes.
[[maybe_unused]] void PrintTo(const ReadsCase& c, std::ostream* out)
{
    *out << c.name;
}

class RequestBufferTest : public testing::TestWithParam<ReadsCase> {};

TEST_P(RequestBufferTest, HandsOutWholeRequestsOnly)
{
    RequestBuffer buffer;
    Requests received;
    for (const QByteArray& read : GetParam().reads)
        received += buffer.append(read);
    EXPECT_EQ(received, GetParam().expected);
    EXPECT_EQ(buffer.pendingBytes(), GetParam().pendingAfter);
}

// A one-byte array, since a NUL inside a string literal would end the C string there.
const QByteArray kNul(1, '\0');

INSTANTIATE_TEST_SUITE_P(
    Table, RequestBufferTest,
    testing::Values(
        ReadsCase{"OneRequest", {"focus=Nil" + kNul}, {req("focus", "Nil")}, 0},
        ReadsCase{"SeveralInOneRead",
                  {"focus=Nil" + kNul + "build=/p/a.quillstack" + kNul},
                  {req("focus", "Nil"), req("build", "/p/a.quillstack")},
                  0},
        ReadsCase{"SplitAcrossReadsIsHandledOnceWhole",
                  {"bui", "ld=/p/a.qu", "illstack" + kNul},
                  {req("build", "/p/a.quillstack")},
                  0},
        ReadsCase{"TerminatorInItsOwnRead", {"load=/p/a.quillstack", kNul}, {req("load", "/p/a.quillstack")}, 0},
        ReadsCase{"UnterminatedTailWaits",
                  {"focus=Nil" + kNul + "build=/p/a"},
                  {req("focus", "Nil")},
                  static_cast<qsizetype>(QByteArray("build=/p/a").size())},
        ReadsCase{"EmptyPiecesSkipped", {kNul + kNul + "focus=" + kNul + kNul}, {req("focus", "")}, 0},
        ReadsCase{"KeyCaseKept", {"FOCUS=nil" + kNul}, {req("FOCUS", "nil")}, 0},
        ReadsCase{"ValueMayHoldEquals", {"load=/p/a=b.quillstack" + kNul}, {req("load", "/p/a=b.quillstack")}, 0},
        ReadsCase{"PieceWithoutEqualsIsAllKey", {"focus" + kNul}, {req("focus", "")}, 0},
        ReadsCase{"UnknownKeyPassedOn", {"open=/p/a" + kNul}, {req("open", "/p/a")}, 0},
        // "é" is two bytes in UTF-8; the read boundary falls between them.
        ReadsCase{"MultiByteCharacterSplit",
                  {QByteArray("build=/p/caf\xc3"), QByteArray("\xa9.quillstack") + kNul},
                  {req("build", "/p/caf\xc3\xa9.quillstack")},
                  0}),
    [](const testing::TestParamInfo<ReadsCase>& info) { return std::string(info.param.name); });

// split runs from 0 to the full size, so an empty first read and an empty second read are both
// tried, as are cuts inside each of the three requests.
TEST(RequestBufferTest, EverySplitPointGivesTheSameRequests)
{
    const QByteArray stream = "focus=Nil" + kNul + "build=/p/my lib.quillstack" + kNul + "load=/q" + kNul;
    const Requests expected = {req("focus", "Nil"), req("build", "/p/my lib.quillstack"), req("load", "/q")};
    for (qsizetype split = 0; split <= stream.size(); ++split) {
        RequestBuffer buffer;
        Requests received = buffer.append(stream.left(split));
        received += buffer.append(stream.mid(split));
        EXPECT_EQ(received, expected) << "split at " << split;
        EXPECT_EQ(buffer.pendingBytes(), 0);
    }
}

// "load=" is 5 bytes, so longest is exactly kMaxRequestBytes before its terminator and tooLong one
// byte more; once overflowed, the buffer holds nothing and ignores later bytes, even whole
// requests.
TEST(RequestBufferTest, RequestLongerThanTheBoundOverflowsTheBuffer)
{
    constexpr qsizetype kMax = RequestBuffer::kMaxRequestBytes;
    const QByteArray longest = "load=" + QByteArray(kMax - 5, 'a');
    const QByteArray tooLong = longest + 'a';
    struct Case {
        const char* name;
        QList<QByteArray> reads;
        qsizetype requestsBefore; // whole requests handed out before the overflow
        bool overflowed;
    };
    const Case cases[] = {
        {"longest request in one read", {longest + kNul}, 1, false},
        {"longest request over many reads", {longest.left(100), longest.mid(100), kNul}, 1, false},
        {"one byte too long in one read", {tooLong + kNul}, 0, true},
        {"one byte too long, end never sent", {tooLong.left(kMax / 2), tooLong.mid(kMax / 2)}, 0, true},
        {"whole request, then a long one in the same read", {"focus=Nil" + kNul + tooLong + kNul}, 1, true},
        {"long request after a pending piece", {"load=/p", tooLong}, 0, true},
        {"bytes after an overflow are ignored", {tooLong, kNul + "focus=Nil" + kNul}, 0, true},
    };
    for (const Case& c : cases) {
        RequestBuffer buffer;
        Requests received;
        for (const QByteArray& read : c.reads)
            received += buffer.append(read);
        EXPECT_EQ(received.size(), c.requestsBefore) << c.name;
        EXPECT_EQ(buffer.overflowed(), c.overflowed) << c.name;
        EXPECT_LE(buffer.pendingBytes(), kMax) << c.name;
        if (c.overflowed) {
            EXPECT_EQ(buffer.pendingBytes(), 0) << c.name;
        }
    }
}

// Matching ignores letter case but needs the whole key: "builder" is not Build, and an empty key
// matches no key.
TEST(SingleInstanceRequestTest, KeysCompareIgnoringCase)
{
    EXPECT_TRUE(req("FoCuS", "").hasKey(SingleInstanceKeys::Focus));
    EXPECT_TRUE(req("BUILD", "").hasKey(SingleInstanceKeys::Build));
    EXPECT_FALSE(req("builder", "").hasKey(SingleInstanceKeys::Build));
    EXPECT_FALSE(req("", "").hasKey(SingleInstanceKeys::Load));
}

// The value is split at the first '=', so the '=' inside the path survives the round trip along
// with the two-byte é.
TEST(SingleInstanceRequestTest, EncodingEndsWithNulAndRoundTrips)
{
    const QByteArray bytes = encodeRequest(QStringLiteral("build"), QStringLiteral("/p/é=1.quillstack"));
    EXPECT_EQ(bytes, QByteArray("build=/p/\xc3\xa9=1.quillstack") + kNul);
    RequestBuffer buffer;
    EXPECT_EQ(buffer.append(bytes), Requests{req("build", "/p/\xc3\xa9=1.quillstack")});
}
} // namespace
