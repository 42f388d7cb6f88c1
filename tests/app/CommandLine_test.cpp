/*
 * Table-driven checks of the static helpers of CommandLine. parseArguments splits one command-line
 * string into tokens. buildProject reads the tokens of a build option into a project item and
 * reports quoted paths through a callback. isProjectDocument judges a path by its extension, and
 * handedFiles picks the arguments that are passed on as files. Each table row carries a name,
 * which serves both as the suffix of the generated test and as the text PrintTo shows.
 */
#include "app/CommandLine.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {
// One row for parseArguments: the raw text and the exact token list it must give, in order.
struct TokenCase {
    const char* name;
    QString text;
    QStringList tokens;
};

// Names the case in test output instead of dumping its bytes.
[[maybe_unused]] void PrintTo(const TokenCase& c, std::ostream* out)
{
    *out << c.name;
}

class ParseArgumentsTest : public testing::TestWithParam<TokenCase> {};

TEST_P(ParseArgumentsTest, SplitsIntoTokens)
{
    // QStringList equality compares count, order and content, so an extra empty token also fails
    // the case.
    EXPECT_EQ(CommandLine::parseArguments(GetParam().text), GetParam().tokens);
}

// The rows set the splitting rules. Only the space splits, and runs of spaces give no empty
// tokens. A quote opens a token even in mid-word, and both quotes stay in that token. An unclosed
// quote loses its opening quote and takes the rest of the text. A pair of empty quotes is a token
// of two characters. The last argument names each test after its row, so names must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseArgumentsTest,
    testing::Values(
        TokenCase{"Empty", QString(), {}},
        TokenCase{"OnlySpaces", QStringLiteral("   "), {}},
        TokenCase{"UnquotedPath", QStringLiteral(" -b /Users/dev/lib.quillstack"),
                  {QStringLiteral("-b"), QStringLiteral("/Users/dev/lib.quillstack")}},
        TokenCase{"QuotedPathKeepsQuotes", QStringLiteral(" -b \"/Users/dev/my lib.quillstack\""),
                  {QStringLiteral("-b"), QStringLiteral("\"/Users/dev/my lib.quillstack\"")}},
        TokenCase{"QuotesWithoutSpaces", QStringLiteral("ab\"cd ef\"gh"),
                  {QStringLiteral("ab"), QStringLiteral("\"cd ef\""), QStringLiteral("gh")}},
        TokenCase{"QuotedStateEndsAtClosingQuote", QStringLiteral(" \"a\" b"),
                  {QStringLiteral("\"a\""), QStringLiteral("b")}},
        TokenCase{"UnclosedQuoteDropsOpeningQuote", QStringLiteral("-b \"abc def"),
                  {QStringLiteral("-b"), QStringLiteral("abc def")}},
        TokenCase{"EmptyQuotesGiveTwoQuotes", QStringLiteral("a \"\" b"),
                  {QStringLiteral("a"), QStringLiteral("\"\""), QStringLiteral("b")}},
        TokenCase{"TabsDoNotSplit", QStringLiteral("a\tb c"), {QStringLiteral("a\tb"), QStringLiteral("c")}},
        TokenCase{"RepeatedSpaces", QStringLiteral("a    b"), {QStringLiteral("a"), QStringLiteral("b")}}),
    [](const testing::TestParamInfo<TokenCase>& info) { return std::string(info.param.name); });

struct ProjectCase {
    const char* name;
    QStringList tokens;
    QString expectedPath; // empty: no project
    QString expectedNotice;
};

// Names the case in test output instead of dumping its bytes.
[[maybe_unused]] void PrintTo(const ProjectCase& c, std::ostream* out)
{
    *out << c.name;
}

class BuildProjectTest : public testing::TestWithParam<ProjectCase> {};

// Collects every message buildProject passes to its callback, so the test can check that a notice
// appears, and that it appears only once.
TEST_P(BuildProjectTest, FindsTheProjectOfTheBuildOption)
{
    QStringList notices;
    const BookmarkedFolderItemPtr project =
        CommandLine::buildProject(GetParam().tokens, [&](const QString& message) { notices.append(message); });
    // An empty expected path stands for a row where no project may be built.
    if (GetParam().expectedPath.isEmpty()) {
        EXPECT_EQ(project, nullptr);
    } else {
        ASSERT_NE(project, nullptr);
        // Both the native path and the shell path must equal the path with its quotes removed.
        EXPECT_EQ(project->NativePath(), GetParam().expectedPath);
        EXPECT_EQ(project->ShellPath(), GetParam().expectedPath);
    }
    if (GetParam().expectedNotice.isEmpty())
        EXPECT_TRUE(notices.isEmpty());
    else
        EXPECT_EQ(notices, QStringList{GetParam().expectedNotice});
}

