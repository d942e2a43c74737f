#include "framework/cache/SettingsFolder.h"
#include "framework/state/Keys.h"
#include "framework/ui/Platform.h"
#include "framework/ui/PresetsMenu.h"
#include "plugin/processor/QuorlinthAudioProcessor.h"
#include "support/HostBlock.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#if !JUCE_WINDOWS
#include <sys/stat.h>
#endif

// Saved states, preset files and the settings file that once crashed, hung, or loaded into a
// state the plug-in then wrote in a form it refused: each is now refused quickly with nothing
// changed, or loaded and written back in a form that reloads to itself byte for byte.
using vnt::ui::Platform;
using vnt::ui::PresetsMenu;

namespace
{
juce::MemoryBlock hostBlock(const std::string& text)
{
    return test::hostBlock(text.data(), text.size());
}

std::string textOf(const juce::MemoryBlock& block)
{
    return std::string(static_cast<const char*>(block.getData()) + 8, block.getSize() - 9);
}

/** A real state with `insert` placed just before the end of its "Properties" element's start tag. */
std::string intoProperties(const std::string& realState, const std::string& insert, bool asContent = false)
{
    auto text = realState;
    const auto at = text.find("<Properties");
    const auto end = text.find("/>", at);
    if (asContent)
        return text.replace(end, 2, ">" + insert + "</Properties>");
    return text.insert(end, " " + insert);
}

std::string repeated(const std::string& piece, size_t count)
{
    std::string text;
    text.reserve(piece.size() * count);
    for (size_t i = 0; i < count; ++i)
        text += piece;
    return text;
}

double millisecondsFor(const std::function<void()>& call)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    call();
    return juce::Time::getMillisecondCounterHiRes() - start;
}

// Sanitizer builds run several times slower; the bound is there to catch a hang, not to time.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double refusalBoundMs = 10000.0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr double refusalBoundMs = 10000.0;
#else
constexpr double refusalBoundMs = 1000.0;
#endif
#else
constexpr double refusalBoundMs = 1000.0;
#endif

struct OutsideStateTest : ::testing::Test
{
    OutsideStateTest()
        : root(test::makeTemporaryFolder("quorlinth-outside")), factory(root.getChildFile("factory")),
          user(root.getChildFile("user")), previousFactory(Platform::getPresetFolder(false)),
          previousUser(Platform::getPresetFolder(true))
    {
        Platform::setPresetFolders(factory, user);
        factory.createDirectory();
        user.createDirectory();
    }

    ~OutsideStateTest() override
    {
        menu.reset();
        Platform::setPresetFolders(previousFactory, previousUser);
        root.deleteRecursively();
    }

    juce::MemoryBlock saved()
    {
        juce::MemoryBlock block;
        processor.getStateInformation(block);
        return block;
    }

    bool applyHost(const juce::MemoryBlock& block)
    {
        return processor.applyStateBlock(block.getData(), static_cast<int>(block.getSize()));
    }

    juce::File root, factory, user, previousFactory, previousUser;
    QuorlinthAudioProcessor processor;
    std::unique_ptr<PresetsMenu> menu{std::make_unique<PresetsMenu>(&processor)};
};

enum class Path
{
    hostState,
    presetFile
};

enum class Outcome
{
    refused,
    reloadsToItself
};

struct Case
{
    const char* what;
    Path path;
    std::function<std::string(const std::string& realState)> text;
    Outcome outcome;
    /** The preset file's name, for faults in the name itself. */
    std::string fileName = "x.preset";
};

std::vector<Case> reportedCases()
{
    const auto binary = [](const char* value)
    {
        return [value](const std::string& real)
        { return intoProperties(real, std::string("base64:x=\"") + value + "\""); };
    };
    const auto instructionThenText = [](const std::string& real) { return intoProperties(real, "<?note?>x", true); };
    // 2.5 million "é" in a value: 5 MB read, about 15 MB written back.
    const auto growing = [](const std::string& real)
    { return intoProperties(real, "grows=\"" + repeated("\xc3\xa9", 2500000) + "\""); };
    const auto surrogateValue = [](const std::string& real) { return intoProperties(real, "text=\"\xed\xa0\x80\""); };
    // 256 attributes and no "dirty": applying it would add the 257th.
    const auto fullProperties = [](const std::string& real)
    {
        std::string attributes;
        for (int i = 0; i < 256; ++i)
            attributes += " a" + std::to_string(i) + "=\"0\"";
        auto text = real;
        const auto at = text.find("<Properties");
        return text.replace(at, text.find("/>", at) - at, "<Properties" + attributes);
    };
    const auto parameterValue = [](const char* value)
    {
        return [value](const std::string& real)
        {
            auto text = real;
            const std::string key = "id=\"p1Threshold12q\" value=\"";
            const auto at = text.find(key) + key.size();
            return text.replace(at, text.find('"', at) - at, value);
        };
    };

    std::vector<Case> cases;
    for (const auto path : {Path::hostState, Path::presetFile})
    {
        cases.push_back({"a binary attribute", path, binary("-1.A"), Outcome::refused});
        cases.push_back({"a binary attribute claiming 400 MB", path, binary("400000000.A"), Outcome::refused});
        cases.push_back({"a binary attribute claiming 7 MB", path, binary("7000000."), Outcome::refused});
        cases.push_back({"an instruction followed by text", path, instructionThenText, Outcome::refused});
        cases.push_back({"text that grows when written", path, growing, Outcome::refused});
        cases.push_back({"a surrogate's bytes in a value", path, surrogateValue, Outcome::refused});
        cases.push_back({"256 attributes without \"dirty\"", path, fullProperties, Outcome::refused});
        cases.push_back({"a lone continuation byte in a number", path, parameterValue("2.\x94"), Outcome::refused});
        cases.push_back({"a number in a form of its own", path, parameterValue("2."), Outcome::reloadsToItself});
        cases.push_back({"a value holding every kind of character", path,
                         [](const std::string& real)
                         { return intoProperties(real, "text=\"\t&#1;\xc3\xa9&amp;&#1114111;'\""); },
                         Outcome::reloadsToItself});
    }
    cases.push_back({"a tiny state of an instruction and text", Path::hostState,
                     [](const std::string&) { return std::string("<State><?x?>a</State>"); }, Outcome::refused});
#if !JUCE_WINDOWS
    // File names whose bytes are no valid UTF-8 would be written as references no reader takes.
    cases.push_back({"a surrogate's bytes in the file name", Path::presetFile,
                     [](const std::string& real) { return real; }, Outcome::refused, "\xed\xa0\x80.preset"});
    cases.push_back({"bytes beyond U+10FFFF in the file name", Path::presetFile,
                     [](const std::string& real) { return real; }, Outcome::refused, "\xf4\x90\x80\x80.preset"});
#endif
    return cases;
}
} // namespace

