/*
 * Checks the area that holds one editor per active stage against the processor's chain: which
 * editors exist and in what order, which one is visible, how chain changes rebuild them, how value
 * texts follow the selected stage's type, what the curve menu's "Clear" changes, how stored
 * selections from outside are read, and how it all holds up while audio and automation run. Small
 * helpers read editor names, active stage ids, the visible index and raw curve values, so each
 * test compares what the editors show with the processor's state. Each case writes the stored
 * selections with test::applySelections before building the editors it checks.
 */
#include "ChainEdits.h"
#include "EditorTestSupport.h"
#include "framework/TestProcessor.h"
#include "support/VarText.h"

#include "plugin/editor/EditorSettings.h"
#include "plugin/editor/ValueText.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Type = SpectralDynamicsProcessor::Type;

// Names in the editors' own order; compared with activeStageIds, this checks both one editor per
// active stage and chain order.
std::vector<juce::String> editorNames(const ProcessorEditors& editors)
{
    std::vector<juce::String> names;
    for (const auto& e : editors.editors)
        names.push_back(e->getName());
    return names;
}

// Ids of the first `enabled` processors only; with zero or a negative count the loop never runs
// and the list is empty.
std::vector<juce::String> activeStageIds(QuorlinthAudioProcessor& processor)
{
    std::vector<juce::String> ids;
    for (int k = 0; k < processor.engine.enabled; ++k)
        ids.push_back(processor.engine.processors[static_cast<size_t>(k)]->id);
    return ids;
}

/** Index of the one visible component among `count`, -1 for none, -2 for more than one. */
template <typename Get> int visibleIndex(size_t count, Get get)
{
    // Once two are visible the result stays -2: visible components at 1 and 3 take found from -1
    // to 1, then to -2, and a third visible one keeps -2.
    int found = -1;
    for (size_t k = 0; k < count; ++k)
        if (get(k).isVisible())
            found = found == -1 ? static_cast<int>(k) : -2;
    return found;
}

// Stage editors are held through unique_ptr, so this overload dereferences each one before the
// visibility check.
int visibleIndex(const std::vector<std::unique_ptr<SpectralDynamicsProcessorEditor>>& editors)
{
    return visibleIndex(editors.size(), [&](size_t k) -> const juce::Component& { return *editors[k]; });
}

// Curve editors are held by value; decltype keeps this overload matching whatever container the
// stage editor declares.
int visibleIndex(const decltype(SpectralDynamicsProcessorEditor::editors)& editors)
{
    return visibleIndex(editors.size(), [&](size_t k) -> const juce::Component& { return editors[k]; });
}

// Sets a stage's type as its enum value cast to float.
void setType(SpectralDynamicsProcessor& stage, Type type)
{
    stage.parameters.type.setValueWithGesture(static_cast<float>(type));
    stage.parameters.type.updateModulatedValue(); // the audio thread's refresh, done here
}

// One processor per test; each case rewrites the selections on it before building fresh editors.
struct StageEditors : ::testing::Test
{
    QuorlinthAudioProcessor processor;
};

TEST_F(StageEditors, OnePerActiveStageInChainOrderOnlyTheSelectedOneVisible)
{
    struct Case
    {
        int enabled, selected;
        int visible;
    };
    // {3, 4, -1}: a selection past the three active stages shows no editor; {0, 0, -1}: no active
    // stages, no editors at all.
    const Case cases[] = {{1, 0, 0}, {3, 1, 1}, {3, 4, -1}, {5, 4, 4}, {0, 0, -1}};
    for (const auto& c : cases)
    {
        test::applySelections(processor, c.enabled, c.selected, {});
        ProcessorEditors editors(processor);
        // Bounds are set after construction; every stage editor and every curve editor inside it
        // must fill the whole area.
        editors.setBounds(0, 0, 800, 492);
        SCOPED_TRACE(testing::Message() << "enabled " << c.enabled << ", sel_pro " << c.selected);
        EXPECT_EQ(editorNames(editors), activeStageIds(processor));
        EXPECT_EQ(visibleIndex(editors.editors), c.visible);
        for (const auto& e : editors.editors)
        {
            EXPECT_EQ(e->getParentComponent(), &editors);
            EXPECT_EQ(e->getBounds(), juce::Rectangle<int>(0, 0, 800, 492));
            for (auto& curveEditor : e->editors)
                EXPECT_EQ(curveEditor.getBounds(), juce::Rectangle<int>(0, 0, 800, 492));
        }
    }
}

