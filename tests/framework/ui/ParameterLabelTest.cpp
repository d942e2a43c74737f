/*
 * Tests a label bound to a parameter. Any mouse press opens an empty editor that filters what is
 * typed. Return, focus loss, or a press or wheel elsewhere parses the text and writes it as one
 * host change gesture; Escape, or text that yields no finite number, keeps the stored value and
 * brings back the shown text. BoundLabel ties a recording processor, a float parameter, a HostEar
 * listener and the label together. The table tests drive the editor directly, off screen.
 * LabelWindow and OtherWindow put real windows on the display and inject mouse, key and wheel
 * events through their peers, pumping messages so posted notifications arrive before each check.
 */
#include "framework/TestProcessor.h"
#include "support/OnScreen.h"
#include "support/PeerMouse.h"
#include "support/UiTestSupport.h"

#include "framework/parameters/Parameter.h"
#include "framework/ui/ParameterLabel.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace
{
/** Counts what the host hears: values and change gestures. */
struct HostEar : juce::AudioProcessorListener
{
    // Each callback only counts, so one committed edit shows as values, begins and ends all equal
    // to 1, and an edit that writes nothing leaves all three at 0.
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override { ++values; }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { ++ends; }
    int values = 0, begins = 0, ends = 0;
};

/** A label bound to a float parameter with the range 1 … 10, showing 2. */
struct BoundLabel
{
    // The listener is attached first so the counts cover everything the label does afterwards.
    // updateText must come after the parameter and suffix are set; it yields the "2.0 x" the
    // commit table starts from.
    BoundLabel()
    {
        processor.addListener(&ear);
        label.setSize(90, 32);
        label.parameter = &q;
        label.suffix = " x";
        label.updateText();
    }
    // The listener has to be removed here because ear, declared after processor, is destroyed
    // before it.
    ~BoundLabel() { processor.removeListener(&ear); }

    // Reads the plain value by the ID "q" (in the 1 … 10 range, not normalised), which is what the
    // table's stored column holds.
    float stored() const { return processor.parameterState.getRawParameterValue("q")->load(); }

    test::RecordingProcessor processor;
    // Constructed after processor, which it is given at construction, and destroyed before it.
    vnt::Parameter<float> q{&processor, "q"};
    HostEar ear;
    vnt::ui::ParameterLabel label;
};

// The three ways the commit table ends an open edit.
enum class Close
{
    returnKey,
    escapeKey,
    focusLoss
};

// Which parser the test installs; plainNumber leaves the label's own parsing in place.
enum class Parse
{
    plainNumber,
    doubled,
    alwaysNaN,
    alwaysMinusInfinity
};

// One row of the commit table: raw input, the text the filter keeps, how the edit ends, the
// parser, the expected plain value afterwards, and how many begin/end/value notifications the host
// should hear (0 or 1).
struct CommitCase
{
    const char* typed;
    const char* editorText; // what the filter lets through
    Close close;
    Parse parse;
    float stored;
    int gestures;
};

// Lets gtest print a readable row on failure; the enums print as their declaration index, e.g.
// focusLoss as 2.
std::ostream& operator<<(std::ostream& os, const CommitCase& c)
{
    return os << '"' << c.typed << "\" close " << static_cast<int>(c.close) << " parse " << static_cast<int>(c.parse);
}

class ParameterLabelCommit : public ::testing::TestWithParam<CommitCase>
{
};

TEST_P(ParameterLabelCommit, WritesOnceOrKeepsTheValue)
{
    const auto& c = GetParam();
    BoundLabel f;
    // The doubled parser reads the leading number with getFloatValue and doubles it; the NaN and
    // minus-infinity parsers check that non-finite results are rejected, which is why their rows
    // expect no gestures.
    switch (c.parse)
    {
    case Parse::plainNumber:
        break;
    case Parse::doubled:
        f.label.parser = [](const juce::String& t) { return 2.0f * t.getFloatValue(); };
        break;
    case Parse::alwaysNaN:
        f.label.parser = [](const juce::String&) { return std::numeric_limits<float>::quiet_NaN(); };
        break;
    case Parse::alwaysMinusInfinity:
        f.label.parser = [](const juce::String&) { return -std::numeric_limits<float>::infinity(); };
        break;
    }
    // onCommit must fire exactly once per closed edit, even when nothing is written (Escape, empty
    // or unparsable text).
    int commits = 0;
    f.label.onCommit = [&] { ++commits; };
    ASSERT_EQ(f.label.label.getText(), "2.0 x");

    f.label.mouseDown(test::mouseEventOn(f.label, juce::ModifierKeys::rightButtonModifier)); // any button edits
    auto* editor = f.label.label.getCurrentTextEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getText(), ""); // opens empty
    // Off screen the label never has the keyboard focus, so the change message of real typing
    // would already read as a focus loss: the typed text goes through the filter and into the
    // editor silently, and only the closing key or focus loss reaches the label (the on-screen
    // test below types for real).
    editor->setText(f.label.filterNewText(*editor, c.typed), false);
    // The filter keeps digits, point, minus and some letters: "a7b.5z" becomes "7.5" and "xyz"
    // becomes empty, but "k." and "1k5" pass unchanged.
    EXPECT_EQ(editor->getText(), c.editorText);

    switch (c.close)
    {
    case Close::returnKey:
        editor->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        break;
    case Close::escapeKey:
        editor->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
        break;
    case Close::focusLoss:
        editor->focusLost(juce::Component::focusChangedDirectly);
        break;
    }
    test::pumpMessages(30); // the editor reports keys and focus through posted messages

    EXPECT_FALSE(f.label.label.isBeingEdited());
    EXPECT_EQ(commits, 1);
    // Out-of-range values are clamped: "50" and the 43-digit number store 10, "-3" stores 1.
    EXPECT_FLOAT_EQ(f.stored(), c.stored);
    EXPECT_EQ(f.ear.begins, c.gestures);
    EXPECT_EQ(f.ear.ends, c.gestures);
    EXPECT_EQ(f.ear.values, c.gestures);
    // When nothing was written, the label must show the old value again rather than what was
    // typed.
    if (c.gestures == 0)
    {
        EXPECT_EQ(f.label.label.getText(), "2.0 x"); // the shown text comes back
    }
    // The modulated value is refreshed before updateText so the label formats the stored value,
    // e.g. 7.5 becomes "7.5" plus " x".
    f.q.updateModulatedValue();
    f.label.updateText();
    EXPECT_EQ(f.label.label.getText(), juce::String(c.stored, 1) + " x");
}

