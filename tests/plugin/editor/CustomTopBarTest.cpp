/*
 * Tests the plug-in's top bar and its main menu: the texts and ticks it builds from the
 * processor's stored properties, what each menu action writes, and whether it marks the preset or
 * starts a fade. Helpers flatten a juce::PopupMenu into comparable rows and find items by text
 * prefix, also inside sub-menus. TopBarFixture points the preset folders at a fresh scratch
 * folder, builds a bar over its own processor and, on destruction, drops the bar, puts the
 * previous folders back and deletes the scratch folder. One test without the fixture runs real
 * audio, so choices of transform size and overlap must go through the fade and a new preparation.
 */
#include "EditorTestSupport.h"

#include "framework/state/Keys.h"
#include "framework/ui/Platform.h"
#include "plugin/editor/CustomTopBar.h"
#include "plugin/editor/EditorSettings.h"
#include "plugin/processor/StoredSettings.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using vnt::ui::Platform;

namespace
{
// One menu row reduced to its text and three flags, so whole menus can be compared with EXPECT_EQ.
struct Row
{
    juce::String text;
    bool enabled, ticked, subMenu;

    // All four fields take part, so a row that differs only in its tick or its sub-menu still
    // fails the comparison.
    bool operator==(const Row& other) const
    {
        return text == other.text && enabled == other.enabled && ticked == other.ticked && subMenu == other.subMenu;
    }
};

// Lets gtest print a Row readably when a vector comparison fails.
std::ostream& operator<<(std::ostream& os, const Row& r)
{
    return os << "{\"" << r.text << "\", " << r.enabled << ", " << r.ticked << ", " << r.subMenu << "}";
}

// Walks only the top level of the given menu. A sub-menu shows up as a single row with subMenu
// set, and its own items are not listed.
std::vector<Row> rowsOf(const juce::PopupMenu& menu)
{
    std::vector<Row> rows;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        // Separators get the text "--" but keep their flags as the menu holds them, so callers
        // that compare separators clear those flags first.
        rows.push_back({item.isSeparator ? "--" : item.text, item.isEnabled, item.isTicked, item.subMenu != nullptr});
    }
    return rows;
}

/** The item whose text starts with `prefix`, searched through the sub-menus too. */
juce::PopupMenu::Item& itemStartingWith(const juce::PopupMenu& menu, const juce::String& prefix)
{
    // Searches recursively and returns the first match in iteration order, so a prefix has to be
    // unique across the top level and every sub-menu.
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
        if (it.getItem().text.startsWith(prefix))
            return it.getItem();
    // On a miss the test records a failure and goes on, returning a shared static default item so
    // the caller still gets a valid reference.
    ADD_FAILURE() << "no item " << prefix;
    static juce::PopupMenu::Item none;
    return none;
}

const juce::PopupMenu& subMenu(const juce::PopupMenu& menu, const juce::String& prefix)
{
    // Returned when the item is missing or has no sub-menu, so rowsOf and tickedIn then give an
    // empty vector.
    static const juce::PopupMenu empty;
    auto& item = itemStartingWith(menu, prefix);
    return item.subMenu != nullptr ? *item.subMenu : empty;
}

/** Which rows of a menu are ticked. */
std::vector<juce::String> tickedIn(const juce::PopupMenu& menu)
{
    // Built on rowsOf, so only the top-level rows of the given menu are checked.
    std::vector<juce::String> ticked;
    for (const auto& r : rowsOf(menu))
        if (r.ticked)
            ticked.push_back(r.text);
    return ticked;
}

