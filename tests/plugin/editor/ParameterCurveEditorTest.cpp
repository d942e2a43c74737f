#include "EditorTestSupport.h"
#include "RealInput.h"
#include "framework/TestProcessor.h"
#include "support/AllocationCounter.h"
#include "support/PeerMouse.h"

#include "plugin/editor/ParameterCurveEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

// These tests put a lone curve editor, bound to the Threshold curve of a processor whose audio is
// running, on the X display (run the binary under Xvfb), and drive it with real pointer, wheel and
// key input. What they check is what the host gets: parameter values and change gestures.
namespace
{
/** Counts the host's change gestures. */
struct GestureCount : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { ++ends; }
    std::atomic<int> begins{0}, ends{0};
};

float stored(const vnt::AudioParameter& p)
{
    return p.rawValue->load();
}

class CurveEditorOnScreen : public ::testing::Test
{
protected:
    static constexpr int width = 800, height = 500;
    const juce::Point<int> origin{200, 200};

    void SetUp() override
    {
        if (!input.isAvailable())
            GTEST_SKIP() << "needs an X display with the test extension (run under Xvfb)";
        processor.prepareToPlay(48000.0, 512);
        audio = std::make_unique<test::RunningAudio>(processor, test::sine(1000.0, 0.25f));
        audio->waitForBlocks(5);
        // The editor lives in a window of its size, as in the plug-in's window.
        window.setBounds(juce::Rectangle<int>(width, height).withPosition(origin));
        editor = std::make_unique<ParameterCurveEditor<16>>(curve());
        editor->setBounds(0, 0, width, height);
        window.addAndMakeVisible(*editor);
        window.addToDesktop(0);
        window.setVisible(true);
        input.watch(window);
        // Key events go to the window with the display's input focus (no window manager gives it).
        if (auto* peer = window.getPeer())
            peer->grabFocus();
        input.moveTo(away(), 150);
        processor.addListener(&gestures);
    }

    void TearDown() override
    {
        processor.removeListener(&gestures);
        editor.reset();
        window.removeFromDesktop();
        audio.reset();
        input.settle(20);
    }

    ParameterCurve& curve() { return processor.stages[0]->parameters.curves[3]; }
    ParameterNode& node(int i) { return curve().nodes[static_cast<size_t>(i)]; }

    bool settleUntil(const std::function<bool()>& condition, int deadlineMs = 10000)
    {
        return input.settleUntil(condition, deadlineMs);
    }

    /** Waits until the audio thread has refreshed the parameters and the editor has re-placed its
        handles from them. */
    void applied()
    {
        audio->waitForBlocks(3);
        input.settle(40);
    }

    /** Writes values as the host would, then lets them reach the editor. */
    void arrange(std::initializer_list<std::pair<vnt::AudioParameter*, float>> values)
    {
        for (auto [p, v] : values)
            p->setValueWithGesture(v);
        applied();
        gestures.begins = gestures.ends = 0;
    }

    juce::Point<int> screen(juce::Point<int> local) const { return editor->localPointToGlobal(local); }
    juce::Point<int> away() const { return origin + juce::Point<int>(width + 100, height + 100); }
    juce::Point<int> centreOf(const juce::Component& handle) const { return screen(handle.getBounds().getCentre()); }

    void expectBalancedGestures() const { EXPECT_EQ(gestures.begins.load(), gestures.ends.load()); }

    QuorlinthAudioProcessor processor;
    std::unique_ptr<test::RunningAudio> audio;
    juce::Component window;
    std::unique_ptr<ParameterCurveEditor<16>> editor;
    test::RealInput input;
    GestureCount gestures;
};