// "1k5" with the doubled parser reads 1 and stores 2, the starting value, yet still counts one
// gesture because a write happened; "-" and "k." pass the filter but parse to nothing, so they
// keep 2.
INSTANTIATE_TEST_SUITE_P(
    Table, ParameterLabelCommit,
    ::testing::Values(CommitCase{"5", "5", Close::returnKey, Parse::plainNumber, 5.0f, 1},
                      CommitCase{"a7b.5z", "7.5", Close::returnKey, Parse::plainNumber, 7.5f, 1},
                      CommitCase{"4", "4", Close::focusLoss, Parse::plainNumber, 4.0f, 1},
                      CommitCase{"5", "5", Close::escapeKey, Parse::plainNumber, 2.0f, 0},
                      CommitCase{"", "", Close::returnKey, Parse::plainNumber, 2.0f, 0},
                      CommitCase{"xyz", "", Close::returnKey, Parse::plainNumber, 2.0f, 0},
                      CommitCase{"50", "50", Close::returnKey, Parse::plainNumber, 10.0f, 1},
                      CommitCase{"-3", "-3", Close::returnKey, Parse::plainNumber, 1.0f, 1},
                      CommitCase{"1000000000000000000000000000000000000000000",
                                 "1000000000000000000000000000000000000000000", Close::returnKey, Parse::plainNumber,
                                 10.0f, 1},
                      CommitCase{"-", "-", Close::returnKey, Parse::plainNumber, 2.0f, 0},
                      CommitCase{"k.", "k.", Close::focusLoss, Parse::plainNumber, 2.0f, 0},
                      CommitCase{"1k5", "1k5", Close::returnKey, Parse::doubled, 2.0f, 1}, // "1k5" reads 1, doubled
                      CommitCase{"3", "3", Close::returnKey, Parse::doubled, 6.0f, 1},
                      CommitCase{"3", "3", Close::returnKey, Parse::alwaysNaN, 2.0f, 0},
                      CommitCase{"3", "3", Close::focusLoss, Parse::alwaysMinusInfinity, 2.0f, 0}));