// Rows show that the option matches in either letter case. Only the token right after it counts,
// and a path of one character is rejected. A quoted path yields "Quoted: " plus the unquoted path.
// Empty quotes still give that notice but no project.
INSTANTIATE_TEST_SUITE_P(
    Table, BuildProjectTest,
    testing::Values(
        ProjectCase{"UnquotedShellPath", {QStringLiteral("-b"), QStringLiteral("/Users/dev/lib.quillstack")},
                    QStringLiteral("/Users/dev/lib.quillstack"), {}},
        ProjectCase{"OptionInCapitals", {QStringLiteral("-B"), QStringLiteral("/p/a.quillstack")},
                    QStringLiteral("/p/a.quillstack"), {}},
        ProjectCase{"QuotedNativePathShowsNotice",
                    {QStringLiteral("-b"), QStringLiteral("\"/Users/dev/my lib.quillstack\"")},
                    QStringLiteral("/Users/dev/my lib.quillstack"), QStringLiteral("Quoted: /Users/dev/my lib.quillstack")},
        ProjectCase{"TokensAfterTheSecondIgnored",
                    {QStringLiteral("-b"), QStringLiteral("/p/a.quillstack"), QStringLiteral("/p/b.quillstack")},
                    QStringLiteral("/p/a.quillstack"), {}},
        ProjectCase{"OptionAlone", {QStringLiteral("-b")}, {}, {}},
        ProjectCase{"OneCharacterPath", {QStringLiteral("-b"), QStringLiteral("x")}, {}, {}},
        ProjectCase{"NoOption", {QStringLiteral("/p/a.quillstack"), QStringLiteral("/p/b.quillstack")}, {}, {}},
        ProjectCase{"OtherOption", {QStringLiteral("-x"), QStringLiteral("/p/a.quillstack")}, {}, {}},
        ProjectCase{"EmptyQuotes", {QStringLiteral("-b"), QStringLiteral("\"\"")}, {}, QStringLiteral("Quoted: ")},
        ProjectCase{"NoArguments", {}, {}, {}}),
    [](const testing::TestParamInfo<ProjectCase>& info) { return std::string(info.param.name); });

// buildProject is called without a callback here. A relative path must come back resolved against
// the current working folder.
TEST(CommandLineTest, RelativeProjectPathIsMadeAbsolute)
{
    const BookmarkedFolderItemPtr project =
        CommandLine::buildProject({QStringLiteral("-b"), QStringLiteral("sub/lib.quillstack")});
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->ShellPath(), QDir::current().absoluteFilePath(QStringLiteral("sub/lib.quillstack")));
}

// The extension must be the last suffix of the file name, in any letter case. A folder named with
// it, a bare name without a dot, and an empty path are all rejected.
TEST(CommandLineTest, ProjectDocumentsAreRecognisedByExtensionInAnyCase)
{
    const struct {
        QString path;
        bool isProject;
    } cases[] = {
        {QStringLiteral("/a/b.quillstack"), true},  {QStringLiteral("/a/b.QUILLSTACK"), true},
        {QStringLiteral("b.QuillStack"), true},     {QStringLiteral("/a/b.quillstack.txt"), false},
        {QStringLiteral("/a/b.txt"), false},        {QStringLiteral("/a.quillstack/b"), false},
        {QStringLiteral("/a/quillstack"), false},   {QString(), false},
    };
    // Streaming the path makes a failure name the row that failed.
    for (const auto& c : cases)
        EXPECT_EQ(CommandLine::isProjectDocument(c.path), c.isProject) << c.path.toStdString();
}

TEST(CommandLineTest, HandedFilesAreTheArgumentsThatAreNoOptionsWithoutBuildOption)
{
    // Files that are no project documents are handed on too, so that the user hears about them.
    EXPECT_EQ(CommandLine::handedFiles({QStringLiteral("/a/x.quillstack"), QStringLiteral("notes.txt"),
                                        QStringLiteral("--quit-after-build"), QStringLiteral("/a/MyLib")}),
              (QStringList{QStringLiteral("/a/x.quillstack"), QStringLiteral("notes.txt"), QStringLiteral("/a/MyLib")}));
    // Once a build option is present, nothing is handed on, even though the path after it is a
    // project document.
    EXPECT_TRUE(CommandLine::handedFiles({QStringLiteral("-B"), QStringLiteral("/a/x.quillstack")}).isEmpty());
}
} // namespace
