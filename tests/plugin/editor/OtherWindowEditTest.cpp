// Two instances' windows open side by side in one process, as a host shows them: a value field or
// the preset name editor open in one window must not hold back the other window's input. A press
// and drag there moves that window's node at once, and ends the open edit the way a click elsewhere
// in its own window would, committing what was typed.

#include "EditorTestSupport.h"
#include "RealInput.h"

#include "framework/state/Keys.h"
#include "framework/ui/Platform.h"
#include "plugin/editor/EditorSettings.h"
#include "support/OnScreen.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>

namespace
{
enum class Edit
{
    valueField,
    presetName
};

struct OtherWindowCase
{
    const char* name;
    int editing; // the window with the open edit, 0 or 1; the other one gets the drag
    Edit edit;
};

std::ostream& operator<<(std::ostream& os, const OtherWindowCase& c)
{
    return os << c.name;
}

/** One instance: its processor with audio running, and its window on the display. */
struct Instance
{
    explicit Instance(juce::Point<int> topLeft)
    {
        processor.prepareToPlay(48000.0, 512);
        audio = std::make_unique<test::RunningAudio>(processor, test::sine(1000.0, 0.25f));
        audio->waitForBlocks(5);
        // Node 0 on at (0.25, 0.5) with steepness 2, node 1 on at (0.75, 0.4).
        for (auto [p, v] : {std::pair<vnt::AudioParameter*, float>{&node(0).on, 1.0f},
                            {&node(0).x, 0.25f},
                            {&node(0).y, 0.5f},
                            {&node(0).q, 2.0f},
                            {&node(1).on, 1.0f},
                            {&node(1).x, 0.75f},
                            {&node(1).y, 0.4f}})
            p->setValueWithGesture(v);
        audio->waitForBlocks(3);
        editor = test::openEditor(processor);
        editor->setTopLeftPosition(topLeft);
        onScreen = test::putOnScreen(*editor);
    }

    ~Instance()
    {
        if (editor != nullptr)
            editor->removeFromDesktop();
        editor.reset();
        audio.reset();
    }

    ParameterCurve& curve() { return processor.stages[0]->parameters.curves[3]; }
    ParameterNode& node(int i) { return curve().nodes[static_cast<size_t>(i)]; }
    ParameterCurveEditor<16>& curveEditor()
    {
        return editor->processorEditors.editors[0]->editors[static_cast<size_t>(getSelectedCurve(processor))];
    }
    vnt::ui::PresetsMenu& presets() { return editor->topBar.presetsMenu; }

    QuorlinthAudioProcessor processor;
    std::unique_ptr<test::RunningAudio> audio;
    std::unique_ptr<QuorlinthAudioProcessorEditor> editor;
    bool onScreen = false;
};

float stored(const vnt::AudioParameter& p)
{
    return p.rawValue->load();
}

class OtherWindowEditorWithAudio : public ::testing::TestWithParam<OtherWindowCase>
{
protected:
    void SetUp() override
    {
        if (!input.isAvailable())
            GTEST_SKIP() << "needs an X display with the test extension (run under Xvfb)";
        presetRoot = test::makeTemporaryFolder("quorlinth-other-window");
        previousFactory = vnt::ui::Platform::getPresetFolder(false);
        previousUser = vnt::ui::Platform::getPresetFolder(true);
        vnt::ui::Platform::setPresetFolders(presetRoot.getChildFile("factory"), presetRoot.getChildFile("user"));
        // Two 800 x 600 windows on a 1280 x 1024 screen, overlapping in a corner; the first on top.
        instances[0] = std::make_unique<Instance>(juce::Point<int>(0, 0));
        instances[1] = std::make_unique<Instance>(juce::Point<int>(480, 424));
        ASSERT_TRUE(instances[0]->onScreen && instances[1]->onScreen) << "a window never became viewable";
        instances[0]->editor->toFront(false);
        input.watch(*instances[0]->editor);
        input.moveTo({1270, 10});
    }

    void TearDown() override
    {
        input.settle(20);
        for (auto& instance : instances)
            instance.reset();
        input.settle(20);
        if (presetRoot != juce::File())
        {
            vnt::ui::Platform::setPresetFolders(previousFactory, previousUser);
            presetRoot.deleteRecursively();
        }
    }

    Instance& instance(int i) { return *instances[static_cast<size_t>(i)]; }

    bool settleUntil(const std::function<bool()>& condition, int deadlineMs = 10000)
    {
        return input.settleUntil(condition, deadlineMs);
    }

    /** Gives the display's keyboard focus to the instance's window, as a window manager does on a
        click in it. */
    void focus(Instance& in)
    {
        if (auto* peer = in.editor->getPeer())
        {
            peer->grabFocus();
            // The display has moved the focus, and the framework has handled that: the window's
            // own focus then goes to it. A focus event handled later would select a field's text
            // again while it is being typed.
            settleUntil([&] { return peer->isFocused() && in.editor->hasKeyboardFocus(true); });
        }
    }