/** The preset folders in a scratch folder, and the bar of a processor. */
struct TopBarFixture : ::testing::Test
{
    // A Uuid in the folder name gives each fixture its own scratch root. The current preset
    // folders are read before they are redirected, so the destructor can restore them.
    TopBarFixture()
        : root(juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getChildFile("quorlinth-topbar-" + juce::Uuid().toString())),
          previousFactory(Platform::getPresetFolder(false)), previousUser(Platform::getPresetFolder(true))
    {
        Platform::setPresetFolders(root.getChildFile("factory"), root.getChildFile("user"));
        // The processor member is declared before the bar, so it already exists when the bar is
        // built over it here.
        bar = std::make_unique<CustomTopBar>(processor);
        bar->setSize(800, 40);
    }
    ~TopBarFixture() override
    {
        // The bar goes first, before the folders it may use are restored and deleted.
        bar.reset();
        Platform::setPresetFolders(previousFactory, previousUser);
        root.deleteRecursively();
    }

    // The preset name shown by the bar. Tests expect "Default" for an unchanged preset and a
    // trailing "*" once the preset is marked.
    juce::String presetLabel() const { return bar->presetsMenu.nameLabel.getText(); }
    // Sets the dirty attribute to false, so each case starts from the unmarked "Default" label.
    void clearMark() { processor.attributes.setProperty(vnt::keys::dirty, false, nullptr); }

    /** A preset of the processor's state with the given transform settings (void: left out). */
    juce::File writePreset(const juce::String& name, const juce::var& order, const juce::var& overlap)
    {
        // Both transform keys are removed before the new values are set, so a void argument leaves
        // the key absent instead of carrying the processor's current value into the file.
        auto state = processor.getState();
        auto props = state.getChildWithName(vnt::keys::Properties);
        props.removeProperty(vnt::keys::fftorder, nullptr);
        props.removeProperty(vnt::keys::overlaporder, nullptr);
        if (!order.isVoid())
            props.setProperty(vnt::keys::fftorder, order, nullptr);
        if (!overlap.isVoid())
            props.setProperty(vnt::keys::overlaporder, overlap, nullptr);
        const auto file = Platform::getPresetFolder(true).getChildFile(name + ".preset");
        EXPECT_TRUE(state.createXml()->writeTo(file));
        return file;
    }

    juce::File root, previousFactory, previousUser;
    QuorlinthAudioProcessor processor;
    std::unique_ptr<CustomTopBar> bar;
};

// Gives -1 for a missing key. A stored string such as "11" converts to 11 through juce::var.
int propertyInt(QuorlinthAudioProcessor& p, const juce::Identifier& id)
{
    return static_cast<int>(p.properties.getProperty(id, -1));
}
} // namespace

TEST_F(TopBarFixture, KeepsTheBarsNames)
{
    EXPECT_EQ(bar->getName(), "TopBar");
    EXPECT_EQ(bar->presetsMenu.getName(), "Presets");
}