/** A window on the display with a bound label and a neighbour that takes keyboard focus, driven
    through the window's peer as the display's events would be. */
struct LabelWindow
{
    // The label sits at 10,10 with its 90x32 size, and the neighbour at 150,10 clear of it. The
    // peer is null when the window cannot be put on screen, which each test asserts. Focus is
    // awaited because key injection needs a focused peer.
    LabelWindow()
    {
        window.setBounds(200, 200, 300, 60);
        f.label.setTopLeftPosition(10, 10);
        neighbour.setBounds(150, 10, 90, 32);
        neighbour.setWantsKeyboardFocus(true);
        window.addAndMakeVisible(f.label);
        window.addAndMakeVisible(neighbour);
        test::putOnScreen(window);
        peer = window.getPeer();
        if (peer != nullptr)
        {
            peer->grabFocus();
            test::runMessagesUntil([this] { return peer->isFocused(); });
        }
    }
    // Pumping after leaving the desktop lets teardown messages run while the components still
    // exist.
    ~LabelWindow()
    {
        window.removeFromDesktop();
        test::pumpMessages(20);
    }

    // The peer takes positions in window coordinates, so the centre is converted from the target's
    // own space.
    juce::Point<float> centreOf(juce::Component& c) const
    {
        return window.getLocalPoint(&c, c.getLocalBounds().getCentre()).toFloat();
    }
    // currentModifiers is set to match each event and cleared afterwards, so later events see no
    // held button; the release comes 60 ms after the press.
    void click(juce::Component& target)
    {
        const auto at = centreOf(target);
        const auto t = juce::Time::currentTimeMillis();
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::leftButtonModifier;
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys::currentModifiers,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, t);
        juce::ModifierKeys::currentModifiers = {};
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, {},
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               t + 60);
        test::pumpMessages(30);
    }
    // Each char is sent as a key press whose text character is the char itself.
    void type(const char* text)
    {
        for (auto* c = text; *c != 0; ++c)
            peer->handleKeyPress(juce::KeyPress(*c, {}, static_cast<juce::juce_wchar>(*c)));
        test::pumpMessages(30);
    }
    void press(int key)
    {
        peer->handleKeyPress(juce::KeyPress(key));
        test::pumpMessages(30);
    }
    // Sends one wheel event with a fixed positive vertical delta at the target's centre.
    void wheelOver(juce::Component& target)
    {
        peer->handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, centreOf(target),
                               juce::Time::currentTimeMillis(), {0.0f, 50.0f / 256.0f, false, false, false});
        test::pumpMessages(30);
    }

    // Declared first so it is destroyed last, after the label and neighbour it contains.
    juce::Component window;
    BoundLabel f;
    juce::Component neighbour;
    juce::ComponentPeer* peer = nullptr;
};

TEST(ParameterLabel, OnScreenKeysCommitOnReturnAndRestoreOnEscape)
{
    if (!test::PeerMouse::haveDisplay())
        GTEST_SKIP() << "needs a display (run under Xvfb)";
    LabelWindow w;
    ASSERT_NE(w.peer, nullptr);
    auto& f = w.f;

    w.click(f.label);
    ASSERT_TRUE(f.label.label.isBeingEdited());
    auto* editor = f.label.label.getCurrentTextEditor();
    // Without keyboard focus the injected keys would never reach the editor, so the rest cannot be
    // checked.
    if (!editor->hasKeyboardFocus(false))
        GTEST_SKIP() << "the display gives no keyboard focus";
    w.type("a7x.5");
    EXPECT_TRUE(f.label.label.isBeingEdited()); // typing alone commits nothing
    EXPECT_EQ(editor->getText(), "7.5");
    w.press(juce::KeyPress::returnKey);
    EXPECT_FALSE(f.label.label.isBeingEdited());
    EXPECT_FLOAT_EQ(f.stored(), 7.5f);
    EXPECT_EQ(f.ear.begins, 1);
    EXPECT_EQ(f.ear.ends, 1);

    // Refreshing the modulated value lets the label show 7.5 again when Escape restores the text.
    f.q.updateModulatedValue();
    w.click(f.label);
    ASSERT_TRUE(f.label.label.isBeingEdited());
    w.type("3");
    w.press(juce::KeyPress::escapeKey);
    EXPECT_FALSE(f.label.label.isBeingEdited());
    // Escape writes nothing: the value stays 7.5 and no second gesture begins.
    EXPECT_FLOAT_EQ(f.stored(), 7.5f);
    EXPECT_EQ(f.ear.begins, 1);
    EXPECT_EQ(f.label.label.getText(), "7.5 x");
}