TEST_F(StageEditors, EveryChainChangeRebuildsAllAndShowsTheSelection)
{
    // Three stages, the third one selected, and curve 5 stored as the selected curve.
    test::applySelections(processor, 3, 2, 5);
    ProcessorEditors editors(processor);
    editors.setBounds(0, 0, 800, 492);

    // An open inspector and a hidden curve editor's state must not survive a rebuild.
    editors.editors[2]->editors[5].inspector.open();
    // A SafePointer turns null once its component is deleted, so the check after addStage proves
    // the old editors were destroyed, not reused.
    const juce::Component::SafePointer<juce::Component> before(editors.editors[0].get());

    test::addStage(processor);
    EXPECT_EQ(before.getComponent(), nullptr);
    EXPECT_EQ(editorNames(editors), activeStageIds(processor));
    EXPECT_EQ(editors.editors.size(), 4u);
    EXPECT_EQ(visibleIndex(editors.editors), 2);
    EXPECT_FALSE(editors.editors[2]->editors[5].inspector.isOpen());
    for (const auto& e : editors.editors)
    {
        EXPECT_EQ(visibleIndex(e->editors), 5) << e->getName(); // new editors start on "sel_cur"
        EXPECT_EQ(e->getBounds(), editors.getLocalBounds());
    }

    // After the first stage moves to the end, the editors' names must follow the new chain order.
    test::moveToEnd(processor, 0);
    EXPECT_EQ(editorNames(editors), (std::vector<juce::String>{"p1", "p2", "p4", "p0"}));

    // Each area registers on its own: one that goes leaves the other listening.
    {
        // This second area is destroyed at the end of the block; the addStage after it must still
        // rebuild the first area.
        ProcessorEditors second(processor);
        EXPECT_EQ(second.editors.size(), 4u);
    }
    test::addStage(processor);
    EXPECT_EQ(editors.editors.size(), 5u);
}

TEST_F(StageEditors, ShowOnlyTable)
{
    test::applySelections(processor, 3, 0, {});
    ProcessorEditors editors(processor);
    // Pairs of index to show and expected visible index: 3 lies past the three editors and -1 is
    // negative, so both show none.
    for (const auto& [index, visible] : std::vector<std::pair<int, int>>{{0, 0}, {2, 2}, {1, 1}, {3, -1}, {-1, -1}})
    {
        editors.showOnly(index);
        EXPECT_EQ(visibleIndex(editors.editors), visible) << index;
    }
}

// Value texts come from the selected stage's type, looked up at each text, not when the editor
// was made: an editor built while its stage was "Delay" shows milliseconds once it is "Downwards".
TEST_F(StageEditors, ValueTextsFollowTheSelectedStagesType)
{
    // The first stage starts as Delay and the second as Downwards; the cases change the first
    // stage's type after the editors exist.
    test::applySelections(processor, 2, 0, {});
    auto& first = *processor.engine.processors[0];
    auto& second = *processor.engine.processors[1];
    setType(first, Type::Delay);
    setType(second, Type::Downwards);
    ProcessorEditors editors(processor);

    struct Case
    {
        int selected;
        Type firstType;
        int curve;
        float value;
        const char* text;
    };
    // At 0.5 the release curve reads "50.0 %" for Delay but "750 ms" for Downwards; at full scale
    // attack and release swap between 1000 ms and 3000 ms from Downwards to Upwards; threshold and
    // input texts do not change with the type here.
    const Case cases[] = {
        {0, Type::Delay, SpectralDynamicsProcessor::releaseCurve, 0.5f, "50.0 %"},
        {1, Type::Delay, SpectralDynamicsProcessor::releaseCurve, 0.5f, "750 ms"},
        {0, Type::Downwards, SpectralDynamicsProcessor::releaseCurve, 0.5f, "750 ms"},
        {0, Type::Downwards, SpectralDynamicsProcessor::releaseCurve, 1.0f, "3000 ms"},
        {0, Type::Downwards, SpectralDynamicsProcessor::attackCurve, 1.0f, "1000 ms"},
        {0, Type::Upwards, SpectralDynamicsProcessor::releaseCurve, 1.0f, "1000 ms"},
        {0, Type::Upwards, SpectralDynamicsProcessor::attackCurve, 1.0f, "3000 ms"},
        {0, Type::Delay, SpectralDynamicsProcessor::thresholdCurve, 0.5f, "-50.0 dB"},
        {0, Type::Delay, SpectralDynamicsProcessor::inputCurve, 0.5f, "0.0 dB"},
    };
    for (const auto& c : cases)
    {
        // Case 1 passes the second stage, so its texts follow that stage's Downwards type while
        // the first stays Delay.
        selectStoredColour(processor, c.selected);
        setType(first, c.firstType);
        // Every stage editor's texts are the selected stage's, also those of hidden editors.
        for (auto& stageEditor : editors.editors)
        {
            auto& curveEditor = stageEditor->editors[static_cast<size_t>(c.curve)];
            SCOPED_TRACE(testing::Message() << stageEditor->getName() << " sel_pro " << c.selected << " curve "
                                            << c.curve << " type " << static_cast<int>(c.firstType));
            // Formatter and parser must round-trip: parsing the text gives back the value within
            // 1e-3; the x axis maps 0 to "20.0 Hz" and 1 to "20k Hz" whatever the type.
            EXPECT_EQ(curveEditor.inspector.yFormatter(c.value), c.text);
            EXPECT_EQ(curveEditor.info.yFormatter(c.value), c.text);
            EXPECT_NEAR(curveEditor.inspector.yParser(c.text), c.value, 1.0e-3f);
            EXPECT_EQ(curveEditor.inspector.xFormatter(0.0f), "20.0 Hz");
            EXPECT_EQ(curveEditor.info.xFormatter(1.0f), "20k Hz");
            EXPECT_NEAR(curveEditor.inspector.xParser("20k"), 1.0f, 1.0e-6f);
        }
    }
}