// Each time is the sample count divided by the rate. At 48000 Hz a 2048-sample frame is 42.7 ms,
// and 8x overlap gives a 256-sample hop, which is 5.33 ms.
TEST_F(TopBarFixture, SettingsTextsAt48kHz)
{
    // Sets the rate without preparing the processor, which is enough for the menu texts.
    processor.setRateAndBufferSizeDetails(48000.0, 512);
    const auto menu = bar->buildMainMenu();
    const std::vector<Row> expected{
        {"v1.0.1", false, false, false},
        {"Website", true, false, false},
        {"Discord", true, false, false},
        {"--", false, false, false},
        {"FFT@ms", false, false, false},
        {"Frequency Resolution - 2048@42.7", true, false, true},
        {"Time Resolution - 8x@5.33", true, false, true},
        {"Lock FFT Settings", true, false, false},
        {"--", false, false, false},
        {"Audio", false, false, false},
        {"Limiter", true, true, false},
        {"--", false, false, false},
        {"UI", false, false, false},
        {"Spectrum Blur - Normal", true, false, true},
        {"--", false, false, false},
        {"Tips", true, false, true},
    };
    auto rows = rowsOf(menu);
    for (auto& r : rows)
        if (r.text == "--")
            r.enabled = r.ticked = false;
    EXPECT_EQ(rows, expected);

    // The first row of each sub-menu is a disabled header. Large values are shortened: 65536
    // samples is 1365 ms, shown as "1k3".
    const std::vector<Row> sizes{
        {"      @Latency ms", false, false, false}, {"256@5.33", true, false, false},
        {"512@10.7", true, false, false},           {"1024@21.3", true, false, false},
        {"2048@42.7", true, true, false},           {"4096@85.3", true, false, false},
        {"8192@170", true, false, false},           {"16384@341", true, false, false},
        {"32768@682", true, false, false},          {"65536@1k3", true, false, false},
        {"131072@2k7", true, false, false},
    };
    EXPECT_EQ(rowsOf(subMenu(menu, "Frequency Resolution")), sizes);

    // Each hop is 2048 divided by the overlap, for example 4x gives 512 samples (10.7 ms) and 256x
    // gives 8 samples (0.17 ms).
    const std::vector<Row> overlaps{
        {"   @Per Frame ms", false, false, false}, {"4x@10.7", true, false, false},   {"8x@5.33", true, true, false},
        {"16x@2.67", true, false, false},          {"32x@1.33", true, false, false},  {"64x@0.67", true, false, false},
        {"128x@0.33", true, false, false},         {"256x@0.17", true, false, false},
    };
    EXPECT_EQ(rowsOf(subMenu(menu, "Time Resolution")), overlaps);

    const std::vector<Row> blur{{"Bright", true, false, false},
                                {"Normal", true, true, false},
                                {"Dim", true, false, false},
                                {"Off", true, false, false}};
    EXPECT_EQ(rowsOf(subMenu(menu, "Spectrum Blur")), blur);

    const std::vector<Row> tips{{"Single-Click a node to edit!", false, false, false},
                                {"Double-Click to add/remove a node!", false, false, false},
                                {"Scroll on a node to adjust width! (Cmd/Ctrl for Q)", false, false, false},
                                {"Hold Shift to only drag one of the end nodes!", false, false, false},
                                {"Hold Cmd/Ctrl to drag all nodes at once!", false, false, false}};
    EXPECT_EQ(rowsOf(subMenu(menu, "Tips")), tips);
}

TEST_F(TopBarFixture, StoredTransformSettingsOutOfRangeStillOpenTheMenu)
{
    processor.setRateAndBufferSizeDetails(48000.0, 512);
    struct Case
    {
        juce::var order, overlap;
        const char* sizeTitle;
        const char* timeTitle;
        std::vector<juce::String> sizeTicks, overlapTicks;
    };
    // Titles show the order clamped to the listed sizes: "7" shows 128 and -3 shows 256, with hops
    // of 16 and 32 samples. Ticks follow the stored value, so order 40 shows 131072 yet ticks
    // nothing. Overlaps of 0 or below show the hop as the whole frame. With 4096x the time is 0.02
    // ms, one sample, where 2048/4096 would be half a sample. Text that isn't a plain integer
    // falls back to 2048 and 8x.
    const Case cases[] = {
        {"7", {}, "Frequency Resolution - 128@2.67", "Time Resolution - 8x@0.33", {}, {"8x@0.33"}},
        {40, {}, "Frequency Resolution - 131072@2k7", "Time Resolution - 8x@341", {}, {"8x@341"}},
        {-3, {}, "Frequency Resolution - 256@5.33", "Time Resolution - 8x@0.67", {}, {"8x@0.67"}},
        {11, 0, "Frequency Resolution - 2048@42.7", "Time Resolution - 0x@42.7", {"2048@42.7"}, {}},
        {11, -5, "Frequency Resolution - 2048@42.7", "Time Resolution - -5x@42.7", {"2048@42.7"}, {}},
        {11, 3, "Frequency Resolution - 2048@42.7", "Time Resolution - 3x@14.2", {"2048@42.7"}, {}},
        {11, 4096, "Frequency Resolution - 2048@42.7", "Time Resolution - 4096x@0.02", {"2048@42.7"}, {}},
        {"abc", "1e300", "Frequency Resolution - 2048@42.7", "Time Resolution - 8x@5.33", {"2048@42.7"}, {"8x@5.33"}},
        {"12.5", "0x10", "Frequency Resolution - 2048@42.7", "Time Resolution - 8x@5.33", {"2048@42.7"}, {"8x@5.33"}},
        {12.0, "16", "Frequency Resolution - 4096@85.3", "Time Resolution - 16x@5.33", {"4096@85.3"}, {"16x@5.33"}},
    };
    for (const auto& c : cases)
    {
        // A void var would be stored as a value, so a void overlap is removed next to leave the
        // key absent.
        processor.properties.setProperty(vnt::keys::fftorder, c.order, nullptr);
        processor.properties.setProperty(vnt::keys::overlaporder, c.overlap, nullptr);
        if (c.overlap.isVoid())
            processor.properties.removeProperty(vnt::keys::overlaporder, nullptr);
        const auto menu = bar->buildMainMenu();
        EXPECT_EQ(itemStartingWith(menu, "Frequency Resolution").text, c.sizeTitle) << c.order.toString();
        EXPECT_EQ(itemStartingWith(menu, "Time Resolution").text, c.timeTitle) << c.overlap.toString();
        EXPECT_EQ(tickedIn(subMenu(menu, "Frequency Resolution")), c.sizeTicks) << c.order.toString();
        EXPECT_EQ(tickedIn(subMenu(menu, "Time Resolution")), c.overlapTicks) << c.overlap.toString();
    }
}

