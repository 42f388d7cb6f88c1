/*
 * Checks the IPC wire format and how the socket place is chosen. Packets must serialise to compact
 * JSON followed by a single NUL. PacketFramer must cut a byte stream, fed in arbitrary pieces,
 * into whole packets and keep any unfinished tail. socketPathIn must pick a folder from an ordered
 * candidate list. The framing cases run as a parameterised table: each read's output is compared
 * with one expected string, and the bytes still buffered are checked after the last read.
 */
#include "TestSupport.h"
#include "core/IPCFraming.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace std::string_literals;

namespace {
// QByteArray(const char*) stops at the first NUL, so the terminator has to be appended separately
// to build the expected wire form.
QByteArray withNul(const char* text)
{
    return QByteArray(text) + '\0';
}
} // namespace

TEST(IPCFraming, PacketsAreCompactJsonEndedByOneNul)
{
    EXPECT_EQ(ipc::greetingPacket(), withNul("{\"protocol\":2}"));
    // Quotes inside the script come out backslash-escaped within the JSON string value, and no
    // spaces are added around separators.
    EXPECT_EQ(ipc::requestPacket("isRunning", "Print( \"true\" )"),
              withNul("{\"tag\":\"isRunning\",\"script\":\"Print( \\\"true\\\" )\"}"));
    Json failure = Json::object();
    failure["scriptError"] = Json::object();
    // An empty object nested in the reply stays as {} in the compact output.
    EXPECT_EQ(ipc::replyPacket("script", failure), withNul("{\"tag\":\"script\",\"response\":{\"scriptError\":{}}}"));
}

// One table row. reads are the chunks fed one after another, expected holds one entry per read,
// and pendingAtEnd is what the framer still buffers after the last read.
struct FramingCase {
    const char* name;
    std::vector<std::string> reads;
    // Packets handed out after each read, joined by "|".
    std::vector<std::string> expected;
    std::string pendingAtEnd;
};

class FramingTable : public testing::TestWithParam<FramingCase> {};

TEST_P(FramingTable, HandsOutEveryCompletePacketOnce)
{
    const FramingCase& c = GetParam();
    ipc::PacketFramer framer;
    // There must be one expected string per read; otherwise expected[i] would index past its end.
    ASSERT_EQ(c.reads.size(), c.expected.size());
    for (size_t i = 0; i < c.reads.size(); ++i) {
        const QList<QByteArray> packets = framer.feed(QByteArray::fromStdString(c.reads[i]));
        // Joining with '|' turns the packet list into one comparable string: no packets give "",
        // and two give "A|B".
        QByteArrayList texts(packets.begin(), packets.end());
        EXPECT_EQ(texts.join('|').toStdString(), c.expected[i]) << c.name << " read " << i;
    }
    EXPECT_EQ(framer.pending().toStdString(), c.pendingAtEnd) << c.name;
}

// Any piece holding \0 needs the s suffix, because a std::string built from a plain char literal
// stops at the first NUL. The fifth case shows that complete packets are held back while a partial
// one follows in the same buffer: "A\0B" hands out nothing until "C\0" arrives, and then A and BC
// come out together.
INSTANTIATE_TEST_SUITE_P(
    Cases, FramingTable,
    testing::Values(
        FramingCase{"whole", {"{\"a\":1}\0"s}, {"{\"a\":1}"}, ""},
        FramingCase{"split", {"{\"a\"", ":1}\0"s}, {"", "{\"a\":1}"}, ""},
        FramingCase{"merged", {"A\0B\0"s}, {"A|B"}, ""},
        FramingCase{"empty pieces skipped", {"\0\0A\0\0B\0"s}, {"A|B"}, ""},
        FramingCase{"only NULs", {"\0\0"s}, {""}, ""},
        FramingCase{"complete then partial waits together", {"A\0B"s, "C\0"s}, {"", "A|BC"}, ""},
        FramingCase{"unfinished tail kept", {"A\0"s, "xy"}, {"A", ""}, "xy"},
        FramingCase{"empty read", {"", "A\0"s}, {"", "A"}, ""}),
    [](const testing::TestParamInfo<FramingCase>& info) {
        // Test names may hold only letters, digits and underscores, so every other character
        // becomes '_': "only NULs" gives only_NULs.
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(IPCFraming, SocketFolderIsTheFirstExistingWritableOne)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString missing = root.filePath("missing");
    const QString readOnly = root.filePath("readonly");
    const QString writable = root.filePath("writable");
    const QString home = root.filePath("home");
    QDir().mkpath(readOnly);
    QDir().mkpath(writable);
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner);
    const QString aFile = root.filePath("file");
    writeTextFile(aFile, "x");

    struct Case {
        QStringList folders;
        QString expected;
    };
    // A regular file or a missing folder is skipped in favour of a later candidate, and an empty
    // list gives an empty path.
    const std::vector<Case> cases{
        {{writable, missing, home}, writable + "/Zazo4711"},
        {{missing, writable, home}, writable + "/Zazo4711"},
        {{aFile, writable, home}, writable + "/Zazo4711"},
        {{missing, missing, home}, home + "/Zazo4711"}, // the last folder is taken without a test
        {{}, QString()},
    };
    // If the read-only folder still reports writable, as for a superuser, the read-only case is
    // skipped, because it would select that folder.
    const bool runsAsRoot = QFileInfo(readOnly).isWritable();
    for (const Case& c : cases)
        EXPECT_EQ(ipc::socketPathIn(c.folders, "Zazo4711"), c.expected) << c.folders.join(",").toStdString();
    if (!runsAsRoot) {
        EXPECT_EQ(ipc::socketPathIn({readOnly, writable, home}, "Zazo4711"), writable + "/Zazo4711");
    }
    // Gives the folder back its write bit before the temporary root is removed.
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(IPCFraming, DefaultFoldersStartWithTmpAndEndWithHome)
{
    const QStringList folders = ipc::defaultSocketFolders();
    // The order matters: the fixed system folders come first, then Qt's temp path, with home last
    // as the fallback.
    ASSERT_EQ(folders.size(), 4);
    EXPECT_EQ(folders[0], "/tmp");
    EXPECT_EQ(folders[1], "/var/tmp");
    EXPECT_EQ(folders[2], QDir::tempPath());
    EXPECT_EQ(folders[3], QDir::homePath());
}