TEST_F(StageEditors, CurveMenuListsClearAndTheTips)
{
    ProcessorEditors editors(processor);
    auto& stageEditor = *editors.editors[0];
    const auto menu = stageEditor.editors[2].createMenu(); // wired to the stage editor's menu

    struct Item
    {
        juce::String text;
        bool separator, enabled;
    };
    const std::vector<Item> expected = {
        {"Clear", false, true},
        {"", true, true},
        {"Single-Click a node to edit!", false, false},
        {"Double-Click to add/remove a node!", false, false},
        {"Scroll on a node to adjust width! (Cmd/Ctrl for Q)", false, false},
        {"Hold Shift to only drag one of the end nodes!", false, false},
        {"Hold Cmd/Ctrl to drag all nodes at once!", false, false},
    };
    std::vector<Item> items;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        EXPECT_FALSE(item.isTicked) << item.text;
        // Only "Clear" carries an action; the tip lines are plain disabled text.
        EXPECT_EQ(item.action != nullptr, item.text == "Clear") << item.text;
        items.push_back({item.text, item.isSeparator, item.isEnabled});
    }
    ASSERT_EQ(items.size(), expected.size());
    for (size_t i = 0; i < items.size(); ++i)
    {
        EXPECT_EQ(items[i].text, expected[i].text) << i;
        EXPECT_EQ(items[i].separator, expected[i].separator) << i;
        // Separators' enabled flag is not compared.
        if (!expected[i].separator)
        {
            EXPECT_EQ(items[i].enabled, expected[i].enabled) << i;
        }
    }
}

/** Runs the "Clear" item of a curve menu the way the menu does: posted to the message loop. */
void postClear(const juce::PopupMenu& menu)
{
    // callAsync only posts the action; it runs once the message loop is pumped, as the tests do
    // right after.
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (it.getItem().text == "Clear")
            juce::MessageManager::callAsync(it.getItem().action);
}

// Every curve value except the node switches: both intercepts, then x, y, w and q of each node, so
// equality proves "Clear" left them untouched.
struct CurveValues
{
    std::vector<float> values;

    explicit CurveValues(const ParameterCurve& c)
    {
        values = {c.intercept.l.rawValue->load(), c.intercept.r.rawValue->load()};
        for (const auto& n : c.nodes)
            for (auto* p : {&n.x, &n.y, &n.w, &n.q})
                values.push_back(p->rawValue->load());
    }
    bool operator==(const CurveValues& o) const { return values == o.values; }
};

// Each node's "on" switch, in node order.
std::vector<float> switches(const ParameterCurve& c)
{
    std::vector<float> on;
    for (const auto& n : c.nodes)
        on.push_back(n.on.rawValue->load());
    return on;
}