TEST_F(TopBarFixture, BeforeTheFirstPreparationTheTimesShowADash)
{
    // No preparation has run, so the rate is 0 and every time is shown as "-".
    ASSERT_EQ(processor.getSampleRate(), 0.0);
    const auto menu = bar->buildMainMenu();
    EXPECT_EQ(itemStartingWith(menu, "Frequency Resolution").text, "Frequency Resolution - 2048@-");
    EXPECT_EQ(itemStartingWith(menu, "Time Resolution").text, "Time Resolution - 8x@-");
    // Index 1 skips the header row. Index 7 is the last overlap row, 256x.
    EXPECT_EQ(rowsOf(subMenu(menu, "Frequency Resolution"))[1].text, "256@-");
    EXPECT_EQ(rowsOf(subMenu(menu, "Time Resolution"))[7].text, "256x@-");

    // A choice still asks for the re-preparation, which the host's first blocks then carry out.
    itemStartingWith(subMenu(menu, "Frequency Resolution"), "4096").action();
    // Choosing 4096 stores order 12 (2^12 = 4096) and requests a fade-out even though nothing is
    // running.
    EXPECT_EQ(processor.fadeState.load(), vnt::AudioProcessor::fadeOut);
    EXPECT_EQ(propertyInt(processor, vnt::keys::fftorder), 12);
}

TEST_F(TopBarFixture, BlurLevelFollowsTheStoredAmount)
{
    struct Case
    {
        juce::var stored;
        const char* level;
    };
    // A missing key reads as Normal. From 0.4 up is Bright, from 0.3 up is Normal, above 0 is Dim,
    // and exactly 0 is Off. Out-of-range numbers such as 2 and -0.1 and any string land on Dim.
    const Case cases[] = {{{}, "Normal"},  {0, "Off"},       {0.0, "Off"},    {0.29, "Dim"},
                          {0.3, "Normal"}, {0.39, "Normal"}, {0.4, "Bright"}, {0.5, "Bright"},
                          {2, "Dim"},      {-0.1, "Dim"},    {"0.25", "Dim"}, {"abc", "Dim"}};
    for (const auto& c : cases)
    {
        if (c.stored.isVoid())
            processor.settings.remove(vnt::keys::blur);
        else
            processor.settings.set(vnt::keys::blur, c.stored);
        const auto menu = bar->buildMainMenu();
        EXPECT_EQ(itemStartingWith(menu, "Spectrum Blur").text, "Spectrum Blur - " + juce::String(c.level))
            << c.stored.toString();
        EXPECT_EQ(tickedIn(subMenu(menu, "Spectrum Blur")), std::vector<juce::String>{c.level}) << c.stored.toString();
    }

    struct Choice
    {
        const char* item;
        double stored;
    };
    // The Normal value is 0.35f widened to double, so it is compared exactly through a float.
    for (const auto& c :
         {Choice{"Bright", 0.5}, Choice{"Normal", 0.3499999940395355}, Choice{"Dim", 0.25}, Choice{"Off", 0.0}})
    {
        itemStartingWith(subMenu(bar->buildMainMenu(), "Spectrum Blur"), c.item).action();
        const auto* stored = processor.settings.getVarPointer(vnt::keys::blur);
        ASSERT_NE(stored, nullptr);
        // The choice must store a double, not an int or a string.
        EXPECT_TRUE(stored->isDouble()) << c.item;
        EXPECT_EQ(static_cast<double>(*stored), c.stored) << c.item;
    }
}

