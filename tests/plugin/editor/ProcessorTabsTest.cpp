/*
 * Tests the editor's row of stage tabs: what each tab's menu lists and does, how adding, deleting,
 * resetting, copying and dragging change the chain, and how slot colours, selection and the accent
 * follow. The StageTabs fixture builds a processor, opens its editor, and arranges chain state the
 * way a host load would, through arrange or test::applySelections. Menu actions are run without
 * opening a menu, through walk, choose and findPicker, while hover and drag tests drive the real
 * pointer through PeerMouse and skip without a display. Results are read back from the engine's
 * chain order, its enabled count, the selected index and the stored colours.
 */
#include "ChainEdits.h"
#include "EditorTestSupport.h"

#include "framework/ui/ColourPicker.h"
#include "plugin/editor/EditorSettings.h"
#include "plugin/editor/ProcessorTab.h"
#include "support/OnScreen.h"
#include "support/PeerMouse.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace
{
using Stage = SpectralDynamicsProcessor;

// One popup menu item reduced to what the tests compare. operator== lets EXPECT_EQ compare whole
// vectors of entries, and operator<< lets gtest print the one that differs.
struct MenuEntry
{
    juce::String text; // "-" for a separator, "custom" for a custom component
    bool enabled, ticked;

    bool operator==(const MenuEntry& o) const { return text == o.text && enabled == o.enabled && ticked == o.ticked; }
};

// Prints only the flags that differ from a plain enabled item, so a disabled Paste shows as "Paste
// (disabled)".
std::ostream& operator<<(std::ostream& os, const MenuEntry& e)
{
    return os << e.text << (e.enabled ? "" : " (disabled)") << (e.ticked ? " (ticked)" : "");
}

// Flattens the menu's top-level items in order, because MenuItemIterator does not search submenus
// here. An item carrying a custom component, such as the colour picker at the head of a tab menu,
// becomes "custom".
std::vector<MenuEntry> walk(const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        const auto text = item.isSeparator                  ? juce::String("-")
                          : item.customComponent != nullptr ? juce::String("custom")
                                                            : item.text;
        entries.push_back({text, item.isEnabled, item.isTicked});
    }
    return entries;
}

/** Runs the action of the item with this text, as the menu does once it has closed. */
void choose(const juce::PopupMenu& menu, const juce::String& text)
{
    // Takes the first item whose text matches. ASSERT_TRUE and FAIL inside this void helper return
    // from choose only, so the calling test records the failure and carries on.
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (it.getItem().text == text)
        {
            ASSERT_TRUE(it.getItem().action != nullptr) << text;
            it.getItem().action();
            return;
        }
    FAIL() << "no item " << text;
}

// Returns the first custom component that is a ColourPicker, or nullptr. The component belongs to
// the menu's item, so the caller keeps the menu alive while it uses the pointer.
vnt::ui::ColourPicker* findPicker(const juce::PopupMenu& menu)
{
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (auto* picker = dynamic_cast<vnt::ui::ColourPicker*>(it.getItem().customComponent.get()))
            return picker;
    return nullptr;
}

// A synthetic left-button press at (x, 5) in c's own coordinates, with c as both the event and the
// originating component and a click count of 1. It lets the picker's mouseDown be called directly,
// with no window.
juce::MouseEvent eventAt(juce::Component& c, float x)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {x, 5.0f},
                            juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                            juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                            juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &c, &c, now,
                            {x, 5.0f}, now, 1, false);
}

/** Host notifications that arrive while the chain's spin lock is held: the audio thread would spin
    behind a host call. */
struct LockWatch : juce::AudioProcessorListener
{
    // Registers in the constructor and unregisters in the destructor, so it counts only
    // notifications made while it exists.
    explicit LockWatch(QuorlinthAudioProcessor& p) : processor(p) { processor.addListener(this); }
    ~LockWatch() override { processor.removeListener(this); }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override
    {
        ++calls;
        // A juce::SpinLock is not re-entrant, so tryEnter fails while anyone holds the lock,
        // including this same thread. On success the lock is released at once so the probe itself
        // never holds it.
        if (processor.engine.lock.tryEnter())
            processor.engine.lock.exit();
        else
            ++callsUnderLock;
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

    QuorlinthAudioProcessor& processor;
    int calls = 0, callsUnderLock = 0;
};

/** Stages back in slot order (p0 … p4), the first `active` of them active, "sel_pro" = `selected`:
    a state as the host would load it. */
void arrange(QuorlinthAudioProcessor& processor, int active, int selected)
{
    // Edits a copy of the full state and applies it through setState, the same route a host load
    // takes. "enabled" gives the active count and "sel_pro" the selected index, neither of them
    // checked here.
    auto state = processor.getState();
    auto record = state.getChildWithName("Serialized").getChildWithName("p");
    // Writes p0 … p4 as 0 … 4 into the chain record.
    for (int i = 0; i < 5; ++i)
        record.setProperty(juce::Identifier("p" + juce::String(i)), i, nullptr);
    record.setProperty("enabled", active, nullptr);
    state.getChildWithName("Properties").setProperty("sel_pro", selected, nullptr);
    processor.setState(state);
}

// Five distinct opaque colours, one per slot, so the tests can trace where each slot's colour ends
// up after an add, delete, drag or pick.
const juce::Colour slotColours[] = {juce::Colour(0xff102030u), juce::Colour(0xff405060u), juce::Colour(0xff708090u),
                                    juce::Colour(0xffa0b0c0u), juce::Colour(0xffd0e0f0u)};

// Each test gets a fresh processor and editor. The tests reach into the editor's and engine's
// members directly.
struct StageTabs : ::testing::Test
{
    QuorlinthAudioProcessor processor;
    std::unique_ptr<QuorlinthAudioProcessorEditor> editor;

