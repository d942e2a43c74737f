#include "framework/cache/ValueFile.h"
#include "framework/state/XmlWrittenSize.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace
{
// One plug-in instance's use of the settings: loaded when built, written when destroyed.
struct Instance
{
    Instance() { loaded = settings.load(); }
    ~Instance() { settings.saveNow(); }

    vnt::cache::ValueFile settings{"data"};
    bool loaded = false;
};

juce::String encodeBytes(const std::string& bytes)
{
    return juce::MemoryBlock(bytes.data(), bytes.size()).toBase64Encoding();
}

juce::String encode(const juce::String& document)
{
    return encodeBytes(document.toStdString());
}

juce::String decode(const juce::File& file)
{
    juce::MemoryBlock decoded;
    if (!decoded.fromBase64Encoding(file.loadFileAsString()))
        return "<not encoded>";
    return decoded.toString();
}

// Every test gets the user folders of a HOME of its own, so that each starts without a settings file.
// On Windows the settings folder is the shell's, which no variable moves; the test run's whole user
// profile is a throwaway one there (the test main refuses to run otherwise), and each test starts by
// removing the maker's folder from it.
class ValueFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const auto& name : test::userFolderVariables())
            previous.set(name, juce::SystemStats::getEnvironmentVariable(name, {}));
        home = test::makeTemporaryFolder("quorlinth-settings-home");
        test::redirectUserFolders(home);
        ASSERT_TRUE(test::userSettingsAreDisposable(home)) << test::refusalToTouchUserSettings();
        folder().deleteRecursively();
    }

    void TearDown() override
    {
        chmod(folder().getFullPathName().toRawUTF8(), 0755);
        if (test::userSettingsAreDisposable(home))
            folder().deleteRecursively();
        home.deleteRecursively();
        for (const auto& name : test::userFolderVariables())
            test::setEnvironmentVariable(name.toRawUTF8(), previous[name].toString());
    }

    juce::File folder() const
    {
#if JUCE_WINDOWS
        return test::userApplicationData().getChildFile("Vantorel/Quorlinth");
#else
        return home.getChildFile(".config/Vantorel/Quorlinth");
#endif
    }
    juce::File settingsFile() const
    {
        return folder().getChildFile("Quorlinth.data");
    }

    juce::NamedValueSet previous;
    juce::File home;
};

const juce::String emptyDocument = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Settings/>\r\n";
} // namespace

TEST_F(ValueFileTest, LivesInTheMakersFolderUnderTheUsersConfiguration)
{
    const vnt::cache::ValueFile settings("data");
    EXPECT_EQ(settings.getFile(), settingsFile());
    EXPECT_TRUE(folder().isDirectory());
}