TEST_F(TopBarFixture, OnlySettingsThatTravelInPresetsMarkThePreset)
{
    struct Case
    {
        // Matched by itemStartingWith, so the prefix may name a row inside a sub-menu, such as
        // "Dim".
        const char* item; // a prefix, looked for through the sub-menus
        bool marks, fades;
        std::function<bool()> changed;
    };
    // Choosing the ticked "2048@" or "8x@" still fades but stores nothing and leaves the preset
    // unmarked. Lock and blur never mark the preset. The limiter and new transform values do.
    const Case cases[] = {
        {"Lock FFT Settings", false, false,
         [&] { return static_cast<bool>(processor.attributes.getProperty(vnt::keys::fftlock)); }},
        {"Limiter", true, false,
         [&] { return !static_cast<bool>(processor.properties.getProperty(vnt::keys::limiter)); }},
        {"Dim", false, false, [&] { return processor.settings.contains(vnt::keys::blur); }},
        {"2048@", false, true, [&] { return !processor.properties.hasProperty(vnt::keys::fftorder); }},
        {"8x@", false, true, [&] { return !processor.properties.hasProperty(vnt::keys::overlaporder); }},
        {"1024@", true, true, [&] { return propertyInt(processor, vnt::keys::fftorder) == 10; }},
        {"64x@", true, true, [&] { return propertyInt(processor, vnt::keys::overlaporder) == 64; }},
    };
    for (const auto& c : cases)
    {
        clearMark();
        // Reset each time, so every case's expected fade state comes from its own action alone.
        processor.fadeState = vnt::AudioProcessor::fadeNormal;
        ASSERT_EQ(presetLabel(), "Default") << c.item;
        itemStartingWith(bar->buildMainMenu(), c.item).action();
        EXPECT_TRUE(c.changed()) << c.item;
        EXPECT_EQ(presetLabel(), c.marks ? "Default*" : "Default") << c.item;
        EXPECT_EQ(processor.fadeState.load(), c.fades ? vnt::AudioProcessor::fadeOut : vnt::AudioProcessor::fadeNormal)
            << c.item;
    }

    // The switches write the negation of what they showed when the menu was built.
    const auto menu = bar->buildMainMenu();
    itemStartingWith(menu, "Lock FFT Settings").action();
    itemStartingWith(menu, "Lock FFT Settings").action();
    EXPECT_FALSE(static_cast<bool>(processor.attributes.getProperty(vnt::keys::fftlock)));
}

TEST_F(TopBarFixture, MenuActionsOutlivingTheBarDoNothing)
{
    const auto menu = bar->buildMainMenu();
    bar.reset();
    // Runs every action of a menu built before the bar was destroyed, except the Website and
    // Discord rows.
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
        if (it.getItem().action && !it.getItem().text.startsWith("Website") && it.getItem().text != "Discord")
            it.getItem().action();
    EXPECT_FALSE(processor.properties.hasProperty(vnt::keys::fftorder));
    EXPECT_FALSE(processor.properties.hasProperty(vnt::keys::limiter));
    EXPECT_FALSE(processor.attributes.hasProperty(vnt::keys::fftlock));
    EXPECT_FALSE(processor.settings.contains(vnt::keys::blur));
    EXPECT_EQ(processor.fadeState.load(), vnt::AudioProcessor::fadeNormal);
}