    void SetUp() override { editor = test::openEditor(processor); }
    void TearDown() override
    {
        if (editor != nullptr && editor->isOnDesktop())
            editor->removeFromDesktop();
        editor.reset();
        // ModifierKeys::currentModifiers is static, so a button that PeerMouse left down would
        // leak into the next test unless it is cleared here.
        juce::ModifierKeys::currentModifiers = {};
        test::PeerMouse::settleAnimations();
    }

    ProcessorTabs& tabs() { return editor->processorTabs; }
    TabModel& model() { return editor->processorTabs.model; }
    // Position i in the engine's current chain order. After a reorder, stage(1) need not be p1;
    // processor.stages keeps the fixed identities, as
    // MenuActionsDoNothingOnceTheirStageLeftItsPlace relies on.
    Stage& stage(int i) { return *processor.engine.processors[static_cast<size_t>(i)]; }

    /** What every processed block does first: the stages' parameters are read afresh. */
    void refresh()
    {
        // Tests call this after setValueWithGesture so that what the editor paints or ticks
        // afterwards matches the values just set.
        for (auto* s : processor.stages)
        {
            s->parameters.updateAll();
            for (auto& curve : s->parameters.curves)
                curve.refresh();
        }
    }

    // Stage ids in chain order, with the first engine.enabled of them active; after one add it
    // reads p0, p4, p1, p2, p3.
    juce::StringArray order()
    {
        juce::StringArray ids;
        for (auto& s : processor.engine.processors)
            ids.add(s->id);
        return ids;
    }

    void setColours()
    {
        for (int i = 0; i < 5; ++i)
            setStoredColour(processor, i, slotColours[i]);
    }

    void putOnScreen()
    {
        editor->setTopLeftPosition(20, 20);
        ASSERT_TRUE(test::putOnScreen(*editor)) << "the window never became viewable";
    }

    juce::Point<int> centreOf(const juce::Component& c) { return c.getScreenBounds().getCentre(); }
    /** The centre of the row's slot `place`, which stays put while tabs slide. */
    juce::Point<int> slot(int place) { return centreOf(*tabs().container.placeholders[static_cast<size_t>(place)]); }
    // dynamic_cast to a reference throws std::bad_cast if the item holds something else, and gtest
    // reports that as a failure.
    ProcessorTab& tab(int i)
    {
        return dynamic_cast<ProcessorTab&>(*tabs().container.items[static_cast<size_t>(i)]->content);
    }

