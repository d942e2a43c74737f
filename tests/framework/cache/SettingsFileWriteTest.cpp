#include "framework/cache/ValueFile.h"
#include "framework/state/WholeFile.h"
#include "support/FileSizeLimit.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#if !JUCE_WINDOWS
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

// A settings file is replaced only by a whole new one. A disk that fills up part-way through the
// write is played by the process's file size limit: the system then takes as many bytes as fit and
// reports the short count, as a full disk does.
namespace
{
using test::FileSizeLimit;

struct SettingsFileWriteTest : ::testing::Test
{
    juce::File folder{test::makeTemporaryFolder("quorlinth-settings-write")};
    juce::File file{folder.getChildFile("Quorlinth.data")};
    ~SettingsFileWriteTest() override { folder.deleteRecursively(); }
};

/** Values whose file is about 12,100 bytes: more than the 8 KiB left, less than JUCE's 16 KiB
    stream buffer, so that JUCE's own writing reports success for what was cut. */
void fillForTwelveKilobytes(vnt::cache::ValueFile& settings)
{
    settings.set("blur", 0.25);
    settings.set("pad", juce::String::repeatedString("x", 8900));
}
} // namespace

TEST_F(SettingsFileWriteTest, AWriteThatFallsShortKeepsTheOldFileAndIsReported)
{
    juce::int64 fullSize = 0;
    {
        vnt::cache::ValueFile settings(file);
        fillForTwelveKilobytes(settings);
        ASSERT_TRUE(settings.saveNow());
        fullSize = file.getSize();
    }
    ASSERT_GT(fullSize, 8192);
    ASSERT_LT(fullSize, 16384);
    const auto good = file.loadFileAsString();

    struct Case
    {
        const char* what;
        juce::int64 room; // bytes a file may hold while writing
        bool saved;
    };
    const Case cases[] = {
        {"8 KiB free on the disk", 8192, false}, {"nothing free", 0, false}, {"one byte short", fullSize - 1, false},
        {"exactly enough", fullSize, true},      {"plenty", 1 << 20, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        file.replaceWithText(good);
        vnt::cache::ValueFile settings(file);
        ASSERT_TRUE(settings.load());
        settings.set("blur", 0.75);
        bool saved = false;
        {
            const FileSizeLimit limit(static_cast<rlim_t>(c.room));
            saved = settings.saveNow();
        }
        EXPECT_EQ(saved, c.saved);

        vnt::cache::ValueFile reread(file);
        ASSERT_TRUE(reread.load()) << "the file no longer reads";
        EXPECT_EQ(reread["blur"].toString(), c.saved ? "0.75" : "0.25");
        EXPECT_EQ(reread["pad"].toString().length(), 8900);
        // No temporary is left beside it.
        EXPECT_EQ(
            folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
        EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1);
    }
}

// A device or a folder in the target's place stays; anything else is replaced by the file.
TEST_F(SettingsFileWriteTest, WholeFileLeavesDevicesAndFoldersAlone)
{
    const auto device = folder.getChildFile("null");
    if (mknod(device.getFullPathName().toRawUTF8(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "no device node can be made here";
    const auto fifo = folder.getChildFile("fifo");
    ASSERT_EQ(mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto link = folder.getChildFile("link");
    ASSERT_TRUE(juce::File("/dev/zero").createSymbolicLink(link, true));
    const auto sub = folder.getChildFile("sub");
    ASSERT_TRUE(sub.createDirectory());
    struct Case
    {
        juce::File target;
        bool written;
    };
    const Case cases[] = {
        {device, false}, {sub, false}, {fifo, true}, {link, true}, {folder.getChildFile("new"), true}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(vnt::WholeFile::write(c.target, "x", 1), c.written) << c.target.getFileName();
        struct stat info
        {
        };
        ASSERT_EQ(::lstat(c.target.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ(S_ISREG(info.st_mode), c.written) << c.target.getFileName();
    }
}

TEST_F(SettingsFileWriteTest, WholeFileWritesAllOrNothing)
{
    const juce::String old = "old content";
    const auto bytes = juce::String::repeatedString("n", 12100);
    struct Case
    {
        const char* what;
        juce::int64 room;
        bool written;
    };
    const Case cases[] = {{"8 KiB free", 8192, false}, {"nothing free", 0, false}, {"enough", 1 << 20, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        file.replaceWithText(old);
        bool written = false;
        {
            const FileSizeLimit limit(static_cast<rlim_t>(c.room));
            written = vnt::WholeFile::write(file, bytes.toRawUTF8(), bytes.getNumBytesAsUTF8());
        }
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(file.loadFileAsString(), c.written ? bytes : old);
        EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1);
    }
}

// The same on a real disk that fills up: a 64 KiB memory file system, mounted where the system lets
// this user mount one.
TEST_F(SettingsFileWriteTest, AFullDiskKeepsTheOldFile)
{
    const auto disk = folder.getChildFile("disk");
    ASSERT_TRUE(disk.createDirectory());
    if (::mount("tmpfs", disk.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no file system can be mounted here";
    struct Unmount
    {
        juce::File at;
        ~Unmount() { ::umount(at.getFullPathName().toRawUTF8()); }
    } unmount{disk};
    const auto target = disk.getChildFile("Quorlinth.data");
    struct Case
    {
        const char* what;
        size_t free; // bytes left on the disk after the good file
        bool saved;
    };
    const Case cases[] = {{"8 KiB free", 8192, false}, {"32 KiB free", 32768, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (const auto& f : disk.findChildFiles(juce::File::findFiles, false, "*"))
            f.deleteFile();
        {
            vnt::cache::ValueFile settings(target);
            fillForTwelveKilobytes(settings);
            ASSERT_TRUE(settings.saveNow());
        }
        const auto good = target.loadFileAsString();
        // Fills the disk up to what the case leaves free, a page at a time as the disk counts.
        juce::FileOutputStream fill(disk.getChildFile("fill"));
        const juce::HeapBlock<char> page(4096, true);
        for (;;)
        {
            struct statvfs info
            {
            };
            if (statvfs(disk.getFullPathName().toRawUTF8(), &info) != 0 ||
                static_cast<size_t>(info.f_bavail) * info.f_bsize <= c.free)
                break;
            if (!fill.write(page, 4096))
                break;
            fill.flush();
        }

        vnt::cache::ValueFile settings(target);
        ASSERT_TRUE(settings.load());
        settings.set("blur", 0.75);
        EXPECT_EQ(settings.saveNow(), c.saved);
        vnt::cache::ValueFile reread(target);
        ASSERT_TRUE(reread.load()) << "the file no longer reads";
        EXPECT_EQ(reread["blur"].toString(), c.saved ? "0.75" : "0.25");
        if (!c.saved)
        {
            EXPECT_EQ(target.loadFileAsString(), good);
        }
    }
}
#endif