TEST_F(StageEditors, ClearSwitchesOffOnlyTheSwitchesOfItsCurve)
{
    test::applySelections(processor, 2, 1, {});
    auto& curves = processor.engine.processors[1]->parameters.curves;
    auto& otherStage = processor.engine.processors[0]->parameters.curves;
    // A fixed seed makes the random curve values the same on every run.
    juce::Random random(7);
    for (auto* stageCurves : {&curves, &otherStage})
        for (auto& c : *stageCurves)
        {
            c.intercept.l.setValueWithGesture(random.nextFloat());
            c.intercept.r.setValueWithGesture(random.nextFloat());
            for (auto& n : c.nodes)
            {
                n.x.setValueWithGesture(random.nextFloat());
                n.y.setValueWithGesture(random.nextFloat());
                n.w.setValueWithGesture(random.nextFloat());
                n.q.setValueWithGesture(1.0f + 9.0f * random.nextFloat());
                n.on.setValueWithGesture(random.nextBool() ? 1.0f : 0.0f);
            }
        }
    // At least one switch of the target curve is on, so clearing visibly changes something.
    curves[4].nodes[0].on.setValueWithGesture(1.0f);

    std::vector<CurveValues> before;
    std::vector<std::vector<float>> switchesBefore;
    for (auto* stageCurves : {&curves, &otherStage})
        for (auto& c : *stageCurves)
        {
            before.emplace_back(c);
            switchesBefore.push_back(switches(c));
        }

    ProcessorEditors editors(processor);
    // Editor 1 belongs to stage 1, so "Clear" on its curve 4 may touch only curves[4] of that
    // stage; pumping the messages runs the posted action.
    postClear(editors.editors[1]->buildCurveMenu(4));
    test::pumpMessages(20);

    size_t k = 0;
    for (auto* stageCurves : {&curves, &otherStage})
        for (auto& c : *stageCurves)
        {
            SCOPED_TRACE(c.id);
            EXPECT_TRUE(CurveValues(c) == before[k]);
            if (&c == &curves[4])
                EXPECT_EQ(switches(c), std::vector<float>(16, 0.0f));
            else
                EXPECT_EQ(switches(c), switchesBefore[k]);
            ++k;
        }
}

// The menu's choice arrives after the menu closes; by then the chain may have rebuilt the stage
// editors, or the window may be gone. The choice then changes nothing.
TEST_F(StageEditors, ClearChosenAfterItsEditorWentDoesNothing)
{
    test::applySelections(processor, 2, 0, {});
    auto& curve = processor.engine.processors[0]->parameters.curves[3];
    for (auto& n : curve.nodes)
        n.on.setValueWithGesture(1.0f);

    // The menu's editor goes away in two ways: the whole area is destroyed, or a new stage
    // rebuilds the stage editors; either way the posted action runs afterwards.
    for (const bool closeWindow : {false, true})
    {
        auto editors = std::make_unique<ProcessorEditors>(processor);
        postClear(editors->editors[0]->buildCurveMenu(3));
        if (closeWindow)
            editors.reset();
        else
            test::addStage(processor); // rebuilds: the menu's stage editor is gone
        test::pumpMessages(20);
        // Every switch of curve 3 must still be on.
        EXPECT_EQ(switches(curve), std::vector<float>(16, 1.0f)) << closeWindow;
    }
}

// States come from outside: whatever "enabled", "sel_pro" and "sel_cur" hold, the window opens,
// shows what the values can mean, and the next selection the user makes shows its editor.
TEST_F(StageEditors, ForeignSelectionsAndCountsNeverBlankTheEditorForGood)
{
    struct Case
    {
        juce::var enabled, selectedStage, selectedCurve;
        size_t editors;
        int visibleStage, visibleCurve;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Text and empty values fall back to stage 0 and curve 3; -7 clamps both to 0; 99 clamps the
    // curve to 6 and the stage to the last slot; 2.7 and 4.9 truncate to 2 and 4; 1e300 clamps to
    // 4, NaN gives curve 3; -4 stages build none and 1000 build five.
    const Case cases[] = {
        {3, {}, {}, 3, 0, 3},  {3, "abc", "xyz", 3, 0, 3}, {3, -7, -7, 3, 0, 0},
        {3, 99, 99, 3, -1, 6}, // the last slot, which holds no active stage
        {5, 99, 99, 5, 4, 6},  {5, 2.7, 4.9, 5, 2, 4},     {5, 1.0e300, nan, 5, 4, 3},
        {-4, 0, 3, 0, -1, 3},  {1000, 0, 3, 5, 0, 3},      {"many", "", "", 0, -1, 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "enabled " << test::textOf(c.enabled) << ", sel_pro "
                                        << test::textOf(c.selectedStage) << ", sel_cur "
                                        << test::textOf(c.selectedCurve));
        test::applySelections(processor, c.enabled, c.selectedStage, c.selectedCurve);
        auto window = test::openEditor(processor);
        ASSERT_NE(window, nullptr);
        auto& editors = window->processorEditors;
        ASSERT_EQ(editors.editors.size(), c.editors);
        EXPECT_EQ(visibleIndex(editors.editors), c.visibleStage);
        for (const auto& e : editors.editors)
            EXPECT_EQ(visibleIndex(e->editors), c.visibleCurve);
        // Painting must go through whatever these values selected.
        test::paintEditor(*window);

        // The next selection the user makes shows its stage and curve.
        if (!editors.editors.empty())
        {
            // Selecting stage 0 and curve 1 afterwards must show exactly those, whatever the
            // stored values were.
            selectStoredColour(processor, 0);
            editors.showOnly(0);
            window->parameterTabs.selectCurve(1);
            EXPECT_EQ(visibleIndex(editors.editors), 0);
            EXPECT_EQ(visibleIndex(editors.editors[0]->editors), 1);
        }
        else
        {
            // With no editors, adding a stage must build exactly one.
            test::addStage(processor);
            EXPECT_EQ(editors.editors.size(), 1u);
        }
    }
}
} // namespace