TEST_F(ValueFileTest, WithoutAFileAnInstanceStartsEmptyAndWritesAnEmptyElement)
{
    {
        Instance instance;
        EXPECT_FALSE(instance.loaded);
        EXPECT_EQ(instance.settings.size(), 0);
        EXPECT_TRUE(settingsFile().existsAsFile());
    }
    EXPECT_EQ(decode(settingsFile()), emptyDocument);
    // Nothing but the encoded text: no temporary file is left beside it.
    EXPECT_EQ(folder().getNumberOfChildFiles(juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
              1);
    EXPECT_EQ(folder().getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1);
}

TEST_F(ValueFileTest, ValuesSurviveTheInstanceAndComeBackAsText)
{
    const juce::String text = juce::CharPointer_UTF8("Gr\xc3\xbc\xc3\x9f"
                                                     "e \xe2\x9c\x93 \xe6\x97\xa5\xe6\x9c\xac &<\"'>");
    {
        Instance instance;
        instance.settings.set("blur", 0.35);
        instance.settings.set("name", text);
    }
    EXPECT_TRUE(decode(settingsFile()).contains("blur=\"0.35\""));

    Instance later;
    EXPECT_TRUE(later.loaded);
    const auto blur = later.settings.getWithDefault("blur", {});
    EXPECT_TRUE(blur.isString());
    EXPECT_EQ(blur.toString(), "0.35");
    EXPECT_EQ(later.settings.getWithDefault("name", {}).toString(), text);
}

TEST_F(ValueFileTest, TheInstanceDestroyedLastDecides)
{
    for (const bool firstGoesLast : {false, true})
    {
        SCOPED_TRACE(firstGoesLast);
        auto first = std::make_unique<Instance>();
        auto second = std::make_unique<Instance>();
        first->settings.set("blur", 0.25);
        second->settings.set("blur", 0.5);

        const juce::String expected = firstGoesLast ? "0.25" : "0.5";
        if (firstGoesLast)
            second.reset();
        first.reset();
        second.reset();

        Instance check;
        EXPECT_EQ(check.settings.getWithDefault("blur", {}).toString(), expected);
    }
}

TEST_F(ValueFileTest, MalformedFilesAreRefusedAndLeaveTheValuesEmpty)
{
    const auto valid = encode("<Settings blur=\"0.5\"/>");
    const auto body = valid.fromFirstOccurrenceOf(".", false, false);

    const juce::String contents[] = {
        "",
        "garbage",
        "<?xml version=\"1.0\"?><Settings blur=\"0.5\"/>",
        ".",
        "12",
        "-5." + body,
        "+22." + body,
        "99999999999999999999." + body,
        "2147483647." + body,
        "4294967295." + body,
        "1048577." + body,
        "5." + body,
        "40." + body,
        valid.dropLastCharacters(1) + "!",
        valid + "AAAA",
        encode("not xml at all"),
        encode("<Settings blur=\"0.5\""),
        // Entities declared in a DTD; the second makes JUCE's expansion call itself without end.
        encode("<!DOCTYPE Settings [<!ENTITY a \"0.5\">]><Settings blur=\"&a;\"/>"),
        encode("<!DOCTYPE Settings [<!ENTITY a \"&xa;\">]><Settings blur=\"&a;\"/>"),
        encodeBytes("<Settings blur=\"\xff\"/>"),
    };

    for (const auto& content : contents)
    {
        SCOPED_TRACE(content.substring(0, 60).toStdString());
        ASSERT_TRUE(folder().createDirectory());
        ASSERT_TRUE(settingsFile().replaceWithText(content, false, false, nullptr));

        Instance instance;
        EXPECT_FALSE(instance.loaded);
        EXPECT_EQ(instance.settings.size(), 0);
    }
}

TEST_F(ValueFileTest, BytesBeyondAsciiAreRefusedUnread)
{
    // Lead bytes without their continuation bytes, the last at the file's end: a string made of
    // them would be read past its end.
    const std::string bytes = "46.\xe0\xe0\xe0"
                              "77C\x01<\xbd\x87\x92(\x8d\xdf\x9a\x96"
                              "dsHo\x83\xe0";
    ASSERT_TRUE(folder().createDirectory());
    ASSERT_TRUE(settingsFile().replaceWithData(bytes.data(), bytes.size()));

    Instance instance;
    EXPECT_FALSE(instance.loaded);
    EXPECT_EQ(instance.settings.size(), 0);
}

TEST_F(ValueFileTest, ValuesNamedAsBinaryAreRefused)
{
    // JUCE's own reading would trust the length prefix; the settings never hold such values.
    ASSERT_TRUE(folder().createDirectory());
    settingsFile().replaceWithText(encode("<Settings base64:x=\"-1.AAAA\" base64:y=\"3.AAAA\" blur=\"0.25\"/>"));

    Instance instance;
    EXPECT_FALSE(instance.loaded);
    EXPECT_EQ(instance.settings.size(), 0);
}

TEST_F(ValueFileTest, TheOuterElementGivesTheValuesWhateverItsName)
{
    ASSERT_TRUE(folder().createDirectory());
    settingsFile().replaceWithText(encode("<Other blur=\"0.5\"><a x=\"1\"/><b/></Other>"));

    Instance instance;
    EXPECT_TRUE(instance.loaded);
    EXPECT_EQ(instance.settings.size(), 1);
    EXPECT_EQ(instance.settings.getWithDefault("blur", {}).toString(), "0.5");
}

TEST_F(ValueFileTest, DeeplyNestedDocumentsAreRefused)
{
    const auto deep = juce::String::repeatedString("<a>", 200000) + juce::String::repeatedString("</a>", 200000);
    ASSERT_TRUE(folder().createDirectory());
    settingsFile().replaceWithText(encode("<Settings blur=\"0.5\">" + deep + "</Settings>"));

    Instance instance;
    EXPECT_FALSE(instance.loaded);
    EXPECT_EQ(instance.settings.size(), 0);
}

TEST_F(ValueFileTest, FilesLargerThanOneMebibyteAreNotRead)
{
    const auto padding = juce::String::repeatedString(" ", 800 * 1024);
    const auto large = encode("<Settings blur=\"0.5\"" + padding + "/>");
    ASSERT_GT(large.length(), 1 << 20);
    ASSERT_TRUE(folder().createDirectory());
    settingsFile().replaceWithText(large);

    Instance instance;
    EXPECT_FALSE(instance.loaded);
    EXPECT_EQ(instance.settings.size(), 0);
}

TEST_F(ValueFileTest, AFolderThatCannotBeWrittenKeepsTheOldFileAndReportsIt)
{
    {
        Instance instance;
        instance.settings.set("blur", 0.25);
    }
    const auto before = settingsFile().loadFileAsString();
    ASSERT_EQ(chmod(folder().getFullPathName().toRawUTF8(), 0555), 0);

    // Privileged users write through the permission bits; then there is nothing to test here.
    const auto probe = folder().getChildFile("probe");
    if (probe.create().wasOk())
    {
        probe.deleteFile();
        GTEST_SKIP() << "the folder stays writable for this user";
    }

    vnt::cache::ValueFile settings("data");
    ASSERT_TRUE(settings.load());
    settings.set("blur", 0.5);
    EXPECT_FALSE(settings.saveNow());
    EXPECT_EQ(settingsFile().loadFileAsString(), before);
}

TEST_F(ValueFileTest, ATargetThatCannotBeReplacedIsReportedAndLeftAlone)
{
    // A directory in the file's place cannot be replaced, whatever the user's rights.
    ASSERT_TRUE(settingsFile().getChildFile("keep").create().wasOk());

    vnt::cache::ValueFile settings("data");
    EXPECT_FALSE(settings.load());
    settings.set("blur", 0.5);
    EXPECT_FALSE(settings.saveNow());
    EXPECT_TRUE(settingsFile().getChildFile("keep").existsAsFile());
    EXPECT_EQ(folder().getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1);
}

TEST_F(ValueFileTest, TheWriterNeverStartsWithoutAnInterval)
{
    vnt::cache::ValueFile settings("data");
    EXPECT_EQ(settings.getInterval(), -1);
    settings.startWriter();
    EXPECT_TRUE(settings.isStarted());
    EXPECT_FALSE(settings.isThreadRunning());
}

// A file is read only when it could be written back readable with each of its owner's values at
// their longest: at the limit it is read, a byte over it is not, whatever the owner's value holds.
TEST_F(ValueFileTest, OwnValuesAreCountedAtTheirLongest)
{
    ASSERT_TRUE(folder().createDirectory());
    const vnt::OwnKeys::Key blur{"blur", 32};
    juce::ValueTree longest("Settings");
    longest.setProperty(blur.name, juce::String::repeatedString("0", 32), nullptr);
    longest.setProperty("pad", "", nullptr);
    const auto room = vnt::cache::ValueFile::maxDocumentBytes - vnt::XmlWrittenSize::ofDocument(longest);

    struct Case
    {
        const char* blurText; // nullptr: missing
        size_t over;
    };
    const Case cases[] = {{"0.5", 0}, {"0.5", 1}, {nullptr, 0}, {nullptr, 1}, {"00000000000000000000000000000000", 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.blurText != nullptr ? c.blurText : "missing") + " +" + juce::String(c.over));
        const auto pad = juce::String::repeatedString("0", static_cast<int>(room + c.over));
        const auto blurAttribute =
            c.blurText != nullptr ? " blur=\"" + juce::String(c.blurText) + "\"" : juce::String();
        settingsFile().replaceWithText(encode("<Settings" + blurAttribute + " pad=\"" + pad + "\"/>"));
        vnt::cache::ValueFile settings(settingsFile());
        settings.setOwnKeys({blur});
        EXPECT_EQ(settings.load(), c.over == 0);
    }
}