// In a host the framework's late handling of a focus gain hands the keyboard focus back to what had
// it before the click that opened the editor: the open editor takes it back, so typing still lands.
TEST(ParameterLabel, OnScreenFocusTakenWhileEditingComesBack)
{
    if (!test::PeerMouse::haveDisplay())
        GTEST_SKIP() << "needs a display (run under Xvfb)";
    LabelWindow w;
    ASSERT_NE(w.peer, nullptr);
    w.click(w.f.label);
    ASSERT_TRUE(w.f.label.label.isBeingEdited());
    auto* editor = w.f.label.label.getCurrentTextEditor();
    if (!editor->hasKeyboardFocus(false))
        GTEST_SKIP() << "the display gives no keyboard focus";

    // Focus moves away while editing; the open editor is expected to take it back through posted
    // messages, so the wait polls for that.
    w.neighbour.grabKeyboardFocus();
    test::runMessagesUntil([&] { return editor->hasKeyboardFocus(false); });
    EXPECT_TRUE(editor->hasKeyboardFocus(false));
    w.type("4");
    w.press(juce::KeyPress::returnKey);
    EXPECT_FALSE(w.f.label.label.isBeingEdited());
    EXPECT_FLOAT_EQ(w.f.stored(), 4.0f);

    // With no edit open, focus stays where it was put.
    w.neighbour.grabKeyboardFocus();
    // Enough pumping for any reclaim to have happened, proving none does without an open edit.
    test::pumpMessages(50);
    EXPECT_TRUE(w.neighbour.hasKeyboardFocus(false));
}

// A wheel anywhere but over the editor commits the edit, as a click elsewhere does; over the field
// itself it nudges nothing more.
TEST(ParameterLabel, OnScreenWheelEndsTheOpenEditAndCommitsIt)
{
    if (!test::PeerMouse::haveDisplay())
        GTEST_SKIP() << "needs a display (run under Xvfb)";
    // Each position gets a fresh window, so the counts start at zero.
    for (const bool overNeighbour : {true, false})
    {
        SCOPED_TRACE(overNeighbour ? "wheel over the neighbour" : "wheel over the edited field");
        LabelWindow w;
        ASSERT_NE(w.peer, nullptr);
        w.click(w.f.label);
        ASSERT_TRUE(w.f.label.label.isBeingEdited());
        if (!w.f.label.label.getCurrentTextEditor()->hasKeyboardFocus(false))
            GTEST_SKIP() << "the display gives no keyboard focus";
        w.type("6");
        // The cast gives both branches of the conditional the same type, juce::Component&.
        w.wheelOver(overNeighbour ? w.neighbour : static_cast<juce::Component&>(w.f.label));
        EXPECT_FALSE(w.f.label.label.isBeingEdited());
        // Either way the typed 6 is written once and the wheel adds no step of its own.
        EXPECT_FLOAT_EQ(w.f.stored(), 6.0f);
        EXPECT_EQ(w.f.ear.begins, 1);
        EXPECT_EQ(w.f.ear.ends, 1);
    }
}

