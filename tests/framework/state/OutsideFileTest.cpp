/*
 * Checks vnt::OutsideFile against real files in a temporary folder. It checks which kinds of file
 * count as regular and that a read fills the block only for a regular file within the byte bound.
 * It also checks how temporary files for a target are named. Each test gets a fresh folder from
 * the fixture, and the fixture deletes it afterwards, so files made in one test never reach the
 * next.
 */
#include "framework/state/OutsideFile.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#if !JUCE_WINDOWS
#include <sys/stat.h>
#endif

using vnt::OutsideFile;

namespace
{
struct OutsideFileFixture : ::testing::Test
{
    // Runs after each test body and removes everything the test created under the folder.
    ~OutsideFileFixture() override { folder.deleteRecursively(); }

    juce::File folder = test::makeTemporaryFolder("quorlinth-outside-file");
};

juce::MemoryBlock bytesOf(const juce::String& text)
{
    return juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace

TEST_F(OutsideFileFixture, OnlyRegularFilesCount)
{
    const auto file = folder.getChildFile("a.preset");
    ASSERT_TRUE(file.replaceWithText("<State/>"));
    struct Case
    {
        const char* what;
        juce::File file;
        bool regular;
    };
    std::vector<Case> cases{
        {"a regular file", file, true},
        {"a folder", folder, false},
        {"a missing file", folder.getChildFile("missing.preset"), false},
        {"no file", juce::File(), false},
    };
#if !JUCE_WINDOWS
    const auto fifo = folder.getChildFile("fifo.preset");
    ASSERT_EQ(mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto linkToFile = folder.getChildFile("link.preset");
    const auto linkToDevice = folder.getChildFile("zero.preset");
    // A link is judged by what it points at: the link to the preset counts as regular, while the
    // link to /dev/zero does not.
    ASSERT_TRUE(file.createSymbolicLink(linkToFile, true));
    ASSERT_TRUE(juce::File("/dev/zero").createSymbolicLink(linkToDevice, true));
    cases.push_back({"a FIFO", fifo, false});
    cases.push_back({"a link to a regular file", linkToFile, true});
    cases.push_back({"a link to a device", linkToDevice, false});
    cases.push_back({"a device", juce::File("/dev/null"), false});
#endif
    for (const auto& c : cases)
    {
        EXPECT_EQ(OutsideFile::isRegularFile(c.file), c.regular) << c.what;
        // Starts non-empty, so a refused read is seen to leave the block empty rather than keep
        // the old bytes.
        juce::MemoryBlock bytes("leftover", 8);
        EXPECT_EQ(OutsideFile::read(c.file, 1024, bytes), c.regular) << c.what;
        // (JUCE compares two empty blocks by passing a null pointer to memcmp.)
        EXPECT_EQ(bytes.toString(), c.regular ? "<State/>" : "") << c.what;
    }
}

TEST_F(OutsideFileFixture, TheBoundHoldsOnTheBytesRead)
{
    const auto file = folder.getChildFile("a.preset");
    ASSERT_TRUE(file.replaceWithText("0123456789"));
    juce::MemoryBlock bytes;
    // The bound is inclusive: 10 admits the 10-byte file exactly, while 9 refuses it and empties
    // the block.
    EXPECT_TRUE(OutsideFile::read(file, 10, bytes));
    EXPECT_EQ(bytes, bytesOf("0123456789"));
    EXPECT_FALSE(OutsideFile::read(file, 9, bytes));
    EXPECT_EQ(bytes.getSize(), 0u);

    // An empty file is regular and within any bound, so reading it succeeds with zero bytes.
    ASSERT_TRUE(file.replaceWithText(""));
    EXPECT_TRUE(OutsideFile::read(file, 10, bytes));
    EXPECT_EQ(bytes.getSize(), 0u);

#if JUCE_LINUX
    // Files of the kernel report a size of 0 and hold more: read, and bounded, all the same.
    const juce::File status("/proc/self/status");
    ASSERT_EQ(status.getSize(), 0);
    EXPECT_TRUE(OutsideFile::read(status, 1 << 20, bytes));
    EXPECT_TRUE(bytes.toString().contains("Name:"));
    // Sixteen bytes is far less than the status text, so the bound is enforced on the bytes
    // actually read.
    EXPECT_FALSE(OutsideFile::read(status, 16, bytes));
#endif
}

TEST_F(OutsideFileFixture, TemporariesAreHiddenAndOfAnotherKind)
{
    const auto target = folder.getChildFile("My Bass.preset");
    ASSERT_TRUE(target.replaceWithText("old"));
    const auto first = OutsideFile::temporaryFor(target);
    EXPECT_EQ(first.getParentDirectory(), folder);
    EXPECT_TRUE(first.getFileName().startsWith("."));
    EXPECT_EQ(first.getFileExtension(), ".tmp");
    EXPECT_FALSE(first.exists());
    ASSERT_TRUE(first.replaceWithText("left over"));
    // With a file now at the first temporary's path, the next name must differ, so existing files
    // are stepped around.
    EXPECT_NE(OutsideFile::temporaryFor(target), first);
#if !JUCE_WINDOWS
    EXPECT_TRUE(first.isHidden());
#endif
}