TEST_F(CurveEditorOnScreen, DoubleClickAddsTheFirstFreeNodeAndRemovesItAgain)
{
    // Nodes 0 and 2 are off, node 1 is on: the click takes node 0, keeping its width and steepness.
    arrange({{&node(1).on, 1.0f}, {&node(1).x, 0.8f}, {&node(1).y, 0.9f}, {&node(0).w, 0.2f}, {&node(0).q, 4.0f}});
    EXPECT_FALSE(editor->nodes[0].isVisible());

    input.moveTo(screen({200, 150}));
    input.doubleClick();
    EXPECT_EQ(stored(node(0).on), 1.0f);
    EXPECT_FLOAT_EQ(stored(node(0).x), 200.0f / width);
    EXPECT_FLOAT_EQ(stored(node(0).y), 1.0f - 150.0f / height);
    EXPECT_FLOAT_EQ(stored(node(0).w), 0.2f);
    EXPECT_FLOAT_EQ(stored(node(0).q), 4.0f);
    EXPECT_EQ(stored(node(2).on), 0.0f);
    EXPECT_EQ(gestures.begins.load(), 3); // x, y, on: one gesture per written value
    expectBalancedGestures();

    applied();
    ASSERT_TRUE(editor->nodes[0].isVisible());
    EXPECT_EQ(editor->nodes[0].getBounds().getCentre(), juce::Point<int>(200, 150));

    // A double-click on the handle (not counted with the clicks before) switches the node off
    // again and leaves the others alone.
    input.moveTo(centreOf(editor->nodes[0]), 450);
    input.doubleClick();
    EXPECT_EQ(stored(node(0).on), 0.0f);
    EXPECT_EQ(stored(node(1).on), 1.0f);
    EXPECT_FALSE(editor->nodes[0].isVisible());
    EXPECT_FALSE(editor->inspector.isVisible());
    expectBalancedGestures();

    // With every node on, a double-click on the background adds nothing.
    for (auto& n : curve().nodes)
        n.on.setValueWithGesture(1.0f);
    node(15).x.setValueWithGesture(0.9f);
    applied();
    gestures.begins = gestures.ends = 0;
    input.moveTo(screen({100, 450}), 450);
    input.doubleClick();
    EXPECT_EQ(gestures.begins.load(), 0);
}

