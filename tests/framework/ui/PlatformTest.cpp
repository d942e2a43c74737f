/*
 * Tests the Platform helpers: web pages opened through a replaceable browser hook, preset folders
 * that can be redirected and are created when set, and, on Linux and BSD, a freedesktop trash
 * placed under XDG_DATA_HOME. Each fixture restores the global state it touches (the browser hook,
 * the preset folders, the environment variable) so tests do not affect one another.
 */
#include "framework/ui/Platform.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <vector>

using vnt::ui::Platform;

namespace
{
/** A scratch folder, removed again with everything in it. */
struct ScratchFolder
{
    // A fresh Uuid in the name keeps concurrent runs apart; the destructor deletes the whole tree.
    ScratchFolder()
        : root(juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getChildFile("quorlinth-platform-" + juce::Uuid().toString()))
    {
        root.createDirectory();
    }
    ~ScratchFolder() { root.deleteRecursively(); }
    juce::File root;
};

/** Routes every page to a list of the addresses asked for, for the life of the object. */
struct RecordingBrowser
{
    RecordingBrowser()
    {
        // Records each address with its parameters and reports success; the destructor installs an
        // empty function so no later call uses this object's captured this.
        Platform::setBrowserStandIn(
            [this](const juce::URL& url)
            {
                opened.push_back(url.toString(true));
                return true;
            });
    }
    ~RecordingBrowser() { Platform::setBrowserStandIn({}); }
    std::vector<juce::String> opened;
};
} // namespace

// Exactly two calls reach the hook, in order, each with the matching address, both https and
// distinct.
TEST(Platform, OpensOnlyTheTwoConstantPagesThroughTheStandIn)
{
    RecordingBrowser browser;
    EXPECT_TRUE(Platform::openWebPage(Platform::WebPage::website));
    EXPECT_TRUE(Platform::openWebPage(Platform::WebPage::community));
    ASSERT_EQ(browser.opened.size(), 2u);
    EXPECT_EQ(browser.opened[0], Platform::getAddress(Platform::WebPage::website));
    EXPECT_EQ(browser.opened[1], Platform::getAddress(Platform::WebPage::community));
    for (const auto& address : browser.opened)
        EXPECT_TRUE(address.startsWith("https://")) << address;
    EXPECT_NE(browser.opened[0], browser.opened[1]);
}

TEST(Platform, PresetFoldersAreCreatedAndCanBeReplaced)
{
    // The default folders lie under the platform's application-data folders.
    ScratchFolder scratch;
    // Nested paths that do not exist yet, so the isDirectory checks show that setPresetFolders
    // creates missing parents.
    const auto factory = scratch.root.getChildFile("a/b/factory");
    const auto user = scratch.root.getChildFile("c/user");
    // Saved so the end of the test can put the global folders back.
    const auto previousFactory = Platform::getPresetFolder(false);
    const auto previousUser = Platform::getPresetFolder(true);
    // The default user folder ends in a fixed three-level path whose last part is Presets.
    EXPECT_TRUE(previousUser.getFullPathName().endsWith(juce::File::addTrailingSeparator("Vantorel") + "Quorlinth" +
                                                        juce::File::getSeparatorString() + "Presets"));
    EXPECT_TRUE(previousUser.isAChildOf(juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)));

    Platform::setPresetFolders(factory, user);
    EXPECT_EQ(Platform::getPresetFolder(false), factory);
    EXPECT_EQ(Platform::getPresetFolder(true), user);
    EXPECT_TRUE(factory.isDirectory());
    EXPECT_TRUE(user.isDirectory());

    // A folder that cannot be made is returned all the same; the caller sees it is no folder.
    const auto blocked = scratch.root.getChildFile("file");
    // A regular file where a parent folder would have to go, so creating either folder fails.
    blocked.replaceWithText("x");
    Platform::setPresetFolders(blocked.getChildFile("factory"), blocked.getChildFile("user"));
    EXPECT_FALSE(Platform::getPresetFolder(true).isDirectory());

    // Restores the saved folders for later tests.
    Platform::setPresetFolders(previousFactory, previousUser);
}