    std::array<std::unique_ptr<Instance>, 2> instances;
    test::RealInput input;
    juce::File presetRoot, previousFactory, previousUser;
};

TEST_P(OtherWindowEditorWithAudio, ADragInTheOtherWindowMovesItsNodeAndCommitsTheOpenEdit)
{
    const auto& c = GetParam();
    auto& editing = instance(c.editing);
    auto& dragged = instance(1 - c.editing);
    focus(editing);

    if (c.edit == Edit::valueField)
    {
        // Click node 0 to open the inspector on it, then its steepness field, and type.
        auto& curveEditor = editing.curveEditor();
        input.moveTo(curveEditor.nodes[0].getScreenBounds().getCentre(), 60);
        input.click();
        settleUntil([&] { return curveEditor.inspector.isOpen(); });
        ASSERT_TRUE(curveEditor.inspector.isOpen());
        ASSERT_EQ(curveEditor.inspector.nodeIndex, 0);
        input.moveTo(curveEditor.inspector.qLabel.getScreenBounds().getCentre(), 60);
        input.click();
        auto& label = curveEditor.inspector.qLabel.label;
        settleUntil([&] { return label.isBeingEdited() && label.getCurrentTextEditor()->hasKeyboardFocus(false); });
        ASSERT_TRUE(label.isBeingEdited());
        if (!label.getCurrentTextEditor()->hasKeyboardFocus(false))
            GTEST_SKIP() << "the display gives no keyboard focus";
        input.type("7");
        settleUntil(
            [&] { return label.getCurrentTextEditor() != nullptr && label.getCurrentTextEditor()->getText() == "7"; });
        ASSERT_EQ(curveEditor.inspector.qLabel.label.getCurrentTextEditor()->getText(), "7");
        EXPECT_FLOAT_EQ(stored(editing.node(0).q), 2.0f);
    }
    else
    {
        // What "Save" in the preset menu opens.
        editing.presets().beginSaveName();
        auto* nameEditor = editing.presets().nameLabel.getCurrentTextEditor();
        ASSERT_NE(nameEditor, nullptr);
        settleUntil([&] { return nameEditor->hasKeyboardFocus(false); });
        if (!nameEditor->hasKeyboardFocus(false))
            GTEST_SKIP() << "the display gives no keyboard focus";
        input.type("solo");
        settleUntil([&] { return nameEditor->getText() == "solo"; });
        ASSERT_EQ(nameEditor->getText(), "solo");
    }

    // Nothing is modal: in a host, a modal component's window is raised whenever another window of
    // the process comes to the front, and the press then lands in the wrong window.
    EXPECT_EQ(juce::Component::getNumCurrentlyModalComponents(), 0);

    // Press on the other window's node 1 and drag it 100 px up.
    const auto& handle = dragged.curveEditor().nodes[1];
    const auto from = handle.getScreenBounds().getCentre();
    const float yBefore = stored(dragged.node(1).y), xBefore = stored(dragged.node(1).x);
    input.moveTo(from);
    input.press(1);
    input.moveTo(from + juce::Point<int>(0, -10));
    input.moveTo(from + juce::Point<int>(0, -50));
    input.moveTo(from + juce::Point<int>(0, -100));
    input.release(1);
    // The drag has been handled once the node has moved and the release has ended it.
    settleUntil([&] { return !handle.isDragging() && stored(dragged.node(1).y) != yBefore; });

    // About 0.2 up on a curve editor 500 px high; the handles' places lag the audio thread's
    // refresh by up to a pixel.
    const float perPixel = 1.0f / static_cast<float>(dragged.curveEditor().getHeight());
    EXPECT_NEAR(stored(dragged.node(1).y), yBefore + 100.0f * perPixel, 3.0f * perPixel);
    EXPECT_NEAR(stored(dragged.node(1).x), xBefore, 2.0f * perPixel);
    EXPECT_FALSE(handle.isDragging());

    if (c.edit == Edit::valueField)
    {
        auto& field = editing.curveEditor().inspector.qLabel;
        EXPECT_FALSE(field.label.isBeingEdited());
        EXPECT_FLOAT_EQ(stored(editing.node(0).q), 7.0f);
        EXPECT_EQ(field.label.getText(), "7.00");
        EXPECT_FLOAT_EQ(stored(dragged.node(0).q), 2.0f); // the other instance's own field is untouched
    }
    else
    {
        EXPECT_FALSE(editing.presets().nameLabel.isBeingEdited());
        const auto saved = vnt::ui::Platform::getPresetFolder(true).getChildFile("solo.preset");
        EXPECT_TRUE(saved.existsAsFile());
        EXPECT_EQ(editing.processor.attributes.getProperty(vnt::keys::preset).toString(), saved.getFullPathName());
        EXPECT_TRUE(dragged.processor.attributes.getProperty(vnt::keys::preset).toString().isEmpty());
    }
    EXPECT_EQ(juce::Component::getNumCurrentlyModalComponents(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, OtherWindowEditorWithAudio,
                         ::testing::Values(OtherWindowCase{"FieldOpenInTheFirst", 0, Edit::valueField},
                                           OtherWindowCase{"FieldOpenInTheSecond", 1, Edit::valueField},
                                           OtherWindowCase{"PresetNameOpenInTheFirst", 0, Edit::presetName},
                                           OtherWindowCase{"PresetNameOpenInTheSecond", 1, Edit::presetName}),
                         [](const auto& c) { return std::string(c.param.name); });
} // namespace
