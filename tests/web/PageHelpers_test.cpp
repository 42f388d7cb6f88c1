// The page helpers: script escaping, random names, file links, icon tags, header splitting.

#include "WebTestControl.h"

#include "TestSupport.h"
#include "platform/FolderItem.h"

#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each row of the escaping table holds a name that labels the test case, the UTF-8 input text and
// the expected UTF-8 output.
struct EscapeCase {
    const char* name;
    const char* text;
    const char* escaped;
};

// This lets gtest print a failing case by its name instead of by its raw bytes.
void PrintTo(const EscapeCase& c, std::ostream* os)
{
    *os << c.name;
}

class EscapeStringTest : public testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeStringTest, EscapesForQuotedScriptStrings)
{
    EXPECT_EQ(VelvaneWebUIControl::EscapeString(QString::fromUtf8(GetParam().text)), QString::fromUtf8(GetParam().escaped));
}

// Backslashes and both kinds of quote get a backslash in front. Every line break, whether CR, LF
// or a CRLF pair, becomes the four characters \r\n, so "\n\r" counts as two breaks. Tabs, runs of
// spaces, combining marks and other non-ASCII text pass through unchanged. The lambda turns each
// case's name into its test name.
INSTANTIATE_TEST_SUITE_P(
    Texts, EscapeStringTest,
    testing::Values(EscapeCase{"empty", "", ""},
                    EscapeCase{"plain", "plain text", "plain text"},
                    EscapeCase{"backslash", "a\\b", "a\\\\b"},
                    EscapeCase{"double_quotes", "say \"hi\"", "say \\\"hi\\\""},
                    EscapeCase{"single_quote", "it's", "it\\'s"},
                    EscapeCase{"backslash_single_quote", "\\'", "\\\\\\'"},
                    EscapeCase{"backslash_double_quote", "\\\"", "\\\\\\\""},
                    EscapeCase{"crlf", "a\r\nb", "a\\r\\nb"},
                    EscapeCase{"cr_and_lf", "a\rb\nc", "a\\r\\nb\\r\\nc"},
                    EscapeCase{"lf_cr", "\n\r", "\\r\\n\\r\\n"},
                    EscapeCase{"two_crlf", "\r\n\r\n", "\\r\\n\\r\\n"},
                    EscapeCase{"tab", "tab\there", "tab\there"},
                    EscapeCase{"double_space", "a  b", "a  b"},
                    EscapeCase{"combining_character", "u\xCC\x88 'x'", "u\xCC\x88 \\'x\\'"},
                    EscapeCase{"non_ascii", "\xC3\xA9 \xF0\x9F\x98\x80", "\xC3\xA9 \xF0\x9F\x98\x80"}),
    [](const testing::TestParamInfo<EscapeCase>& info) { return std::string(info.param.name); });

TEST(GenerateUUIDTest, GivesTwentyFiveLettersThatDifferBetweenCalls)
{
    // The anchors require the whole name to be exactly 25 ASCII letters and nothing else.
    static const QRegularExpression letters(QStringLiteral("^[A-Za-z]{25}$"));
    QSet<QString> seen;
    QSet<QChar> used;
    for (int i = 0; i < 200; ++i) {
        const QString name = VelvaneWebUIControl::GenerateUUID();
        EXPECT_TRUE(letters.match(name).hasMatch()) << name.toStdString();
        seen.insert(name);
        for (QChar c : name)
            used.insert(c);
    }
    EXPECT_EQ(seen.size(), 200);
    // 5000 uniform draws from 52 letters leave none unused (chance below 1e-40).
    EXPECT_EQ(used.size(), 52);
}

TEST(PageFileLinksTest, LinkOnlyExistingFiles)
{
    QTemporaryDir folder;
    const QString css = folder.filePath(QStringLiteral("style.css"));
    writeTextFile(css, "body{}");
    const FolderItem file(css, FolderItem::PathMode::Native);
    // An existing file becomes a stylesheet link or a script tag pointing at its URLPath, while an
    // empty item, a folder and a missing file each give an empty string.
    EXPECT_EQ(WebTestControl::AddCSSFile(file), "<link rel='stylesheet' href='" + file.URLPath() + "'>");
    EXPECT_EQ(WebTestControl::AddJSFile(file), "<script src='" + file.URLPath() + "'></script>");
    for (const FolderItem& none : {FolderItem(), FolderItem(folder.path(), FolderItem::PathMode::Native),
                                   FolderItem(folder.filePath("missing.js"), FolderItem::PathMode::Native)}) {
        EXPECT_TRUE(WebTestControl::AddCSSFile(none).isEmpty());
        EXPECT_TRUE(WebTestControl::AddJSFile(none).isEmpty());
    }
}

TEST(ParseForIconTest, TurnsIconTagsIntoMarkup)
{
    // Tags starting with fa, in either case, become an i element whose class is the tag's inner
    // text. Other tags stay as written, and so does an icon tag when the image is null.
    EXPECT_EQ(WebTestControl::ParseForIcon("no tags here", nullptr, 16, 16), "no tags here");
    EXPECT_EQ(WebTestControl::ParseForIcon("Go <fa fa-home> home", nullptr, 16, 16),
              "Go <i class='fa fa-home'></i> home");
    EXPECT_EQ(WebTestControl::ParseForIcon("<FA x><b><icon>", nullptr, 16, 16), "<i class='FA x'></i><b><icon>");

    QImage picture(2, 2, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    // With an image, the icon tag becomes an img holding the image as a base64 PNG data URL, sized
    // from the two numbers as width 20px and height 10px, and decoding that data must give back
    // the red fill.
    const QString html = WebTestControl::ParseForIcon("a<ICON>b", &picture, 20, 10);
    ASSERT_TRUE(html.startsWith("a<img src='data:image/png;base64,"));
    EXPECT_TRUE(html.endsWith("' style='width:20px;height:10px;'>b"));
    const QString base64 = html.section("base64,", 1).section('\'', 0, 0);
    EXPECT_EQ(QImage::fromData(QByteArray::fromBase64(base64.toLatin1()), "PNG").pixelColor(1, 1), QColor(Qt::red));
}

TEST(ParseHeadersTest, ReadsHeaderLinesAfterTheFirstUpToABlankLine)
{
    // Lines may end in CRLF, LF or a lone CR. The status line is skipped and reading stops at the
    // blank line, so Ignored is absent. A repeated name keeps its last value, a line without a
    // colon gets an empty value, and X-Note keeps only the text up to its next colon, trimmed.
    const auto headers = WebTestControl::ParseHeaders(
        "HTTP/1.1 200 OK\r\nContent-Type: text/html\nX-Note: a: b: c\rX-Plain\r\nContent-Type: text/plain\r\n\r\nIgnored: yes");
    const QMap<QString, QString> expected{{"Content-Type", "text/plain"}, {"X-Note", "a"}, {"X-Plain", ""}};
    EXPECT_EQ(headers, expected);
}

TEST(ParseContentTest, TakesThePartBetweenTheFirstTwoBlankLines)
{
    // Content runs from the first blank line to the next, and a CRLF inside it comes back as a
    // lone CR; with only one blank line the rest of the text is taken, and with none the result is
    // empty.
    EXPECT_EQ(WebTestControl::ParseContent("head\r\n\r\nbody\r\nmore\r\n\r\ntail", "x"), "body\rmore");
    EXPECT_EQ(WebTestControl::ParseContent("head\n\nrest"), "rest");
    EXPECT_EQ(WebTestControl::ParseContent("no blank line"), "");
}

} // namespace