    /** Idle and clickable: one tab per active stage, all visible, clicks reach them. */
    void expectRowUsable()
    {
        // Used after drags: the row must no longer be dragging, its viewport must take clicks for
        // itself and its children, and there must be one visible item per enabled stage.
        const auto& container = tabs().container;
        EXPECT_FALSE(container.isDragging());
        bool self = false, children = false;
        container.viewport.getInterceptsMouseClicks(self, children);
        EXPECT_TRUE(self && children);
        // ASSERT_EQ here returns from the helper only, which skips the visibility loop when the
        // counts differ.
        ASSERT_EQ(static_cast<int>(container.items.size()), processor.engine.enabled);
        for (const auto& item : container.items)
            EXPECT_TRUE(item->isVisible());
    }
};

TEST_F(StageTabs, FreshInstanceShowsOneSelectedTabAndItsMenu)
{
    // A new instance has one active stage, p0, selected and of type Downwards.
    ASSERT_EQ(tabs().container.items.size(), 1u);
    EXPECT_EQ(tabs().getName(), "procTabs");
    EXPECT_EQ(getSelectedProcessor(processor), 0);
    EXPECT_EQ(stage(0).parameters.type.typedModulatedValue.load(), Stage::Type::Downwards);
    EXPECT_EQ(tabs().container.margin, 0);

    // The layout the other tests index into: 0 is the picker, 1–5 the types (the current one
    // ticked), 7 Sidechain, 8 Invert, 10 Copy, 11 Paste and 14 Delete. Paste is off because
    // nothing has been copied, and Delete is off because it would remove the only stage.
    const std::vector<MenuEntry> expected = {
        {"custom", true, false}, {"Downwards", true, true},  {"Upwards", true, false}, {"Gate", true, false},
        {"Delay", true, false},  {"Resonator", true, false}, {"-", true, false},       {"Sidechain", true, false},
        {"Invert", true, false}, {"-", true, false},         {"Copy", true, false},    {"Paste", false, false},
        {"-", true, false},      {"Reset", true, false},     {"Delete", false, false},
    };
    EXPECT_EQ(walk(model().createTabMenu(0)), expected);
    // Index 1 lies past the single active tab, so the menu comes back empty rather than describing
    // an inactive stage.
    EXPECT_EQ(model().createTabMenu(1).getNumItems(), 0); // no stage there

    // The rows of the window: "+" a square at the right end, 4 px strip below.
    editor->setSize(800, 600);
    // At 800 wide, the add button is a 30 px square at the right end (800 − 30 = 770) and the
    // container takes the remaining 770. The lone tab fills the container, and its 22 px buttons
    // sit 4 px in from each side, so the menu button is at 770 − 4 − 22 = 744.
    EXPECT_EQ(tabs().addButton.getBounds(), juce::Rectangle<int>(770, 0, 30, 30));
    EXPECT_EQ(tabs().container.getBounds(), juce::Rectangle<int>(0, 0, 770, 30));
    auto& t = tab(0);
    EXPECT_EQ(t.getBounds(), juce::Rectangle<int>(0, 0, 770, 30));
    EXPECT_EQ(t.menuButton.getBounds(), juce::Rectangle<int>(744, 4, 22, 22));
    EXPECT_EQ(t.powerButton.getBounds(), juce::Rectangle<int>(4, 4, 22, 22));
}

TEST_F(StageTabs, SelectedTabAndStripShowTheSlotColour)
{
    struct Case
    {
        bool bypassed;
        float brightness;
    };
    // An active tab is expected at brightness 0.8 and a bypassed one at 0.32, while the strip
    // keeps 0.8 in both cases. The accent therefore does not depend on bypass.
    for (const auto& c : {Case{false, 0.8f}, Case{true, 0.32f}})
    {
        arrange(processor, 2, 1);
        setColours();
        // Makes slot 1's colour the accent, matching selection 1 from arrange.
        selectStoredColour(processor, 1);
        stage(1).parameters.bypass.setValueWithGesture(c.bypassed ? 1.0f : 0.0f);
        refresh();
        const auto frame = test::paintEditor(*editor);
        // Tab 1 fills (385, 40) to (770, 70); its buttons draw nothing without the pointer over it.
        const auto fill = frame.getPixelAt(387, 55);
        const auto expected = slotColours[1].withBrightness(c.brightness);
        // A tolerance of 1 per channel allows for rounding when brightness is converted and pixels
        // are painted.
        EXPECT_NEAR(fill.getRed(), expected.getRed(), 1);
        EXPECT_NEAR(fill.getGreen(), expected.getGreen(), 1);
        EXPECT_NEAR(fill.getBlue(), expected.getBlue(), 1);
        // The strip under the whole row shows the accent, which is the selected slot's colour.
        const auto strip = frame.getPixelAt(100, 72);
        const auto accent = slotColours[1].withBrightness(0.8f);
        EXPECT_NEAR(strip.getRed(), accent.getRed(), 1);
        EXPECT_NEAR(strip.getGreen(), accent.getGreen(), 1);
        EXPECT_NEAR(strip.getBlue(), accent.getBlue(), 1);
    }
}

TEST_F(StageTabs, AddActivatesTheLastInactiveStageFreshAndSelected)
{
    if (!test::PeerMouse::haveDisplay())
        GTEST_SKIP() << "needs a display (run under Xvfb)";
    putOnScreen();
    test::PeerMouse mouse(*editor);

    // The stage that will come in carries settings from an earlier use.
    auto& incoming = *processor.engine.processors.back();
    incoming.parameters.bypass.setValueWithGesture(1.0f);
    incoming.parameters.type.setValueWithGesture(2.0f);
    incoming.parameters.curves[0].nodes[3].on.setValueWithGesture(1.0f);
    setStoredColour(processor, 1, juce::Colour(0xff00ff00u));
    setSelectedCurve(processor, 6);

    mouse.click(centreOf(tabs().addButton));
    // p4 moves up to stand right after the one active stage, and the inactive ones shift back in
    // order.
    EXPECT_EQ(order(), juce::StringArray("p0", "p4", "p1", "p2", "p3"));
    EXPECT_EQ(processor.engine.enabled, 2);
    EXPECT_EQ(tabs().container.items.size(), 2u);
    EXPECT_EQ(getSelectedProcessor(processor), 1);
    EXPECT_EQ(getSelectedCurve(processor), 3);
    const auto fresh = getStoredColour(processor, 1);
    // The stale green is replaced by a new colour of saturation 0.75 and brightness 0.5, and it
    // becomes the accent because the new stage is selected.
    EXPECT_NE(fresh, juce::Colour(0xff00ff00u));
    EXPECT_NEAR(fresh.getSaturation(), 0.75f, 0.01f);
    EXPECT_NEAR(fresh.getBrightness(), 0.5f, 0.01f);
    EXPECT_EQ(getAccentColour(processor), fresh);
    EXPECT_EQ(incoming.parameters.bypass.value.load(), 0.0f);
    EXPECT_EQ(incoming.parameters.type.value.load(), 0.0f);
    EXPECT_EQ(incoming.parameters.curves[0].nodes[3].on.value.load(), 0.0f);

    // Three more presses bring the count to 5, and the selection follows the newest stage to index
    // 4.
    for (int k = 3; k <= 5; ++k)
        mouse.click(centreOf(tabs().addButton));
    EXPECT_EQ(processor.engine.enabled, 5);
    EXPECT_EQ(getSelectedProcessor(processor), 4);

    // A sixth press changes nothing.
    setColours();
    selectStoredColour(processor, 2);
    const auto before = order();
    mouse.click(centreOf(tabs().addButton));
    EXPECT_EQ(processor.engine.enabled, 5);
    EXPECT_EQ(order(), before);
    EXPECT_EQ(getSelectedProcessor(processor), 2);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(getStoredColour(processor, i), slotColours[i]);
}

TEST_F(StageTabs, DeleteMovesTheColourKeepsTheSelectionInRangeAndCallsNoHostUnderTheLock)
{
    struct Case
    {
        int active, selected, deleted;
        int expectedSelected;
        juce::StringArray expectedActive;
    };
    // For example, in {3, 1, 0} deleting p0 leaves p1 and p2, and the selection stays at index 1.
    // In {3, 2, 2}, deleting the selected last tab moves the selection to the new last index, 1.
    const Case cases[] = {
        {3, 1, 0, 1, {"p1", "p2"}}, {3, 2, 2, 1, {"p0", "p1"}},
        {3, 0, 1, 0, {"p0", "p2"}}, {2, 4, 0, 0, {"p1"}}, // a selection beyond the tabs lands on the last one
        {1, 0, 0, 0, {"p0"}},                             // the last stage stays
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.active << " active, sel " << c.selected << ", delete " << c.deleted);
        arrange(processor, c.active, c.selected);
        setColours();
        selectStoredColour(processor, c.selected);

        auto& removed = stage(c.deleted);
        auto& p = removed.parameters;
        for (auto* s : {&p.bypass, &p.invert, &p.sidechain})
            s->setValueWithGesture(1.0f);
        p.type.setValueWithGesture(3.0f);
        p.curves[2].nodes[5].y.setValueWithGesture(0.7f);
        refresh();

        const auto menu = model().createTabMenu(c.deleted);
        // Created after the menu and just before the action, so the watch counts only what Delete
        // triggers.
        LockWatch watch(processor);
        choose(menu, "Delete");

        juce::StringArray active;
        for (int k = 0; k < processor.engine.enabled; ++k)
            active.add(stage(k).id);
        EXPECT_EQ(active, c.expectedActive);
        EXPECT_EQ(static_cast<int>(tabs().container.items.size()), c.expectedActive.size());
        EXPECT_EQ(getSelectedProcessor(processor), c.expectedSelected);
        EXPECT_EQ(watch.callsUnderLock, 0);

        // With a single active stage, Delete changes nothing: it notifies the host of nothing and
        // the stage keeps its settings.
        if (c.active < 2)
        {
            EXPECT_EQ(watch.calls, 0);
            EXPECT_EQ(p.bypass.value.load(), 1.0f);
            continue;
        }
        // At least one notification must have happened, which makes callsUnderLock == 0 a real
        // check rather than an empty one.
        EXPECT_GT(watch.calls, 0);
        // The colours follow the stages; the removed one's goes to the last slot.
        std::vector<juce::Colour> expectedColours;
        for (int i = 0; i < 5; ++i)
            if (i != c.deleted)
                expectedColours.push_back(slotColours[i]);
        expectedColours.push_back(slotColours[c.deleted]);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(getStoredColour(processor, i), expectedColours[static_cast<size_t>(i)]) << i;
        EXPECT_EQ(getAccentColour(processor), getStoredColour(processor, c.expectedSelected));
        // Its switches and type are back to their defaults; its curves keep their values.
        for (auto* s : std::initializer_list<vnt::AudioParameter*>{&p.bypass, &p.invert, &p.sidechain, &p.type})
            EXPECT_EQ(s->value.load(), 0.0f) << s->id;
        EXPECT_EQ(p.curves[2].nodes[5].y.value.load(), 0.7f);
        // The inactive stages stand in name order.
        const auto ids = order();
        // Copies the ids that follow the active ones, meaning the inactive stages, out of the
        // StringArray's raw storage.
        juce::StringArray inactive(ids.strings.getRawDataPointer() + processor.engine.enabled,
                                   ids.size() - processor.engine.enabled);
        auto sorted = inactive;
        // sort(false) is a case-sensitive ascending sort; after deleting p0 from p0 p1 p2, the
        // inactive tail must read p0, p3, p4.
        sorted.sort(false);
        EXPECT_EQ(inactive, sorted);
    }
}