TEST_F(OutsideStateTest, ReportedFaultsAreRefusedOrReloadToThemselves)
{
    // A preset loaded and then edited: what a refused load must leave as it was.
    const auto good = user.getChildFile("good.preset");
    ASSERT_TRUE(processor.getState().createXml()->writeTo(good));
    ASSERT_TRUE(menu->loadPreset(good));
    processor.properties.setProperty(vnt::keys::sel_pro, 3, nullptr);
    const auto realState = textOf(saved());

    for (const auto& c : reportedCases())
    {
        SCOPED_TRACE(c.what);
        const auto before = saved();
        const auto label = menu->nameLabel.getText();
        const auto text = c.text(realState);

        bool applied = false;
        double ms = 0.0;
        juce::File file;
        if (c.path == Path::hostState)
        {
            const auto block = hostBlock(text);
            ms = millisecondsFor([&] { applied = applyHost(block); });
        }
        else
        {
            // Preset files live in the factory folder: their names come from whoever put them there.
            file = factory.getChildFile(juce::String::fromUTF8(c.fileName.data(), static_cast<int>(c.fileName.size())));
            ASSERT_TRUE(file.replaceWithData(text.data(), text.size()));
            ms = millisecondsFor([&] { applied = menu->loadPreset(file); });
        }
        EXPECT_LT(ms, refusalBoundMs);

        if (c.outcome == Outcome::refused)
        {
            EXPECT_FALSE(applied);
            EXPECT_EQ(saved(), before);
            EXPECT_EQ(menu->nameLabel.getText(), label);
            if (file != juce::File())
            {
                EXPECT_TRUE(file.existsAsFile());
                EXPECT_EQ(file.getSize(), static_cast<juce::int64>(text.size()));
            }
        }
        else
        {
            ASSERT_TRUE(applied);
            // From the first round on, what is written reads back to itself.
            const auto first = saved();
            ASSERT_TRUE(applyHost(first));
            EXPECT_EQ(saved(), first);
            // And the preset written now loads and writes the same state.
            const auto again = user.getChildFile("again.preset");
            ASSERT_TRUE(processor.getState().createXml()->writeTo(again));
            ASSERT_TRUE(menu->loadPreset(again));
            const auto viaPreset = saved();
            ASSERT_TRUE(applyHost(viaPreset));
            EXPECT_EQ(saved(), viaPreset);
            // Back to the starting point for the next case.
            ASSERT_TRUE(applyHost(before));
        }
        if (file != juce::File())
            file.deleteFile();
    }
}

#if !JUCE_WINDOWS
TEST_F(OutsideStateTest, SettingsFilesThatHeldUpConstructionAreRefusedQuickly)
{
    const auto settingsFile = vnt::cache::getSettingsFolder().getChildFile("Quorlinth.data");
    // The settings document with this many attributes, encoded as the file holds it.
    const auto withAttributes = [](int count)
    {
        juce::String document("<Settings");
        for (int i = 0; i < count; ++i)
            document << " a" << i << "=\"0\"";
        document << "/>";
        return juce::MemoryBlock(document.toRawUTF8(), document.getNumBytesAsUTF8()).toBase64Encoding();
    };
    struct SettingsCase
    {
        const char* what;
        std::function<bool()> make;
    };
    const SettingsCase cases[] = {
        {"a FIFO", [&] { return mkfifo(settingsFile.getFullPathName().toRawUTF8(), 0600) == 0; }},
        {"a link to /dev/zero", [&] { return juce::File("/dev/zero").createSymbolicLink(settingsFile, true); }},
        {"a link to /dev/urandom", [&] { return juce::File("/dev/urandom").createSymbolicLink(settingsFile, true); }},
        {"60,000 attributes", [&] { return settingsFile.replaceWithText(withAttributes(60000)); }},
        // 256 and no "blur", which the editor would add.
        {"256 attributes without \"blur\"", [&] { return settingsFile.replaceWithText(withAttributes(256)); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        settingsFile.deleteFile();
        ASSERT_TRUE(c.make());
        std::unique_ptr<QuorlinthAudioProcessor> instance;
        EXPECT_LT(millisecondsFor([&] { instance = std::make_unique<QuorlinthAudioProcessor>(); }), refusalBoundMs);
        EXPECT_EQ(instance->settings.size(), 0);
        // As for any unreadable file: the instance's values replace it when it goes.
        instance->settings.set("blur", 0.35);
        instance.reset();
        QuorlinthAudioProcessor next;
        EXPECT_EQ(next.settings.getWithDefault("blur", {}).toString(), "0.35");
    }
    settingsFile.deleteFile();
}
#endif