// The formatter gets the plain value 2 and returns "20.00"; the suffix is still appended, while
// shownValue keeps the unformatted value.
TEST(ParameterLabel, FormatterAndSuffixMakeTheText)
{
    BoundLabel f;
    f.label.formatter = [](float v) { return juce::String(v * 10.0f, 2); };
    f.label.updateText();
    EXPECT_EQ(f.label.label.getText(), "20.00 x");
    EXPECT_FLOAT_EQ(f.label.shownValue, 2.0f);
}

// With no parameter, both a Return commit and a wheel step run, yet the host hears nothing: the
// sum of all counts stays 0.
TEST(ParameterLabel, AnUnboundLabelEditsButWritesNothing)
{
    test::RecordingProcessor processor;
    HostEar ear;
    processor.addListener(&ear);
    vnt::ui::ParameterLabel label;
    label.setSize(90, 32);
    label.beginEditing();
    ASSERT_NE(label.label.getCurrentTextEditor(), nullptr);
    auto* editor = label.label.getCurrentTextEditor();
    editor->setText("5", false);
    editor->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    test::pumpMessages(30);
    juce::MouseWheelDetails wheel{0.0f, 0.5f, false, false, false};
    label.mouseWheelMove(test::mouseEventOn(label, {}), wheel);
    EXPECT_EQ(ear.values + ear.begins + ear.ends, 0);
    processor.removeListener(&ear);
}

TEST(ParameterLabel, ClosingWithAnOpenEditorWritesNothing)
{
    BoundLabel f;
    {
        // Destroyed with its edit open and "7K" typed; pumping afterwards lets any posted commit
        // run, which must write nothing.
        vnt::ui::ParameterLabel doomed;
        doomed.parameter = &f.q;
        doomed.beginEditing();
        ASSERT_NE(doomed.label.getCurrentTextEditor(), nullptr);
        doomed.label.getCurrentTextEditor()->insertTextAtCaret("x7K?");
        // The filter keeps the digit and K but drops x and ?.
        EXPECT_EQ(doomed.label.getCurrentTextEditor()->getText(), "7K"); // the editor filters typing
    }
    test::pumpMessages(30);
    EXPECT_EQ(f.ear.begins, 0);
    EXPECT_FLOAT_EQ(f.stored(), 2.0f);
}

// One wheel step: start and expected end as normalised values, the wheel delta, its reversed flag
// and whether shift is held.
struct WheelCase
{
    float startNormalised;
    float deltaY;
    bool reversed;
    bool shift;
    float endNormalised;
};

class ParameterLabelWheel : public ::testing::TestWithParam<WheelCase>
{
};

TEST_P(ParameterLabelWheel, OneStepMovesTheNormalisedValue)
{
    const auto& c = GetParam();
    test::RecordingProcessor processor;
    // With a 0 … 1 range, the normalised value equals the plain one.
    vnt::Parameter<float> f(&processor, "f"); // 0 … 1
    f.setNormalisedValue(c.startNormalised);
    f.updateModulatedValue();
    HostEar ear;
    processor.addListener(&ear);
    vnt::ui::ParameterLabel label;
    label.parameter = &f;
    label.updateText();

    // The fields are deltaX, deltaY, isReversed, isSmooth and isInertial.
    juce::MouseWheelDetails wheel{0.0f, c.deltaY, c.reversed, false, false};
    label.mouseWheelMove(test::mouseEventOn(label, juce::ModifierKeys(c.shift ? juce::ModifierKeys::shiftModifier : 0)),
                         wheel);

    // Read back as a normalised value; a single step must still be bracketed by exactly one
    // gesture.
    EXPECT_NEAR(processor.parameterState.getParameter("f")->getValue(), c.endNormalised, 1.0e-6f);
    EXPECT_EQ(ear.begins, 1);
    EXPECT_EQ(ear.ends, 1);
    processor.removeListener(&ear);
}

// A delta of 0.5 moves 0.5 to 0.55 (a 0.05 step), or 0.505 with shift. Reversed or negative delta
// moves down. From 0.98 the value clamps to 1, and from 0.01 to 0.
INSTANTIATE_TEST_SUITE_P(
    Table, ParameterLabelWheel,
    ::testing::Values(WheelCase{0.5f, 0.5f, false, false, 0.55f}, WheelCase{0.5f, 0.5f, false, true, 0.505f},
                      WheelCase{0.5f, 0.5f, true, false, 0.45f}, WheelCase{0.5f, 0.5f, true, true, 0.495f},
                      WheelCase{0.5f, -0.5f, false, false, 0.45f}, WheelCase{0.98f, 0.5f, false, false, 1.0f},
                      WheelCase{0.01f, -0.5f, false, false, 0.0f}));
} // namespace