TEST_F(StageTabs, TypeChoiceSetsTheTypeAndItsCurveDefaults)
{
    struct Case
    {
        const char* item;
        float type, threshold, attack, release;
    };
    // Each type choice sets the type value and writes both intercepts of the three curves starting
    // at thresholdCurve. The order ends on Downwards, so the stage finishes the loop at its
    // default type.
    const Case cases[] = {
        {"Gate", 2.0f, 0.0f, 0.0f, 0.25f},       {"Upwards", 1.0f, 0.0f, 0.25f, 0.0f},
        {"Resonator", 4.0f, 0.5f, 0.0f, 0.25f},  {"Delay", 3.0f, 0.95f, 0.25f, 0.5f},
        {"Downwards", 0.0f, 0.95f, 0.25f, 0.5f},
    };
    auto& p = stage(0).parameters;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.item);
        // Node 0 of the threshold curve is switched on before each choice, so every case checks
        // that choosing a type switches it off again.
        p.curves[Stage::thresholdCurve].nodes[0].on.setValueWithGesture(1.0f);
        choose(model().createTabMenu(0), c.item);
        EXPECT_EQ(p.type.value.load(), c.type);
        const float expected[] = {c.threshold, c.attack, c.release};
        for (int k = 0; k < 3; ++k)
        {
            // The k-th expected value (threshold, attack, release) belongs to curve thresholdCurve
            // + k.
            auto& curve = p.curves[static_cast<size_t>(Stage::thresholdCurve + k)];
            EXPECT_EQ(curve.intercept.l.value.load(), expected[k]);
            EXPECT_EQ(curve.intercept.r.value.load(), expected[k]);
            EXPECT_EQ(curve.nodes[0].on.value.load(), 0.0f);
        }
        refresh();
        // Only the chosen type is ticked; Sidechain and Invert stay off throughout this test.
        for (const auto& e : walk(model().createTabMenu(0)))
            EXPECT_EQ(e.ticked, e.text == c.item) << e;
    }

    // "Morph" from a state shows on the tab but ticks no type in the menu.
    p.type.setValueWithGesture(5.0f);
    refresh();
    for (const auto& e : walk(model().createTabMenu(0)))
        EXPECT_FALSE(e.ticked) << e;
}

TEST_F(StageTabs, SwitchesToggleFromTheMenu)
{
    auto& p = stage(0).parameters;
    const std::pair<const char*, vnt::Parameter<bool>*> cases[] = {{"Sidechain", &p.sidechain}, {"Invert", &p.invert}};
    for (const auto& [item, parameter] : cases)
    {
        SCOPED_TRACE(item);
        // Starting from off, three choices give 1, 0, 1; the menu is rebuilt for every choice.
        for (const float expected : {1.0f, 0.0f, 1.0f})
        {
            choose(model().createTabMenu(0), item);
            EXPECT_EQ(parameter->value.load(), expected);
        }
    }
}