namespace
{
// With audio running and the window open, stages come and go, curves and stages are selected,
// inspectors open, "Clear" runs and texts are made, while a host thread automates the stages'
// types and node values: the stage editors read only what the audio thread publishes atomically.
TEST(StageEditorsConcurrency, RebuildsAndTextsWhileAudioAndAutomationRun)
{
    QuorlinthAudioProcessor processor;
    test::applySelections(processor, 3, 0, {});
    processor.prepareToPlay(48000.0, 256);
    test::RunningAudio audio(processor, test::sine(440.0, 0.3f), 256);
    audio.waitForBlocks(5);
    auto window = test::openEditor(processor);
    ASSERT_NE(window, nullptr);

    std::atomic<bool> stop{false};
    // Automation runs about once per millisecond: a random type and node 0's y on a random curve
    // of any of the five stages, always switching that node on.
    std::thread automation(
        [&]
        {
            juce::Random random(3);
            while (!stop)
            {
                auto* stage = processor.stages[static_cast<size_t>(random.nextInt(5))];
                stage->parameters.type.parameter->setValueNotifyingHost(random.nextFloat());
                auto& node = stage->parameters.curves[static_cast<size_t>(random.nextInt(7))].nodes[0];
                node.y.parameter->setValueNotifyingHost(random.nextFloat());
                node.on.parameter->setValueNotifyingHost(1.0f);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });

    auto& editors = window->processorEditors;
    // The loop runs on wall-clock time, 1.5 s, not on a fixed number of iterations.
    const auto end = juce::Time::getMillisecondCounter() + 1500;
    for (int i = 0; juce::Time::getMillisecondCounter() < end; ++i)
    {
        if (i % 4 == 0)
            (processor.engine.enabled < 5 && i % 8 == 0) ? test::addStage(processor) : test::removeLastStage(processor);
        // Keeps at least one stage, so the modulo below never divides by zero.
        if (processor.engine.enabled == 0)
            test::addStage(processor);
        const int stage = i % processor.engine.enabled;
        selectStoredColour(processor, stage);
        editors.showOnly(stage);
        window->parameterTabs.selectCurve(i % 7);

        auto& stageEditor = *editors.editors[static_cast<size_t>(stage)];
        auto& curveEditor = stageEditor.editors[static_cast<size_t>(i % 7)];
        // The inspector shows node 0 of the curve whose tab was just selected, the node the
        // automation thread writes.
        curveEditor.inspector.showParameterNode(stageEditor.curves->at(static_cast<size_t>(i % 7)).nodes[0]);
        curveEditor.inspector.open();
        EXPECT_TRUE(curveEditor.inspector.yFormatter(0.5f).isNotEmpty());
        if (i % 5 == 0)
        {
            // Every fifth iteration runs the menu's actions at once rather than posting them, so
            // "Clear" runs during the rebuilds.
            const auto menu = stageEditor.buildCurveMenu(i % 7);
            for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
                if (it.getItem().action != nullptr)
                    it.getItem().action();
        }
        test::paintEditor(*window);
        test::pumpMessages(5);
    }
    stop = true;
    automation.join();
    // The window is closed while the audio still runs, after automation has stopped.
    window.reset();
}
} // namespace