namespace
{
/** What a component in another window heard of the mouse. */
struct MouseRecorder : juce::Component
{
    // Each handler only counts or records, except mouseDown, which also runs onDown when set.
    void mouseEnter(const juce::MouseEvent&) override { ++enters; }
    void mouseDown(const juce::MouseEvent&) override
    {
        ++downs;
        if (onDown)
            onDown();
    }
    // Keeps only the last offset, so after a drag it holds the total movement.
    void mouseDrag(const juce::MouseEvent& e) override { dragged = e.getOffsetFromDragStart(); }
    void mouseUp(const juce::MouseEvent&) override { ++ups; }
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheels; }
    int enters = 0, downs = 0, ups = 0, wheels = 0;
    juce::Point<int> dragged;
    std::function<void()> onDown;
};

/** A second window on the display, as another instance's editor would be, driven through its own
    peer as the display's events would be. */
struct OtherWindow
{
    // Placed below the first window (y 400 against 200, 60 high) so the two never overlap.
    OtherWindow()
    {
        window.setBounds(200, 400, 300, 100);
        target.setBounds(10, 10, 200, 80);
        window.addAndMakeVisible(target);
        test::putOnScreen(window);
        peer = window.getPeer();
    }
    ~OtherWindow()
    {
        window.removeFromDesktop();
        test::pumpMessages(20);
    }

    // Moves when not down and presses or drags when down, setting currentModifiers to match as the
    // display would.
    void mouse(juce::Point<float> at, bool down, juce::int64 t)
    {
        juce::ModifierKeys::currentModifiers = down ? juce::ModifierKeys::leftButtonModifier : juce::ModifierKeys();
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys::currentModifiers,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, t);
    }
    // A move to the start (the enter), a press 10 ms later, four evenly spaced drag steps 20 ms
    // apart, then a release at the target. For example, (50,50) to (150,70) gives an offset of
    // (100,20).
    void drag(juce::Point<float> from, juce::Point<float> to)
    {
        const auto t = juce::Time::currentTimeMillis();
        mouse(from, false, t);
        mouse(from, true, t + 10);
        for (int k = 1; k <= 4; ++k)
            mouse(from + (to - from) * static_cast<float>(k) / 4.0f, true, t + 10 + 20 * k);
        mouse(to, false, t + 120);
        test::pumpMessages(30);
    }
    void wheel(juce::Point<float> at)
    {
        peer->handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, at, juce::Time::currentTimeMillis(),
                               {0.0f, 50.0f / 256.0f, false, false, false});
        test::pumpMessages(30);
    }

    juce::Component window;
    MouseRecorder target;
    juce::ComponentPeer* peer = nullptr;
};
} // namespace