// Switches the host changed since the last audio block: the menu ticks and the power button
// switches from their values as they are now, and leaves the fields that the audio thread refreshes
// (its own, read while it processes) to the audio thread.
TEST_F(StageTabs, MenuAndPowerButtonReadTheSwitchesAsTheyAreNowWithoutRefreshingThem)
{
    auto& p = stage(0).parameters;
    // Sets a plain value in normalised form through setValueNotifyingHost, the route host
    // automation takes, instead of setValueWithGesture.
    const auto hostWrites = [](vnt::AudioParameter& parameter, float value)
    { parameter.parameter->setValueNotifyingHost(parameter.parameter->convertTo0to1(value)); };
    hostWrites(p.type, 2.0f); // "Gate"
    hostWrites(p.sidechain, 1.0f);
    hostWrites(p.invert, 1.0f);
    hostWrites(p.bypass, 1.0f);

    // Entries follow the layout checked in the first test: 1 is Downwards, 3 Gate, 7 Sidechain and
    // 8 Invert.
    const auto entries = walk(model().createTabMenu(0));
    EXPECT_FALSE(entries[1].ticked);                     // "Downwards"
    EXPECT_TRUE(entries[3].ticked) << entries[3];        // "Gate"
    EXPECT_TRUE(entries[7].ticked && entries[8].ticked); // "Sidechain", "Invert"
    model().toggleBypass(0);
    EXPECT_EQ(p.bypass.value.load(), 0.0f); // it was on: the press switches it off

    // No refresh has run, so the fields the audio thread reads still hold their defaults: neither
    // building the menu nor toggling bypass refreshed them.
    EXPECT_EQ(p.type.typedModulatedValue.load(), Stage::Type::Downwards);
    EXPECT_FALSE(p.sidechain.typedModulatedValue.load());
    EXPECT_FALSE(p.invert.typedModulatedValue.load());
    EXPECT_FALSE(p.bypass.typedModulatedValue.load());
}

TEST_F(StageTabs, PowerButtonSwitchesBypassAndClearsTheDisplaySpectraWhenSwitchingOn)
{
    if (!test::PeerMouse::haveDisplay())
        GTEST_SKIP() << "needs a display (run under Xvfb)";
    // Two active stages with the first selected.
    test::applySelections(processor, 2, 0, {});
    putOnScreen();
    test::PeerMouse mouse(*editor);
    auto& s = stage(1);
    // wasReset is cleared before each click, so each step sees only what that click did.
    const std::array<vnt::SpectrumSnapshot*, 3> snapshots{&s.inputSnapshot, &s.gainSnapshot, &s.outputSnapshot};

    struct Step
    {
        float bypass;
        bool cleared;
    };
    // Clicks alternate bypass 0 → 1 → 0 → 1, and the spectra must be reset exactly on the clicks
    // that set bypass to 1.
    for (const auto& step : {Step{1.0f, true}, Step{0.0f, false}, Step{1.0f, true}})
    {
        for (auto* snapshot : snapshots)
            snapshot->wasReset = false;
        mouse.click(centreOf(tab(1).powerButton));
        EXPECT_EQ(s.parameters.bypass.value.load(), step.bypass);
        for (auto* snapshot : snapshots)
            EXPECT_EQ(snapshot->wasReset, step.cleared);
        // The click lands on tab 1's button, yet the selection stays at 0.
        EXPECT_EQ(getSelectedProcessor(processor), 0); // the button takes its own click
    }
}