TEST_F(TopBarFixture, PresetLoadKeepsOrAdoptsTheTransformSettings)
{
    // As after a preparation with the defaults; nothing runs, so the fade state stays as it is set.
    processor.runningFftOrder = 11;
    processor.runningOverlap = 8;

    struct Case
    {
        bool lock;
        juce::var order, overlap;
        bool fades, marked;
        int orderAfter, overlapAfter; // -1: missing
    };
    // Locked, a preset with other transform values keeps the running 11 and 8 and is marked at
    // once. Unlocked, the preset's values are adopted as they are, even 40 and 0, and a fade is
    // started only when they differ from what runs. Missing keys stay missing either way.
    const Case cases[] = {
        {true, 13, 16, false, true, 11, 8},     {true, 11, 8, false, false, 11, 8},
        {true, {}, {}, false, false, -1, -1},   {true, "11", "8", false, false, 11, 8},
        {false, 13, 16, true, false, 13, 16},   {false, 11, 8, false, false, 11, 8},
        {false, 11, 16, true, false, 11, 16},   {false, {}, {}, false, false, -1, -1},
        {false, "40", "0", true, false, 40, 0}, {false, 11, 6, false, false, 11, 6}, // 6 runs as 8
        {true, "40", "0", false, true, 11, 8},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        // The counter gives each case its own preset file in the scratch user folder.
        const auto file = writePreset("p" + juce::String(n++), c.order, c.overlap);
        processor.attributes.setProperty(vnt::keys::fftlock, c.lock, nullptr);
        processor.fadeState = vnt::AudioProcessor::fadeNormal;
        const auto what = juce::String(c.lock ? "locked " : "") + c.order.toString() + "/" + c.overlap.toString();

        ASSERT_TRUE(bar->presetsMenu.loadPreset(file)) << what;
        EXPECT_EQ(processor.fadeState.load(), c.fades ? vnt::AudioProcessor::fadeOut : vnt::AudioProcessor::fadeNormal)
            << what;
        EXPECT_EQ(presetLabel(), file.getFileNameWithoutExtension() + (c.marked ? "*" : "")) << what;
        EXPECT_EQ(propertyInt(processor, vnt::keys::fftorder), c.orderAfter) << what;
        EXPECT_EQ(propertyInt(processor, vnt::keys::overlaporder), c.overlapAfter) << what;
    }
}