// The open editor holds back no input: another window (another instance's editor in the same host)
// gets its presses, drags and wheel as if no edit were open, and the edit ends as a click elsewhere
// in its own window ends it, committing the typed value.
TEST(ParameterLabel, OnScreenInputInAnotherWindowReachesItAndCommitsTheEdit)
{
    if (!test::PeerMouse::haveDisplay())
        GTEST_SKIP() << "needs a display (run under Xvfb)";
    for (const bool withWheel : {false, true})
    {
        SCOPED_TRACE(withWheel ? "a wheel in the other window" : "a drag in the other window");
        LabelWindow w;
        OtherWindow other;
        ASSERT_NE(w.peer, nullptr);
        ASSERT_NE(other.peer, nullptr);
        // Focus is taken back so the first window has it before the click, even after the second
        // window appeared.
        w.peer->grabFocus();
        test::pumpMessages(30);
        w.click(w.f.label);
        ASSERT_TRUE(w.f.label.label.isBeingEdited());
        if (!w.f.label.label.getCurrentTextEditor()->hasKeyboardFocus(false))
            GTEST_SKIP() << "the display gives no keyboard focus";
        w.type("6");
        ASSERT_TRUE(w.f.label.label.isBeingEdited());
        // No modal component exists, so nothing blocks the other window's input.
        EXPECT_EQ(juce::Component::getNumCurrentlyModalComponents(), 0);

        if (withWheel)
        {
            other.wheel({100.0f, 50.0f});
            EXPECT_EQ(other.target.wheels, 1);
        }
        else
        {
            other.drag({50.0f, 50.0f}, {150.0f, 70.0f});
            EXPECT_EQ(other.target.enters, 1);
            EXPECT_EQ(other.target.downs, 1);
            EXPECT_EQ(other.target.dragged, juce::Point<int>(100, 20));
            EXPECT_EQ(other.target.ups, 1);
        }
        // After the other window's input, the edit has ended and the typed 6 is written exactly
        // once.
        EXPECT_FALSE(w.f.label.label.isBeingEdited());
        EXPECT_FALSE(w.f.label.label.isCurrentlyModal(false));
        EXPECT_FLOAT_EQ(w.f.stored(), 6.0f);
        EXPECT_EQ(w.f.ear.begins, 1);
        EXPECT_EQ(w.f.ear.ends, 1);
    }
}

// The editor is not modal: a press elsewhere in its own window reaches what was pressed and ends the
// edit, committing it; so does a wheel; a press on the field itself commits and opens a new edit.
TEST(ParameterLabel, OnScreenAPressOrWheelElsewhereInItsWindowCommitsTheEdit)
{
    if (!test::PeerMouse::haveDisplay())
        GTEST_SKIP() << "needs a display (run under Xvfb)";
    LabelWindow w;
    ASSERT_NE(w.peer, nullptr);
    // Added after the fixture's neighbour with the same bounds, so it sits in front and receives
    // the events there.
    MouseRecorder neighbour;
    neighbour.setBounds(w.neighbour.getBounds());
    w.window.addAndMakeVisible(neighbour);
    auto& label = w.f.label.label;
    w.click(w.f.label);
    ASSERT_TRUE(label.isBeingEdited());
    if (!label.getCurrentTextEditor()->hasKeyboardFocus(false))
        GTEST_SKIP() << "the display gives no keyboard focus";
    EXPECT_EQ(juce::Component::getNumCurrentlyModalComponents(), 0);
    EXPECT_FALSE(neighbour.isCurrentlyBlockedByAnotherModalComponent());

    w.type("3");
    // The wheel reaches the recorder and ends the edit, committing 3.
    w.wheelOver(neighbour);
    EXPECT_EQ(neighbour.wheels, 1);
    EXPECT_FALSE(label.isBeingEdited());
    EXPECT_FLOAT_EQ(w.f.stored(), 3.0f);

    w.click(w.f.label);
    ASSERT_TRUE(label.isBeingEdited());
    w.type("4");
    w.click(neighbour);
    EXPECT_EQ(neighbour.downs, 1);
    EXPECT_FALSE(label.isBeingEdited());
    EXPECT_FLOAT_EQ(w.f.stored(), 4.0f);

    w.click(w.f.label);
    ASSERT_TRUE(label.isBeingEdited());
    w.type("5");
    // A press on the field itself commits 5 and opens a new, empty edit; Escape then ends that
    // edit with no write, so three gestures in total.
    w.click(w.f.label);
    EXPECT_FLOAT_EQ(w.f.stored(), 5.0f);
    ASSERT_TRUE(label.isBeingEdited()); // a new edit, empty
    EXPECT_EQ(label.getCurrentTextEditor()->getText(), "");
    w.press(juce::KeyPress::escapeKey);
    EXPECT_FALSE(label.isBeingEdited());
    EXPECT_FLOAT_EQ(w.f.stored(), 5.0f);
    EXPECT_EQ(w.f.ear.begins, 3);
    EXPECT_EQ(w.f.ear.ends, 3);
    // Detached because this local is destroyed before the window that holds it.
    w.window.removeChildComponent(&neighbour);
}