TEST_F(StageTabs, PowerAndMenuButtonsShowOnlyWhileThePointerIsOverTheirTab)
{
    if (!test::PeerMouse::haveDisplay())
        GTEST_SKIP() << "needs a display (run under Xvfb)";
    test::applySelections(processor, 2, 0, {});
    putOnScreen();
    // The real pointer: the buttons ask the window system where it is.
    // The pixels a button draws on its own (transparent where it draws nothing).
    auto inkOf = [](juce::Component& button)
    {
        // The image starts fully transparent, so every pixel with non-zero alpha counts as ink
        // that the button drew.
        juce::Image image(juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
        {
            juce::Graphics g(image);
            button.paintEntireComponent(g, true);
        }
        int inked = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                inked += image.getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;
        return inked;
    };

    struct Step
    {
        int hoveredTab; // -1: the pointer over the display
    };
    // The step sequence moves the pointer from tab to tab, off the row and back, so buttons must
    // both appear and disappear.
    for (const auto& step : {Step{0}, Step{1}, Step{-1}, Step{1}})
    {
        juce::Desktop::setMousePosition(step.hoveredTab >= 0 ? centreOf(tab(step.hoveredTab).face)
                                                             : centreOf(editor->processorEditors));
        // The buttons fade in and out: until each shows as the pointer's place says.
        test::PeerMouse::settleUntil(
            [&]
            {
                for (int i = 0; i < 2; ++i)
                    for (auto* button : {&tab(i).powerButton, &tab(i).menuButton})
                        if ((inkOf(*button) > 0) != (i == step.hoveredTab))
                            return false;
                return true;
            });
        // Checked again after settling so that a timeout reports which button is wrong.
        for (int i = 0; i < 2; ++i)
            for (auto* button : {&tab(i).powerButton, &tab(i).menuButton})
            {
                if (i == step.hoveredTab)
                    EXPECT_GT(inkOf(*button), 0) << "tab " << i << " hovered";
                else
                    EXPECT_EQ(inkOf(*button), 0) << "tab " << i << ", pointer over " << step.hoveredTab;
            }
    }
}

TEST_F(StageTabs, ResetAndColourPick)
{
    test::applySelections(processor, 2, 0, {});
    auto& p = stage(1).parameters;
    p.type.setValueWithGesture(2.0f);
    p.bypass.setValueWithGesture(1.0f);
    p.curves[0].nodes[2].on.setValueWithGesture(1.0f);
    p.curves[Stage::thresholdCurve].intercept.l.setValueWithGesture(0.3f);
    refresh();
    // Reset brings the type, bypass and node switch back to 0 and the threshold intercept back to
    // 0.95, the same values the type test expects for Downwards.
    choose(model().createTabMenu(1), "Reset");
    EXPECT_EQ(p.type.value.load(), 0.0f);
    EXPECT_EQ(p.bypass.value.load(), 0.0f);
    EXPECT_EQ(p.curves[0].nodes[2].on.value.load(), 0.0f);
    EXPECT_EQ(p.curves[Stage::thresholdCurve].intercept.l.value.load(), 0.95f);

    struct Case
    {
        int stage;
        float x, hue;
    };
    // Each case clicks a 200 px wide picker at x and expects the listed hue. The stored colour is
    // always saturation 0.75 and brightness 0.5.
    for (const auto& c : {Case{1, 0.0f, 0.15f}, Case{1, 170.0f, 0.0f}, Case{0, 100.0f, 0.65f}})
    {
        SCOPED_TRACE(c.x);
        setColours();
        // The accent starts at slot 0's colour, so picking for stage 1 must leave it alone while
        // picking for stage 0 must change it.
        selectStoredColour(processor, 0);
        const auto menu = model().createTabMenu(c.stage);
        auto* picker = findPicker(menu);
        ASSERT_NE(picker, nullptr);
        int width = 0, height = 0;
        picker->getIdealSize(width, height);
        EXPECT_EQ(height, 14);
        picker->setSize(200, height);
        // The menu is never shown; the picker is driven directly with the synthetic press from
        // eventAt.
        picker->mouseDown(eventAt(*picker, c.x));
        const auto picked = getStoredColour(processor, c.stage);
        EXPECT_NEAR(picked.getHue(), c.hue, 0.01f);
        EXPECT_NEAR(picked.getSaturation(), 0.75f, 0.01f);
        EXPECT_NEAR(picked.getBrightness(), 0.5f, 0.01f);
        // The accent follows only the selected stage's colour.
        EXPECT_EQ(getAccentColour(processor), c.stage == 0 ? picked : slotColours[0]);
    }
}

TEST_F(StageTabs, CopyAndPasteAcrossInstances)
{
    auto source = std::make_unique<QuorlinthAudioProcessor>();
    auto sourceEditor = test::openEditor(*source);
    test::applySelections(processor, 2, 0, {});
    // Item 11 is Paste.
    EXPECT_FALSE(walk(model().createTabMenu(1))[11].enabled); // "Paste": nothing copied yet

    auto& from = source->engine.processors[0]->parameters;
    // A fixed seed makes the random values, and any failure, reproducible; q is drawn from 1 to
    // 10.
    juce::Random random(7);
    for (auto& curve : from.curves)
    {
        for (auto& node : curve.nodes)
        {
            node.x.setValueWithGesture(random.nextFloat());
            node.y.setValueWithGesture(random.nextFloat());
            node.w.setValueWithGesture(random.nextFloat());
            node.q.setValueWithGesture(1.0f + 9.0f * random.nextFloat());
            node.on.setValueWithGesture(random.nextBool() ? 1.0f : 0.0f);
        }
        curve.intercept.l.setValueWithGesture(random.nextFloat());
        curve.intercept.r.setValueWithGesture(random.nextFloat());
    }
    from.type.setValueWithGesture(4.0f);
    for (auto* s : {&from.invert, &from.sidechain, &from.bypass})
        s->setValueWithGesture(1.0f);
    // Brings the source's read values up to date, as its audio block would, before copying.
    from.updateAll();
    for (auto& curve : from.curves)
        curve.refresh();

    // Copies through the other instance's own menu and pastes into this instance's stage 1, so the
    // copied data crosses instances.
    choose(sourceEditor->processorTabs.model.createTabMenu(0), "Copy");
    const auto menu = model().createTabMenu(1);
    EXPECT_TRUE(walk(menu)[11].enabled);
    choose(menu, "Paste");

    auto& to = stage(1).parameters;
    for (size_t c = 0; c < from.curves.size(); ++c)
    {
        for (size_t j = 0; j < from.curves[c].nodes.size(); ++j)
        {
            const auto& a = from.curves[c].nodes[j];
            const auto& b = to.curves[c].nodes[j];
            for (const auto& [x, y] :
                 {std::pair(&a.x, &b.x), std::pair(&a.y, &b.y), std::pair(&a.w, &b.w), std::pair(&a.q, &b.q)})
                EXPECT_NEAR(y->value.load(), x->value.load(), 1.0e-6f) << y->id;
            EXPECT_EQ(b.on.value.load(), a.on.value.load()) << b.on.id;
        }
        EXPECT_NEAR(to.curves[c].intercept.l.value.load(), from.curves[c].intercept.l.value.load(), 1.0e-6f);
        EXPECT_NEAR(to.curves[c].intercept.r.value.load(), from.curves[c].intercept.r.value.load(), 1.0e-6f);
    }
    EXPECT_EQ(to.type.value.load(), 4.0f);
    for (auto* s : {&to.invert, &to.sidechain, &to.bypass})
        EXPECT_EQ(s->value.load(), 1.0f) << s->id;

    // Once the copied stage's instance is gone, "Paste" is off and an older menu's paste does nothing.
    sourceEditor.reset();
    source.reset();
    EXPECT_FALSE(walk(model().createTabMenu(1))[11].enabled);
    to.bypass.setValueWithGesture(0.0f);
    choose(menu, "Paste");
    EXPECT_EQ(to.bypass.value.load(), 0.0f);
}

TEST_F(StageTabs, MenuActionsDoNothingOnceTheirStageLeftItsPlace)
{
    test::applySelections(processor, 3, 0, {});
    // Built while p1 stands at index 1; processor.stages[1] remains p1 after the reorder below.
    const auto menu = model().createTabMenu(1); // p1
    auto& p1 = processor.stages[1]->parameters;

    // The host loads an arrangement in which another stage stands at index 1.
    test::applySelections(processor, 5, 0, {});
    // Moves the stage at position 1 to the end, so index 1 now holds a different stage, as the
    // ASSERT confirms.
    test::moveToEnd(processor, 1);
    ASSERT_NE(&stage(1), processor.stages[1]);
    auto& now = stage(1).parameters;
    for (const char* item : {"Gate", "Sidechain", "Invert", "Reset", "Delete"})
        choose(menu, item);
    // None of the old menu's actions took effect: Delete removed nothing, and neither p1 nor the
    // stage now at index 1 changed type or switches.
    EXPECT_EQ(processor.engine.enabled, 5);
    for (auto* p : {&p1, &now})
    {
        EXPECT_EQ(p->type.value.load(), 0.0f);
        EXPECT_EQ(p->sidechain.value.load(), 0.0f);
        EXPECT_EQ(p->invert.value.load(), 0.0f);
    }

    // And when index 1 names no stage at all.
    const auto second = model().createTabMenu(1);
    // Only one stage stays active, so the second menu's index 1 names no stage. Its actions, Copy
    // and Paste included, must run without changing the count.
    test::applySelections(processor, 1, 0, {});
    for (const char* item : {"Upwards", "Reset", "Delete", "Copy", "Paste"})
        choose(second, item);
    EXPECT_EQ(processor.engine.enabled, 1);
}

TEST_F(StageTabs, ForeignDragsAreRefused)
{
    QuorlinthAudioProcessor other;
    auto otherEditor = test::openEditor(other);
    // Builds a drag description with an optional "type" and an optional "id", to mimic a tab's
    // description or parts of it.
    auto description = [](const juce::String& type, const juce::var& id)
    {
        auto* o = new juce::DynamicObject();
        if (type.isNotEmpty())
            o->setProperty("type", type);
        if (!id.isVoid())
            o->setProperty("id", id);
        return juce::var(o);
    };
    const auto own = model().getDragSourceDescription(0);
    const auto ownId = own.getDynamicObject()->getProperty("id");
    struct Case
    {
        juce::var description;
        bool interested;
    };
    // Only this row's own description is accepted. A tab from another instance is refused even
    // though its description has the same shape, and so are a type without an id, an id without a
    // type, a wrong type carrying our id, a bare string and void.
    const Case cases[] = {
        {own, true},
        {otherEditor->processorTabs.model.getDragSourceDescription(0), false},
        {description("ReorderableFlexBoxContainer", {}), false},
        {description({}, ownId), false},
        {description("Other", ownId), false},
        {juce::var("ReorderableFlexBoxContainer"), false},
        {juce::var(), false},
    };
    for (const auto& c : cases)
    {
        // No source component is given, so the decision can rest only on the description.
        const juce::DragAndDropTarget::SourceDetails details(c.description, nullptr, {});
        EXPECT_EQ(tabs().container.isInterestedInDragSource(details), c.interested)
            << juce::JSON::toString(c.description, true);
    }
}

TEST_F(StageTabs, OutOfRangeSelectionAndCountFromAStateNeverIndexOutside)
{
    struct Case
    {
        juce::var enabled, selected;
        int expectedItems;
    };
    // Count 7 yields 5 tabs, −1 yields 0, and non-numeric values yield 0. A selection past the
    // tabs, a fractional selection or a non-numeric selection must all be absorbed without
    // indexing outside the chain.
    const Case cases[] = {{7, 9, 5}, {-1, -3, 0}, {2, 4, 2}, {"x", "y", 0}, {5, 2.5, 5}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << juce::JSON::toString(c.enabled) << " " << juce::JSON::toString(c.selected));
        // Restores a five-stage state first, so each case starts from the same chain.
        arrange(processor, 5, 0);
        test::applySelections(processor, c.enabled, c.selected, {});
        EXPECT_EQ(static_cast<int>(tabs().container.items.size()), c.expectedItems);
        EXPECT_EQ(model().getNumItems(), c.expectedItems);
        test::paintEditor(*editor);
        // Indices −1 and 5 fall outside every case's tabs; the loop checks only that building
        // these menus stays within the chain.
        for (int i = -1; i <= 5; ++i)
            walk(model().createTabMenu(i));
        tabs().addProcessor();
        choose(model().createTabMenu(model().getNumItems() - 1), "Delete");
        test::paintEditor(*editor);
    }
}