TEST(TopBarWithAudio, SizeAndOverlapChoicesReprepareThroughTheFade)
{
    QuorlinthAudioProcessor processor;
    processor.setRateAndBufferSizeDetails(48000.0, 512);
    processor.prepareToPlay(48000.0, 512);
    test::RunningAudio audio(processor, test::sine(1000.0, 0.25f));
    audio.waitForBlocks(4);
    CustomTopBar bar(processor);

    // Pumps the message loop for up to 5 s until the fade is back to normal and the running order
    // and overlap match. Then the reported latency must equal one frame, for example 2048 samples
    // for order 11.
    auto waitForPreparation = [&](int order, int overlap)
    {
        const auto end = juce::Time::getMillisecondCounter() + 5000;
        while ((processor.fadeState != vnt::AudioProcessor::fadeNormal || processor.runningFftOrder != order ||
                processor.runningOverlap != overlap) &&
               juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        audio.waitForBlocks(2); // the latency is reported by the next block
        EXPECT_EQ(processor.fadeState.load(), vnt::AudioProcessor::fadeNormal);
        EXPECT_EQ(processor.runningFftOrder.load(), order);
        EXPECT_EQ(processor.runningOverlap.load(), overlap);
        EXPECT_EQ(processor.getLatencySamples(), 1 << order);
    };
    waitForPreparation(11, 8);

    struct Step
    {
        const char* item;
        int order, overlap;
    };
    // Choosing the ticked value (the second 4096) fades all the same.
    for (const auto& s : {Step{"4096@", 12, 8}, Step{"4096@", 12, 8}, Step{"32x@", 12, 32}, Step{"256@", 8, 32}})
    {
        itemStartingWith(bar.buildMainMenu(), s.item).action();
        EXPECT_NE(processor.fadeState.load(), vnt::AudioProcessor::fadeNormal) << s.item;
        waitForPreparation(s.order, s.overlap);
    }

    // Locked, a preset with other transform settings leaves the engine as it runs.
    itemStartingWith(bar.buildMainMenu(), "Lock FFT Settings").action();
    // The preset is the current state with order 14 put in its Properties. The processor runs
    // order 8 at this point.
    auto state = processor.getState();
    state.getChildWithName(vnt::keys::Properties).setProperty(vnt::keys::fftorder, 14, nullptr);
    // The file goes in the temp folder because this test has no scratch preset folders, and it is
    // deleted at the end.
    const auto file = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("quorlinth-lock-" + juce::Uuid().toString() + ".preset");
    ASSERT_TRUE(state.createXml()->writeTo(file));
    ASSERT_TRUE(bar.presetsMenu.loadPreset(file));
    // Locked, the load starts no fade. After 200 ms of messages the engine still runs order 8 with
    // 256 samples of latency, and the stored order is rewritten to the running 8.
    EXPECT_EQ(processor.fadeState.load(), vnt::AudioProcessor::fadeNormal);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    EXPECT_EQ(processor.runningFftOrder.load(), 8);
    EXPECT_EQ(processor.getLatencySamples(), 256);
    EXPECT_EQ(propertyInt(processor, vnt::keys::fftorder), 8);
    file.deleteFile();
}

// The menu ticks a switch as the audio and the display read it: text the plug-in never writes is
// the switch's default.
TEST_F(TopBarFixture, SwitchesAreTickedAsTheyAreRead)
{
    struct Case
    {
        juce::var stored;
        bool limiter, lock;
    };
    // Only "1", true or 1 turn the lock on. Only "0", false or 0 turn the limiter off. Any other
    // value, including " 0", "-0", "" and 0.5, reads as the default: limiter on, lock off.
    const Case cases[] = {
        {{}, true, false},     {"1", true, true},    {"0", false, false},   {true, true, true},
        {false, false, false}, {1, true, true},      {0, false, false},     {"abc", true, false},
        {"0.5", true, false},  {"INF", true, false}, {"0x10", true, false}, {"+0.5", true, false},
        {" 0", true, false},   {"", true, false},    {0.5, true, false},    {"-0", true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stored.toString());
        processor.properties.setProperty(vnt::keys::limiter, c.stored, nullptr);
        processor.attributes.setProperty(vnt::keys::fftlock, c.stored, nullptr);
        const auto menu = bar->buildMainMenu();
        EXPECT_EQ(itemStartingWith(menu, "Limiter").isTicked, c.limiter);
        // The menu's tick and the reader functions used elsewhere must agree on each stored value.
        EXPECT_EQ(storedSettings::readLimiter(processor.properties), c.limiter);
        EXPECT_EQ(itemStartingWith(menu, "Lock FFT Settings").isTicked, c.lock);
        EXPECT_EQ(storedSettings::readFftLock(processor.attributes), c.lock);
    }
}

// A present "blur" is drawn at the level the menu ticks.
TEST_F(TopBarFixture, BlurIsDrawnAsTheMenuShowsIt)
{
    const juce::var values[] = {0, 0.25, "0.35", 0.5, "1", 2, -0.1, "abc", "0x1", "+0.5", "1e-1", "inf", ""};
    for (const auto& v : values)
    {
        processor.settings.set(vnt::keys::blur, v);
        // The level named for the raw stored value must match the one named for getBlurAmount's
        // reading of it.
        EXPECT_EQ(CustomTopBar::blurLevelName(v), CustomTopBar::blurLevelName(getBlurAmount(processor)))
            << v.toString();
    }
}