// A drag step that finds no mouse button held on the display ends the drag as the release would,
// at the last place the drag events gave: in a host the release itself can be held up. The drag
// here comes as events only, with no button held on the display, so the first step ends it; drag
// events and the release that come later, elsewhere, change nothing and open no inspector.
TEST_F(CurveEditorOnScreen, ADragStepWithNoButtonHeldEndsTheDragWhereTheEventsLeftIt)
{
    struct Case
    {
        const char* name;
        bool endHandle;
        juce::Point<int> press, to;
        std::function<std::vector<float>()> values;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {"end handle",
         true,
         {5, 250},
         {5, 150},
         [this] {
             return std::vector<float>{stored(curve().intercept.l), stored(curve().intercept.r)};
         },
         {0.7f, 0.7f}},
        {"node",
         false,
         {200, 250},
         {280, 150},
         [this] {
             return std::vector<float>{stored(node(0).x), stored(node(0).y)};
         },
         {0.35f, 0.7f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        arrange({{&curve().intercept.l, 0.5f},
                 {&curve().intercept.r, 0.5f},
                 {&node(0).on, 1.0f},
                 {&node(0).x, 0.25f},
                 {&node(0).y, 0.5f}});
        {
            test::PeerMouse mouse(window);
            mouse.press(screen(c.press));
            mouse.dragTo(screen(c.to));
            // The drag's next step finds no button held.
            EXPECT_TRUE(settleUntil(
                [&] {
                    return !editor->leftNode.isDragging() && !editor->rightNode.isDragging() &&
                           !editor->nodes[0].isDragging();
                }));
            EXPECT_FALSE(editor->leftNode.isDragging());
            EXPECT_FALSE(editor->rightNode.isDragging());
            EXPECT_FALSE(editor->nodes[0].isDragging());
            const auto ended = c.values();
            for (size_t i = 0; i < ended.size(); ++i)
                EXPECT_NEAR(ended[i], c.expected[i], 1.0e-6f) << i;

            mouse.dragTo(screen(c.to + juce::Point<int>(40, 80)), 2);
            mouse.release(screen(c.to + juce::Point<int>(40, 80)));
            input.settle(100);
            EXPECT_EQ(c.values(), ended);
        }
        EXPECT_FALSE(editor->inspector.isVisible());
        expectBalancedGestures();
        input.moveTo(away(), 100);
    }
}

enum class Handle
{
    leftEnd,
    node0
};

struct DragCase
{
    const char* name;
    Handle handle;
    const char* key;       // held from before the press, or nullptr
    bool keyUpMidway;      // released halfway through the drag
    juce::Point<int> move; // of the mouse, in pixels
    // Expected changes (or, with `exact`, expected values) of l, r, and (x, y) of nodes 0, 1 and 5.
    bool exact;
    float l, r;
    juce::Point<float> n0, n1, n5;
};

std::ostream& operator<<(std::ostream& os, const DragCase& c)
{
    return os << c.name;
}

class CurveEditorDrag : public CurveEditorOnScreen, public ::testing::WithParamInterface<DragCase>
{
};

// l = r = 0.5; node 0 on at (0.25, 0.5), node 1 on at (0.75, 0.4), node 5 off at (0.5, 0.5). On an
// 800 x 500 editor 100 px up is +0.2 in value and 80 px right +0.1 in position.
TEST_P(CurveEditorDrag, MovesTheHandlesTheRuleNames)
{
    const auto& c = GetParam();
    arrange({{&curve().intercept.l, 0.5f},
             {&curve().intercept.r, 0.5f},
             {&node(0).on, 1.0f},
             {&node(0).x, 0.25f},
             {&node(0).y, 0.5f},
             {&node(1).on, 1.0f},
             {&node(1).x, 0.75f},
             {&node(1).y, 0.4f},
             {&node(5).x, 0.5f},
             {&node(5).y, 0.5f}});
    const float before[] = {0.5f, 0.5f, 0.25f, 0.5f, 0.75f, 0.4f, 0.5f, 0.5f};

    // The left end handle straddles the edge: press it inside the window.
    const auto press = c.handle == Handle::leftEnd ? juce::Point<int>(5, 250) : juce::Point<int>(200, 250);
    input.moveTo(screen(press));
    if (c.key != nullptr)
        input.keyDown(c.key);
    input.press(1);
    // A first short step starts the drag; the next events restart it once, as drags do.
    input.moveTo(screen(press + c.move / 10));
    input.moveTo(screen(press + c.move / 2));
    if (c.keyUpMidway)
        input.keyUp(c.key);
    input.moveTo(screen(press + c.move));
    input.release(1);
    if (c.key != nullptr && !c.keyUpMidway)
        input.keyUp(c.key);

    const float got[] = {
        stored(curve().intercept.l), stored(curve().intercept.r), stored(node(0).x), stored(node(0).y),
        stored(node(1).x),           stored(node(1).y),           stored(node(5).x), stored(node(5).y)};
    const float want[] = {c.l, c.r, c.n0.x, c.n0.y, c.n1.x, c.n1.y, c.n5.x, c.n5.y};
    const char* names[] = {"l", "r", "node 0 x", "node 0 y", "node 1 x", "node 1 y", "node 5 x", "node 5 y"};
    for (int i = 0; i < 8; ++i)
    {
        if (c.exact)
            EXPECT_EQ(got[i], want[i]) << names[i];
        else // whole pixels, and the handles' places lag the audio thread's refresh by up to a pixel
            EXPECT_NEAR(got[i], before[i] + want[i], 0.006f) << names[i];
    }
    EXPECT_FALSE(editor->inspector.isVisible()); // a drag is no click
    for (const NodeComponent* h :
         {static_cast<NodeComponent*>(&editor->leftNode), static_cast<NodeComponent*>(&editor->rightNode)})
        EXPECT_FALSE(h->isDragging());
    for (const auto& h : editor->nodes)
        EXPECT_FALSE(h.isDragging());
    EXPECT_GT(gestures.begins.load(), 0);
    expectBalancedGestures();
}

const juce::Point<int> up{0, -100}, upRight{80, -100};

// A drag's modifier changes are measured from those it started with. Here the drag before ended
// with Ctrl held; Ctrl pressed again right after the next drag started must still bring every node.
TEST_F(CurveEditorOnScreen, CtrlPressedAfterADragStartedTakesEffectWhateverTheDragBeforeEndedWith)
{
    arrange({{&node(0).on, 1.0f},
             {&node(0).x, 0.25f},
             {&node(0).y, 0.5f},
             {&node(1).on, 1.0f},
             {&node(1).x, 0.75f},
             {&node(1).y, 0.4f}});

    // A drag of every node with Ctrl, released while Ctrl is still down.
    auto press = juce::Point<int>(200, 250);
    input.moveTo(screen(press));
    input.keyDown("Control_L");
    input.press(1);
    input.moveTo(screen(press + juce::Point<int>(0, -10)));
    input.moveTo(screen(press + juce::Point<int>(0, -50)));
    input.release(1);
    input.keyUp("Control_L");
    applied();
    const float node0Before = stored(node(0).y), node1Before = stored(node(1).y);
    ASSERT_NEAR(node1Before, 0.5f, 0.006f); // 0.4 + 50 px

    // The next drag starts with node 0 alone; Ctrl goes down before the mouse moves on.
    press = editor->nodes[0].getBounds().getCentre();
    input.moveTo(screen(press), 100);
    input.press(1);
    input.moveTo(screen(press + juce::Point<int>(0, -10)));
    input.keyDown("Control_L");
    input.moveTo(screen(press + juce::Point<int>(0, -60)));
    input.release(1);
    input.keyUp("Control_L");

    EXPECT_NEAR(stored(node(0).y), node0Before + 0.12f, 0.006f);
    EXPECT_NEAR(stored(node(1).y), node1Before + 0.1f, 0.006f); // joined for the last 50 px
    expectBalancedGestures();
}
const juce::Point<float> none{0.0f, 0.0f}, plusY{0.0f, 0.2f}, plusXY{0.1f, 0.2f};

INSTANTIATE_TEST_SUITE_P(
    Rules, CurveEditorDrag,
    ::testing::Values(
        DragCase{"end: both ends", Handle::leftEnd, nullptr, false, up, false, 0.2f, 0.2f, none, none, none},
        DragCase{"end Shift: the pressed end", Handle::leftEnd, "Shift_L", false, up, false, 0.2f, 0.0f, none, none,
                 none},
        DragCase{"end Ctrl: ends and every node, nodes vertically", Handle::leftEnd, "Control_L", false, up, false,
                 0.2f, 0.2f, plusY, plusY, plusY},
        DragCase{"node: that node", Handle::node0, nullptr, false, upRight, false, 0.0f, 0.0f, plusXY, none, none},
        DragCase{"node Shift: that node", Handle::node0, "Shift_L", false, upRight, false, 0.0f, 0.0f, plusXY, none,
                 none},
        DragCase{"node Ctrl: every node", Handle::node0, "Control_L", false, upRight, false, 0.0f, 0.0f, plusXY, plusXY,
                 plusXY},
        // Shift let go halfway: the other end joins from where it is, nothing jumps.
        DragCase{"end Shift released midway", Handle::leftEnd, "Shift_L", true, up, false, 0.2f, 0.1f, none, none,
                 none},
        // Beyond the edges the handles stop there, and the values are exactly the range's ends.
        DragCase{"end far above",
                 Handle::leftEnd,
                 nullptr,
                 false,
                 {0, -400},
                 true,
                 1.0f,
                 1.0f,
                 {0.25f, 0.5f},
                 {0.75f, 0.4f},
                 {0.5f, 0.5f}},
        DragCase{"end Shift far below",
                 Handle::leftEnd,
                 "Shift_L",
                 false,
                 {0, 400},
                 true,
                 0.0f,
                 0.5f,
                 {0.25f, 0.5f},
                 {0.75f, 0.4f},
                 {0.5f, 0.5f}},
        DragCase{"node beyond top left",
                 Handle::node0,
                 nullptr,
                 false,
                 {-350, -400},
                 true,
                 0.5f,
                 0.5f,
                 {0.0f, 1.0f},
                 {0.75f, 0.4f},
                 {0.5f, 0.5f}},
        DragCase{"node beyond bottom right",
                 Handle::node0,
                 nullptr,
                 false,
                 {700, 400},
                 true,
                 0.5f,
                 0.5f,
                 {1.0f, 0.0f},
                 {0.75f, 0.4f},
                 {0.5f, 0.5f}}));
} // namespace

namespace
{
struct WheelCase
{
    const char* key;
    float w, q;
    int notches;
    float expectedW, expectedQ;
};

std::ostream& operator<<(std::ostream& os, const WheelCase& c)
{
    return os << (c.key != nullptr ? c.key : "no key") << " w " << c.w << " q " << c.q << " notches " << c.notches;
}

class CurveEditorWheel : public CurveEditorOnScreen, public ::testing::WithParamInterface<WheelCase>
{
};

TEST_P(CurveEditorWheel, ChangesWidthOrWithCtrlSteepnessWithinTheirRanges)
{
    const auto& c = GetParam();
    arrange({{&node(0).on, 1.0f}, {&node(0).x, 0.25f}, {&node(0).y, 0.5f}, {&node(0).w, c.w}, {&node(0).q, c.q}});
    input.moveTo(centreOf(editor->nodes[0]));
    if (c.key != nullptr)
        input.keyDown(c.key);
    input.wheel(c.notches);
    if (c.key != nullptr)
        input.keyUp(c.key);
    EXPECT_NEAR(stored(node(0).w), c.expectedW, 1.0e-5f);
    EXPECT_NEAR(stored(node(0).q), c.expectedQ, 1.0e-5f);
    EXPECT_EQ(gestures.begins.load(), std::abs(c.notches)); // one per notch
    expectBalancedGestures();
}

// A notch of the display's wheel is 50 / 256.
constexpr float notch = 50.0f / 256.0f;

INSTANTIATE_TEST_SUITE_P(Notches, CurveEditorWheel,
                         ::testing::Values(WheelCase{nullptr, 0.5f, 2.0f, 1, 0.5f + 0.1f * notch, 2.0f},
                                           WheelCase{nullptr, 0.5f, 2.0f, -2, 0.5f - 0.2f * notch, 2.0f},
                                           WheelCase{nullptr, 0.99f, 2.0f, 1, 1.0f, 2.0f},
                                           WheelCase{nullptr, 0.01f, 2.0f, -1, 0.0f, 2.0f},
                                           WheelCase{"Control_L", 0.5f, 2.0f, 1, 0.5f, 2.0f + notch},
                                           WheelCase{"Control_L", 0.5f, 9.9f, 1, 0.5f, 10.0f},
                                           WheelCase{"Control_L", 0.5f, 1.1f, -1, 0.5f, 1.0f}));

struct ClickCase
{
    juce::Point<int> move;
    bool drags;
};

std::ostream& operator<<(std::ostream& os, const ClickCase& c)
{
    return os << "move " << c.move.toString();
}

class CurveEditorClick : public CurveEditorOnScreen, public ::testing::WithParamInterface<ClickCase>
{
};

// The press point moved by less than 2.5 px (rounded, under 3) is a click that opens the inspector;
// from 3 px on it is a drag.
TEST_P(CurveEditorClick, SmallMovesClickLargerOnesDrag)
{
    const auto& c = GetParam();
    arrange({{&node(0).on, 1.0f}, {&node(0).x, 0.25f}, {&node(0).y, 0.5f}});
    const auto press = centreOf(editor->nodes[0]);
    input.moveTo(press);
    input.press(1);
    input.moveTo(press + c.move);
    input.release(1);

    EXPECT_EQ(editor->inspector.isVisible(), !c.drags);
    EXPECT_EQ(editor->inspector.isTimerRunning(), !c.drags);
    EXPECT_EQ(editor->inspector.nodeIndex, 0);
    if (c.drags)
    {
        EXPECT_FLOAT_EQ(stored(node(0).x), (200.0f + static_cast<float>(c.move.x)) / width);
        EXPECT_FLOAT_EQ(stored(node(0).y), 1.0f - (250.0f + static_cast<float>(c.move.y)) / height);
    }
    else
    {
        EXPECT_EQ(stored(node(0).x), 0.25f);
        EXPECT_EQ(stored(node(0).y), 0.5f);
        EXPECT_EQ(gestures.begins.load(), 0);
    }
    expectBalancedGestures();
}

INSTANTIATE_TEST_SUITE_P(Threshold, CurveEditorClick,
                         ::testing::Values(ClickCase{{0, 0}, false}, ClickCase{{2, 1}, false}, // 2.24 px
                                           ClickCase{{2, 2}, true},                            // 2.83 px
                                           ClickCase{{3, 0}, true}, ClickCase{{0, -12}, true}));

TEST_F(CurveEditorOnScreen, InspectorOpensShowsTakesTypedValuesAndCloses)
{
    arrange({{&curve().intercept.l, 0.3f},
             {&curve().intercept.r, 0.7f},
             {&node(0).on, 1.0f},
             {&node(0).x, 0.25f},
             {&node(0).y, 0.5f},
             {&node(0).w, 0.5f},
             {&node(0).q, 2.0f},
             {&node(1).on, 1.0f},
             {&node(1).x, 0.75f},
             {&node(1).y, 0.5f}});
    auto& inspector = editor->inspector;
    EXPECT_EQ(inspector.getBounds(), juce::Rectangle<int>(310, 408, 180, 80)); // centred, 12 px above the bottom

    // Hovering shows the read-out on the handle and binds the still closed inspector.
    input.moveTo(centreOf(editor->nodes[0]));
    EXPECT_TRUE(editor->info.isVisible());
    EXPECT_EQ(editor->info.attachedNode.getComponent(), &editor->nodes[0]);
    EXPECT_FALSE(inspector.isVisible());
    EXPECT_EQ(inspector.nodeIndex, 0);

    input.click();
    ASSERT_TRUE(inspector.isVisible());
    EXPECT_EQ(inspector.getTimerInterval(), 33);
    const auto texts = [&]
    {
        return juce::StringArray{inspector.xLabel.label.getText(), inspector.yLabel.label.getText(),
                                 inspector.wLabel.label.getText(), inspector.qLabel.label.getText()};
    };
    EXPECT_EQ(texts(), juce::StringArray({"0.25", "0.50", "50.0 %", "2.00"}));
    EXPECT_EQ(inspector.xLabel.getBounds(), juce::Rectangle<int>(0, 16, 90, 32));
    EXPECT_EQ(inspector.qLabel.getBounds(), juce::Rectangle<int>(90, 48, 90, 32));

    // Another handle hovered while it is open rebinds it, without the read-out.
    input.moveTo(away());
    input.moveTo(centreOf(editor->nodes[1]));
    EXPECT_EQ(inspector.nodeIndex, 1);
    EXPECT_FALSE(editor->info.isVisible());
    input.moveTo(centreOf(editor->nodes[0]));
    EXPECT_EQ(inspector.nodeIndex, 0);

    // Typed values are written once each, within the range.
    struct Typed
    {
        vnt::ui::ParameterLabel& field;
        const char* text;
        vnt::AudioParameter& parameter;
        float stored;
        const char* shown;
    };
    const Typed typed[] = {{inspector.wLabel, "25", node(0).w, 0.25f, "25.0 %"},
                           {inspector.xLabel, "0.75", node(0).x, 0.75f, "0.75"},
                           {inspector.qLabel, "12", node(0).q, 10.0f, "10.00"}};
    for (const auto& t : typed)
    {
        gestures.begins = gestures.ends = 0;
        input.moveTo(screen(t.field.getBounds().getCentre() + inspector.getPosition()));
        input.click();
        ASSERT_TRUE(t.field.label.isBeingEdited()) << t.text;
        input.type(t.text);
        input.keyDown("Return");
        input.keyUp("Return");
        EXPECT_FLOAT_EQ(stored(t.parameter), t.stored) << t.text;
        EXPECT_EQ(gestures.begins.load(), 1) << t.text;
        expectBalancedGestures();
        applied();
        EXPECT_EQ(t.field.label.getText(), t.shown);
    }

    // A value the host changes shows within a refresh or two.
    node(0).y.setValueWithGesture(0.8f);
    settleUntil([&] { return inspector.yLabel.label.getText() == "0.80"; });
    EXPECT_EQ(inspector.yLabel.label.getText(), "0.80");

    input.moveTo(screen(inspector.closeButton.getBounds().getCentre() + inspector.getPosition()));
    input.click();
    EXPECT_FALSE(inspector.isVisible());
    EXPECT_FALSE(inspector.isTimerRunning());

    // An end handle's click opens it on both end values, without width and steepness.
    input.moveTo(screen({5, editor->leftNode.getBounds().getCentreY()}));
    input.click();
    ASSERT_TRUE(inspector.isVisible());
    EXPECT_EQ(inspector.nodeIndex, -1);
    EXPECT_FALSE(inspector.wLabel.isVisible());
    EXPECT_FALSE(inspector.qLabel.isVisible());
    EXPECT_EQ(inspector.xLabel.getBounds(), juce::Rectangle<int>(0, 16, 90, 64));
    EXPECT_EQ(inspector.xLabel.label.getText(), "0.30");
    EXPECT_EQ(inspector.yLabel.label.getText(), "0.70");
    expectBalancedGestures();
}

// The open inspector reads the stored values, not the audio thread's refreshed copies, and leaves
// those copies to the audio thread.
TEST_F(CurveEditorOnScreen, InspectorRefreshLeavesTheAudioThreadsValuesAlone)
{
    arrange({{&node(0).on, 1.0f}, {&node(0).x, 0.25f}, {&node(0).y, 0.5f}, {&node(0).q, 2.0f}});
    input.moveTo(centreOf(editor->nodes[0]));
    input.click();
    ASSERT_TRUE(editor->inspector.isVisible());

    audio.reset(); // nothing refreshes the parameters any more
    node(0).q.parameter->setValueNotifyingHost(node(0).q.parameter->convertTo0to1(7.5f)); // the host
    settleUntil([&] { return editor->inspector.qLabel.label.getText() == "7.50"; });
    EXPECT_EQ(editor->inspector.qLabel.label.getText(), "7.50");
    EXPECT_EQ(static_cast<float>(node(0).q.typedModulatedValue), 2.0f);
}

TEST_F(CurveEditorOnScreen, DrawsTheEnginesCurveWithoutItsLimit)
{
    // The bump of a node at the centre over a line at 0: 0.9646746 at its centre (the engine's
    // value), and the path at that pixel; and over a line at 0.5 with y 1 a sum above 1 stays.
    arrange({{&curve().intercept.l, 0.0f},
             {&curve().intercept.r, 0.0f},
             {&node(0).on, 1.0f},
             {&node(0).x, 0.5f},
             {&node(0).y, 1.0f},
             {&node(0).w, 0.5f},
             {&node(0).q, 2.0f}});
    ASSERT_EQ(editor->samples.size(), 400u);
    EXPECT_NEAR(editor->samples[200], 0.9646746f, 1.0e-6f);
    EXPECT_EQ(editor->samples[200], curve().valueAt(0.5f));
    EXPECT_NEAR(editor->samples[100], 0.8789143f, 1.0e-6f);
    EXPECT_NEAR(editor->samples[0], 0.5f, 1.0e-6f);

    // The 1 px line through (400, 17.66): its brightest pixel in column 400 is on row 17.
    const auto image = editor->createComponentSnapshot(editor->getLocalBounds());
    int brightest = -1, best = 0;
    for (int y = 13; y < height; ++y) // above row 13 lies the node's handle
    {
        const int alpha = image.getPixelAt(400, y).getAlpha();
        if (alpha > best)
            best = alpha, brightest = y;
    }
    EXPECT_EQ(brightest, static_cast<int>((1.0f - 0.9646746f) * height));
    EXPECT_EQ(image.getPixelAt(400, 15).getAlpha(), 0);
    EXPECT_EQ(image.getPixelAt(400, 20).getAlpha(), 0);

    arrange({{&curve().intercept.l, 0.5f},
             {&curve().intercept.r, 0.5f},
             {&node(1).on, 1.0f},
             {&node(1).x, 0.5f},
             {&node(1).y, 1.0f},
             {&node(1).w, 0.5f},
             {&node(1).q, 2.0f}});
    EXPECT_GT(editor->samples[200], 1.0f);
    EXPECT_LT(editor->curvePath.getBounds().getY(), 0.0f);
}

struct MenuCase
{
    const char* name;
    bool onHandle;
    bool deleteEditorFirst;
};

std::ostream& operator<<(std::ostream& os, const MenuCase& c)
{
    return os << c.name;
}

class CurveEditorMenu : public CurveEditorOnScreen, public ::testing::WithParamInterface<MenuCase>
{
};

juce::Component* findOpenMenu()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent(i); c != nullptr && c->getName() == "menu" && c->isVisible())
            return c;
    return nullptr;
}