TEST_F(StageTabs, DraggingATabMovesItsStageAndColour)
{
    if (!test::PeerMouse::haveDisplay())
        GTEST_SKIP() << "needs a display (run under Xvfb)";
    arrange(processor, 3, 1);
    setColours();
    putOnScreen();
    test::PeerMouse mouse(*editor);

    // A press selects its stage before any drag begins.
    mouse.press(slot(0));
    EXPECT_EQ(getSelectedProcessor(processor), 0); // a press selects before the drag
    mouse.dragTo(slot(2), 6);
    EXPECT_TRUE(tabs().container.isDragging());
    EXPECT_EQ(order(), juce::StringArray("p0", "p1", "p2", "p3", "p4")); // nothing moves before the drop
    mouse.release(slot(2));
    // The reorder happens on the drop and may land asynchronously, so the test waits for it.
    test::PeerMouse::settleUntil([&] { return order() == juce::StringArray("p1", "p2", "p0", "p3", "p4"); });

    // p0 is dropped at slot 2, p1 and p2 shift left, and each colour moves with its stage. The
    // selection follows p0 to index 2, and the accent becomes p0's colour.
    EXPECT_EQ(order(), juce::StringArray("p1", "p2", "p0", "p3", "p4"));
    EXPECT_EQ(getStoredColour(processor, 0), slotColours[1]);
    EXPECT_EQ(getStoredColour(processor, 1), slotColours[2]);
    EXPECT_EQ(getStoredColour(processor, 2), slotColours[0]);
    EXPECT_EQ(getSelectedProcessor(processor), 2);
    EXPECT_EQ(getAccentColour(processor), slotColours[0]);
    const auto& stageEditors = editor->processorEditors.editors;
    ASSERT_EQ(stageEditors.size(), 3u);
    // Only the selected stage's editor is visible.
    for (size_t k = 0; k < stageEditors.size(); ++k)
        EXPECT_EQ(stageEditors[k]->isVisible(), k == 2) << k;
    expectRowUsable();
}