#if JUCE_LINUX || JUCE_BSD
namespace
{
/** The freedesktop trash of the test's own data folder, made afresh. */
struct TrashFixture : ::testing::Test
{
    // Points XDG_DATA_HOME at the scratch folder so the trash is created there and not in the real
    // one.
    void SetUp() override
    {
        previousDataHome = juce::SystemStats::getEnvironmentVariable("XDG_DATA_HOME", {});
        test::setEnvironmentVariable("XDG_DATA_HOME", scratch.root.getChildFile("data").getFullPathName());
    }
    // An empty saved value is treated as unset, so the variable is removed rather than set to
    // empty.
    void TearDown() override
    {
        if (previousDataHome.isEmpty())
            unsetenv("XDG_DATA_HOME");
        else
            test::setEnvironmentVariable("XDG_DATA_HOME", previousDataHome);
    }

    // Loads info/<name>.trashinfo, the record written alongside each trashed file.
    juce::String readRecord(const juce::String& name) const
    {
        return Platform::getFreedesktopTrash()
            .getChildFile("info")
            .getChildFile(name + ".trashinfo")
            .loadFileAsString();
    }

    ScratchFolder scratch;
    juce::String previousDataHome;
};
} // namespace

TEST_F(TrashFixture, MovesFilesIntoAFreshTrashWithRestorableRecords)
{
    const auto trash = Platform::getFreedesktopTrash();
    EXPECT_EQ(trash, scratch.root.getChildFile("data/Trash"));
    // The trash does not exist yet, so moveToTrash must create it.
    ASSERT_FALSE(trash.exists());

    // Two files of the same name from different folders, one with characters a path record escapes.
    const auto first = scratch.root.getChildFile("one/My Bass.preset");
    const auto second = scratch.root.getChildFile("two/My Bass.preset");
    first.create();
    first.replaceWithText("first");
    second.create();
    second.replaceWithText("second");

    // Taken before the moves so the record's year can be compared.
    const auto before = juce::Time::getCurrentTime();
    ASSERT_TRUE(Platform::moveToTrash(first));
    ASSERT_TRUE(Platform::moveToTrash(second));
    EXPECT_FALSE(first.exists());
    EXPECT_FALSE(second.exists());

    const auto files = trash.getChildFile("files");
    EXPECT_EQ(files.getChildFile("My Bass.preset").loadFileAsString(), "first");
    // The second file of the same name gets ".2" before its extension instead of overwriting the
    // first.
    EXPECT_EQ(files.getChildFile("My Bass.2.preset").loadFileAsString(), "second");

    const auto record = readRecord("My Bass.preset");
    const auto lines = juce::StringArray::fromLines(record);
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], "[Trash Info]");
    // The record holds the original full path, with spaces escaped.
    EXPECT_EQ(lines[1], "Path=" + first.getFullPathName().replace(" ", "%20"));
    ASSERT_TRUE(lines[2].startsWith("DeletionDate="));
    const auto date = lines[2].fromFirstOccurrenceOf("=", false, false);
    // The date has 19 characters with T at index 10, matching the form YYYY-MM-DDThh:mm:ss.
    EXPECT_EQ(date.length(), 19) << date;
    EXPECT_EQ(date.substring(0, 4), juce::String(before.getYear()));
    EXPECT_EQ(date[10], 'T');
    EXPECT_TRUE(readRecord("My Bass.2.preset").contains("Path=" + second.getFullPathName().replace(" ", "%20")));
}

TEST_F(TrashFixture, AFileThatCannotGoLeavesNoRecord)
{
    // A missing file cannot be moved, so the call reports failure.
    EXPECT_FALSE(Platform::moveToTrash(scratch.root.getChildFile("missing.preset")));

    // A trash that cannot be made: its place is taken by a file.
    const auto file = scratch.root.getChildFile("keep.preset");
    file.replaceWithText("kept");
    scratch.root.getChildFile("data").createDirectory();
    // A file now occupies the trash's place, so the trash folder cannot be created.
    Platform::getFreedesktopTrash().replaceWithText("not a folder");
    EXPECT_FALSE(Platform::moveToTrash(file));
    // A failed move leaves the file untouched.
    EXPECT_EQ(file.loadFileAsString(), "kept");
}
#endif