TEST_P(CurveEditorMenu, RightClickOnTheBackgroundOnlyAndNoActionOnceTheEditorIsGone)
{
    const auto& c = GetParam();
    arrange({{&node(0).on, 1.0f}, {&node(0).x, 0.25f}, {&node(0).y, 0.5f}});
    bool chosen = false;
    editor->createMenu = [&chosen]
    {
        juce::PopupMenu menu;
        menu.addItem("Choose", [&chosen] { chosen = true; });
        return menu;
    };

    input.moveTo(c.onHandle ? centreOf(editor->nodes[0]) : screen({600, 100}));
    input.click(3);
    // What the click opens: the menu on the background, the inspector on a handle.
    settleUntil([&] { return findOpenMenu() != nullptr || editor->inspector.isVisible(); });
    auto* menu = findOpenMenu();
    if (c.onHandle)
    {
        EXPECT_EQ(menu, nullptr);
        EXPECT_TRUE(editor->inspector.isVisible()); // a click without a drag, whatever the button
        return;
    }
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(editor->inspector.isVisible());
    juce::Component* item = nullptr;
    for (auto* child : menu->getChildren())
        if (child->getHeight() == 28)
            item = child;
    ASSERT_NE(item, nullptr);
    const auto itemCentre = item->getScreenBounds().getCentre();

    if (c.deleteEditorFirst) // as a rebuild of the stage editors does, the window staying
        editor.reset();
    input.moveTo(itemCentre, 300); // menus ignore clicks right after they open
    input.click();
    // The menu closes, and a chosen item's action follows it.
    settleUntil([&] { return findOpenMenu() == nullptr && chosen == !c.deleteEditorFirst; });
    EXPECT_EQ(chosen, !c.deleteEditorFirst);
    EXPECT_EQ(findOpenMenu(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, CurveEditorMenu,
                         ::testing::Values(MenuCase{"background", false, false}, MenuCase{"handle", true, false},
                                           MenuCase{"editor gone", false, true}));

// The menu opens at the press, downwards, also low on the screen where there is room below.
TEST_F(CurveEditorOnScreen, MenuOpensDownwardsAtThePress)
{
    editor->createMenu = []
    {
        juce::PopupMenu menu;
        for (int i = 0; i < 6; ++i)
            menu.addItem("Item " + juce::String(i), [] {});
        return menu;
    };
    for (const auto local : {juce::Point<int>(300, 60), juce::Point<int>(300, 420)})
    {
        SCOPED_TRACE(local.toString());
        input.moveTo(screen(local));
        input.click(3);
        settleUntil([] { return findOpenMenu() != nullptr; });
        auto* menu = findOpenMenu();
        ASSERT_NE(menu, nullptr);
        const auto at = screen(local);
        EXPECT_NEAR(menu->getScreenX(), at.x, 2);
        EXPECT_NEAR(menu->getScreenY(), at.y, 2);
        juce::PopupMenu::dismissAllActiveMenus();
        settleUntil([] { return findOpenMenu() == nullptr; });
    }
}
} // namespace

// The read-out sits 10 px up and left of its point and flips right or down near the edges.
TEST(CurveEditorReadOut, SitsUpLeftOfItsPointAndFlipsNearTheEdges)
{
    juce::Component parent;
    parent.setSize(800, 500);
    InfoComponent info;
    parent.addChildComponent(info);
    info.setSize(80, 40);
    struct Case
    {
        float x, y;
        juce::Point<int> topLeft;
        const char* xText;
    };
    const Case cases[] = {{0.5f, 0.5f, {310, 200}, "0.5"},
                          {0.05f, 0.5f, {50, 200}, "0.05"},
                          {0.5f, 0.95f, {310, 35}, "0.5"},
                          {0.0f, 1.0f, {10, 10}, "0"}};
    for (const auto& c : cases)
    {
        info.setValues(c.x, c.y);
        EXPECT_EQ(info.getPosition(), c.topLeft) << c.x << ", " << c.y;
        EXPECT_EQ(info.xText, c.xText);
    }
    info.yFormatter = [](float v) { return juce::String(v * 100.0f) + " %"; };
    info.setValues(-1.0f, 0.25f);
    EXPECT_EQ(info.yText, "25 %");
    EXPECT_TRUE(info.xText.isEmpty());
}

// Run under ThreadSanitizer: the editor's 8 ms steps and the open inspector's refresh read what the
// audio thread refreshes while the host automates and the user edits. No display needed.
TEST(CurveEditorConcurrency, InspectorOpenWhileAudioRunsAndTheHostAutomates)
{
    QuorlinthAudioProcessor processor;
    processor.prepareToPlay(48000.0, 512);
    auto& curve = processor.stages[0]->parameters.curves[3];
    auto& node = curve.nodes[0];
    node.on.setValueWithGesture(1.0f);

    ParameterCurveEditor<16> editor(curve);
    editor.setBounds(0, 0, 800, 500);
    editor.setVisible(true);
    editor.inspector.showParameterNode(node);
    editor.inspector.open();

    test::RunningAudio audio(processor, test::sine(1000.0, 0.25f));
    std::atomic<bool> stop{false};
    std::thread host(
        [&]
        {
            for (int i = 0; !stop; ++i)
            {
                node.w.parameter->setValueNotifyingHost(static_cast<float>(i % 100) / 100.0f);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    for (int i = 0; i < 30; ++i)
    {
        node.y.setValueWithGesture(static_cast<float>(i % 10) / 10.0f); // the user, on the message thread
        test::pumpMessages(10);
    }
    stop = true;
    host.join();
    audio.waitForBlocks(2);
    test::pumpMessages(50);
    EXPECT_TRUE(editor.inspector.isTimerRunning());
    EXPECT_EQ(editor.inspector.yLabel.label.getText(), "0.90");
}

// Every curve editor of every active stage steps every 8 ms, shown or not: a step allocates nothing.
TEST(CurveEditorStep, AllocatesNothing)
{
    if (!test::AllocationCounter::isAvailable())
        GTEST_SKIP() << "no allocation counting in sanitizer builds";
    QuorlinthAudioProcessor processor;
    auto& curve = processor.stages[0]->parameters.curves[3];
    for (auto& node : curve.nodes)
    {
        node.on.setValueWithGesture(1.0f);
        node.on.updateModulatedValue();
    }
    ParameterCurveEditor<16> editor(curve);
    editor.setBounds(0, 0, 800, 500);
    editor.timerCallback();
    long allocations = 0;
    {
        const test::AllocationCounter counter;
        for (int i = 0; i < 10; ++i)
            editor.timerCallback();
        allocations = counter.count();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_FALSE(editor.curvePath.isEmpty());
}