/** A drag interrupted by Escape or by a host state load, then released over the row. */
class StageTabsInterrupted : public StageTabs, public ::testing::WithParamInterface<bool>
{
};

TEST_P(StageTabsInterrupted, LeavesTheRowUsable)
{
    if (!test::PeerMouse::haveDisplay())
        GTEST_SKIP() << "needs a display (run under Xvfb)";
    // true interrupts the drag with Escape; false interrupts it by reloading the saved state.
    const bool escape = GetParam();
    arrange(processor, 3, 0);
    // Saved before the drag, so the reload puts back the same arrangement while the drag is still
    // live.
    juce::MemoryBlock saved;
    processor.getStateInformation(saved);
    putOnScreen();
    test::PeerMouse mouse(*editor);

    mouse.press(slot(0));
    mouse.dragTo(slot(2), 6);
    ASSERT_TRUE(editor->isDragAndDropActive());
    if (escape)
    {
        // The drag image is the only other visible desktop component, so Escape is sent to its
        // peer.
        juce::Component* image = nullptr;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (desktop.getComponent(i) != editor.get() && desktop.getComponent(i)->isVisible())
                image = desktop.getComponent(i);
        ASSERT_NE(image, nullptr);
        image->grabKeyboardFocus();
        image->getPeer()->handleKeyPress(juce::KeyPress(juce::KeyPress::escapeKey));
    }
    else
    {
        processor.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    }
    // Moving on and releasing over slot 1 after the interruption must not reorder anything.
    mouse.dragTo(slot(1), 3);
    mouse.release(slot(1));
    // The drag ends, and its image slides back and leaves the screen: a click before that lands
    // on the image.
    test::PeerMouse::settleUntil(
        [&]
        {
            auto& desktop = juce::Desktop::getInstance();
            for (int i = 0; i < desktop.getNumComponents(); ++i)
                if (desktop.getComponent(i) != editor.get() && desktop.getComponent(i)->isVisible())
                    return false;
            return !editor->isDragAndDropActive() && !desktop.getAnimator().isAnimating();
        });

    EXPECT_EQ(order(), juce::StringArray("p0", "p1", "p2", "p3", "p4"));
    EXPECT_FALSE(editor->isDragAndDropActive());
    expectRowUsable();

    // A click selects, and a drag moves a stage again.
    mouse.click(slot(1));
    EXPECT_EQ(getSelectedProcessor(processor), 1);
    mouse.press(slot(2));
    mouse.dragTo(slot(0), 6);
    mouse.release(slot(0));
    test::PeerMouse::settleUntil([&] { return order() == juce::StringArray("p2", "p0", "p1", "p3", "p4"); });
    EXPECT_EQ(order(), juce::StringArray("p2", "p0", "p1", "p3", "p4"));
    expectRowUsable();
}

INSTANTIATE_TEST_SUITE_P(EscapeOrStateLoad, StageTabsInterrupted, ::testing::Bool(),
                         [](const auto& testCase) { return testCase.param ? "Escape" : "StateLoad"; });

TEST_F(StageTabs, ClosingTheEditorMidDrag)
{
    if (!test::PeerMouse::haveDisplay())
        GTEST_SKIP() << "needs a display (run under Xvfb)";
    arrange(processor, 3, 0);
    putOnScreen();
    test::PeerMouse mouse(*editor);
    const auto target = slot(2);
    mouse.press(slot(0));
    mouse.dragTo(target, 6);
    ASSERT_TRUE(tabs().container.isDragging());

    // The window is destroyed while the drag is live, and the release arrives afterwards. The
    // chain must stay unchanged.
    editor->removeFromDesktop();
    editor.reset();
    mouse.release(target);
    test::PeerMouse::settle(300);
    EXPECT_EQ(order(), juce::StringArray("p0", "p1", "p2", "p3", "p4"));

    // A new window shows the chain as it is.
    editor = test::openEditor(processor);
    // A fresh editor shows three tabs, one per active stage.
    EXPECT_EQ(editor->processorTabs.container.items.size(), 3u);
}

TEST_F(StageTabs, ClosingTheEditorWithAStageMenuOpen)
{
    if (!test::PeerMouse::haveDisplay())
        GTEST_SKIP() << "needs a display (run under Xvfb)";
    // The second round opens a new editor and its menu after the first menu was left behind by a
    // closed window.
    for (int round = 0; round < 2; ++round)
    {
        editor = test::openEditor(processor);
        putOnScreen();
        test::PeerMouse mouse(*editor);
        mouse.click(centreOf(tab(0).menuButton));
        // Waits until the stage menu is showing as a modal component.
        test::PeerMouse::settleUntil(
            [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; });
        EXPECT_GT(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

        editor->removeFromDesktop();
        editor.reset();
        // The menu's completion arrives now, after the window.
        test::PeerMouse::settleUntil(
            [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; });
        EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    }
}
} // namespace
