#include "EditorTestSupport.h"
#include "RealInput.h"
#include "WindowPixels.h"

#include "framework/state/Keys.h"
#include "framework/ui/Platform.h"
#include "plugin/editor/DisplayBackground.h"
#include "plugin/editor/EditorSettings.h"
#include "plugin/editor/ProcessorTab.h"
#include "support/OnScreen.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

// The rows around the display repaint only when what they show changes, while the window repaints
// its display every frame. These tests change the state in every way a user or a host can while the
// window is open, then compare what the display server shows of the window (read back from it, so a
// part left unrepainted shows as it was) with what a window opened afresh on the same state shows.
//
// The glow is switched off ("blur" 0): it is a trail of earlier frames' curves, so a fresh window's
// glow differs from an old one's by design, and the rows it reaches are repainted every frame
// anyway; without it the rows rely wholly on their own repaints. The audio runs on silence, so the
// spectrum curves are the same in both windows and the display area is compared too.

namespace
{
using Stage = SpectralDynamicsProcessor;

const juce::Colour slotColours[] = {juce::Colour(0xff1f7a3du), juce::Colour(0xff7a1f5cu), juce::Colour(0xff1f4d7au),
                                    juce::Colour(0xff7a661fu), juce::Colour(0xff5c1f7au)};
const juce::Colour otherColours[] = {juce::Colour(0xffa03020u), juce::Colour(0xff20a0a0u), juce::Colour(0xff8080f0u),
                                     juce::Colour(0xff30c040u), juce::Colour(0xfff0c020u)};

void silence(juce::AudioBuffer<float>& buffer)
{
    buffer.clear();
}

/** Where two window images differ: the count of differing pixels and the rectangle around them. */
struct Difference
{
    int pixels = 0;
    juce::Rectangle<int> area;
};

Difference compare(const juce::Image& a, const juce::Image& b)
{
    Difference d;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
            {
                ++d.pixels;
                d.area = d.area.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1) : d.area.getUnion({x, y, 1, 1});
            }
    return d;
}

/** Writes the two images and their difference where a failing case can be looked at. */
juce::File keepForReview(const juce::String& name, const juce::Image& open, const juce::Image& fresh)
{
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("quorlinth-rows");
    folder.createDirectory();
    juce::Image diff(juce::Image::RGB, open.getWidth(), open.getHeight(), true);
    for (int y = 0; y < open.getHeight(); ++y)
        for (int x = 0; x < open.getWidth(); ++x)
            if (open.getPixelAt(x, y) != fresh.getPixelAt(x, y))
                diff.setPixelAt(x, y, juce::Colours::white);
    const auto base = juce::File::createLegalFileName(name).replaceCharacter(' ', '-');
    juce::PNGImageFormat png;
    for (const auto& [suffix, image] :
         {std::pair<const char*, const juce::Image*>{"open", &open}, {"fresh", &fresh}, {"diff", &diff}})
    {
        const auto file = folder.getChildFile(base + "-" + suffix + ".png");
        file.deleteFile();
        juce::FileOutputStream out(file);
        png.writeImageToStream(*image, out);
    }
    return folder;
}

/** Runs the action of the first item (sub-menus included) whose text starts with `prefix`. */
bool chooseItem(const juce::PopupMenu& menu, const juce::String& prefix)
{
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
        if (it.getItem().text.startsWith(prefix) && it.getItem().action != nullptr)
        {
            it.getItem().action();
            return true;
        }
    return false;
}

void hostWrites(vnt::AudioParameter& parameter, float value)
{
    parameter.parameter->setValueNotifyingHost(parameter.parameter->convertTo0to1(value));
}

/** One instance with its window open on the display: prepared, its audio running on silence. */
struct Session
{
    Session(test::RealInput& inputToUse, test::WindowPixels& pixelsToUse) : input(inputToUse), pixels(pixelsToUse)
    {
        processor.settings.set("blur", 0.0);
        processor.prepareToPlay(48000.0, 512);
        audio = std::make_unique<test::RunningAudio>(processor, silence);
        arrange();
        openEditor();
    }

    ~Session()
    {
        closeEditor();
        audio.reset();
        processor.releaseResources();
    }

    /** Five active stages in slot order, each slot with its own colour, stage 0 and the Threshold
        curve selected, stage 2 bypassed. */
    void arrange()
    {
        auto state = processor.getState();
        auto record = state.getChildWithName("Serialized").getChildWithName("p");
        for (int i = 0; i < 5; ++i)
            record.setProperty(juce::Identifier("p" + juce::String(i)), i, nullptr);
        record.setProperty("enabled", 5, nullptr);
        processor.setState(state);
        for (int i = 0; i < 5; ++i)
            setStoredColour(processor, i, slotColours[i]);
        selectStoredColour(processor, 0);
        setSelectedCurve(processor, 3);
        stage(2).parameters.bypass.setValueWithGesture(1.0f);
        audio->waitForBlocks(2);
    }

    Stage& stage(int i) { return *processor.engine.processors[static_cast<size_t>(i)]; }

    void openEditor()
    {
        input.moveTo(away, 0);
        editor = test::openEditor(processor);
        editor->setTopLeftPosition(0, 0);
        input.watch(*editor);
        ASSERT_TRUE(test::putOnScreen(*editor)) << "the window never became viewable";
        settleRows();
    }

    void closeEditor()
    {
        if (editor != nullptr)
            editor->removeFromDesktop();
        editor.reset();
        input.settle(30);
    }

    ProcessorTab& tab(int i)
    {
        return dynamic_cast<ProcessorTab&>(*editor->processorTabs.container.items[static_cast<size_t>(i)]->content);
    }
    juce::Point<int> centreOf(const juce::Component& c) const { return c.getScreenBounds().getCentre(); }

    void clickAt(juce::Point<int> screen)
    {
        input.moveTo(screen);
        input.click();
    }

    /** The pointer leaves the window, and the hover fades run out. */
    void leave()
    {
        input.moveTo(away);
        settleRows();
    }

    /** Whatever the change set going has shown: the audio thread has taken it up (two blocks),
        then the window's rows have stopped changing. */
    void letFramesPass()
    {
        audio->waitForBlocks(2);
        settleRows();
    }

    /** The window's frames so far (every frame paints the display through its background). */
    static int framesPainted()
    {
        const auto counts = DisplayBackground::pathCounts();
        return counts.intoWindow + counts.intoFrame;
    }

    /** Runs the message loop until the window has painted `count` more frames; false at the
        deadline. Repaints the rows asked for by then have reached the display with them. */
    bool waitForFrames(int count, juce::uint32 deadlineMs = 10000)
    {
        const auto target = framesPainted() + count;
        const auto until = juce::Time::getMillisecondCounter() + deadlineMs;
        while (framesPainted() < target)
        {
            if (juce::Time::getMillisecondCounter() > until)
                return false;
            input.settle(2);
        }
        return true;
    }

    /** Waits until what the display shows of the rows stays the same over two spans of a few
        frames each: fades and repaints that a step set going have run out, however slowly a busy
        machine paints. Steps are counted in frames, so a fade still running changes a span. */
    void settleRows()
    {
        constexpr int framesPerSpan = 4, steadySpans = 2;
        const auto until = juce::Time::getMillisecondCounter() + 20000;
        auto last = withoutDisplay(pixels.grab(*editor));
        int steady = 0;
        while (steady < steadySpans && juce::Time::getMillisecondCounter() < until)
        {
            ASSERT_TRUE(waitForFrames(framesPerSpan)) << "the window painted no frames for 10 s";
            auto now = withoutDisplay(pixels.grab(*editor));
            steady = now.isValid() && last.isValid() && test::countDifferingPixels(now, last) == 0 ? steady + 1 : 0;
            last = now;
        }
        EXPECT_EQ(steady, steadySpans) << "the rows were still changing after 20 s";
    }

    /** A host's parameter change reaches the parameter tree, and so the preset's modified mark,
        only at the tree's next update, which the framework spaces up to half a second apart
        while nothing changes. */
    void waitUntilMarkedModified()
    {
        const auto until = juce::Time::getMillisecondCounter() + 10000;
        while (!static_cast<bool>(processor.attributes.getProperty(vnt::keys::dirty)) &&
               juce::Time::getMillisecondCounter() < until)
            input.settle(10);
        EXPECT_TRUE(static_cast<bool>(processor.attributes.getProperty(vnt::keys::dirty)));
    }

    /** The project's state with these selections and slot colours, the accent being the selected
        slot's. */
    juce::ValueTree stateWith(int selected, int curve, const juce::Colour (&colours)[5])
    {
        auto state = processor.getState();
        auto properties = state.getChildWithName("Properties");
        for (int i = 0; i < 5; ++i)
            properties.setProperty(juce::Identifier("colour_" + juce::String(i)), colours[i].toString(), nullptr);
        properties.setProperty("colour", colours[selected].toString(), nullptr);
        properties.setProperty("sel_pro", selected, nullptr);
        properties.setProperty("sel_cur", curve, nullptr);
        return state;
    }

    /** The rows of what the open window shows now, against those of a window opened afresh on the
        same state. The display between the rows is left out: it shows the live spectra, which a
        window smooths from the moment it opens (a fresh one from its own start, after a transform
        change from the new transform's first frames), and it is repainted every frame, so it never
        keeps a stale look. */
    void expectSameAsAFreshWindow(const juce::String& what)
    {
        const auto open = withoutDisplay(pixels.grab(*editor));
        ASSERT_TRUE(open.isValid()) << what;
        closeEditor();
        audio->waitForBlocks(2);
        openEditor();
        if (pointerLeftOver)
        {
            input.moveTo(*pointerLeftOver);
            settleRows();
        }
        const auto fresh = withoutDisplay(pixels.grab(*editor));
        ASSERT_TRUE(fresh.isValid()) << what;
        const auto d = compare(open, fresh);
        EXPECT_EQ(d.pixels, 0) << what << ": differs in " << d.area.toString() << "; images in "
                               << (d.pixels > 0 ? keepForReview(what, open, fresh).getFullPathName() : juce::String());
    }

    juce::Image withoutDisplay(juce::Image image) const
    {
        if (image.isValid() && editor != nullptr)
        {
            juce::Graphics g(image);
            g.setColour(juce::Colours::darkgrey);
            g.fillRect(editor->processorEditors.getBounds());
        }
        return image;
    }

    test::RealInput& input;
    test::WindowPixels& pixels;
    const juce::Point<int> away{1270, 1010};
    /** Where a case leaves the pointer over the window; the fresh window gets it there too. */
    std::optional<juce::Point<int>> pointerLeftOver;
    QuorlinthAudioProcessor processor;
    std::unique_ptr<test::RunningAudio> audio;
    std::unique_ptr<QuorlinthAudioProcessorEditor> editor;
};

struct Change
{
    const char* what;
    std::function<void(Session&)> make;
};

TEST(RowsFollowState, EveryKindOfChangeShowsAsInAFreshWindow)
{
    test::RealInput input;
    test::WindowPixels pixels;
    if (!input.isAvailable() || !pixels.isAvailable())
        GTEST_SKIP() << "needs a display with the test extension";

    const std::vector<Change> changes{
        {"selection: a stage tab clicked, a bypassed tab passed over, another clicked (user)",
         [](Session& t)
         {
             t.clickAt(t.centreOf(t.tab(1).face));
             t.input.moveTo(t.centreOf(t.tab(2).face), 60);
             t.clickAt(t.centreOf(t.tab(3).face));
             t.leave();
         }},
        {"selection: a curve tab clicked (user)",
         [](Session& t)
         {
             t.clickAt(t.centreOf(t.editor->parameterTabs.tabs[5]));
             t.leave();
         }},
        {"selection and colours: the host restores a project (host)",
         [](Session& t)
         {
             auto state = t.stateWith(3, 1, otherColours);
             auto attributes = t.processor.attributes.createCopy();
             attributes.setProperty("colour", otherColours[3].toString(), nullptr);
             state.appendChild(attributes, nullptr);
             juce::MemoryBlock block;
             juce::AudioProcessor::copyXmlToBinary(*state.createXml(), block);
             t.processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
             t.letFramesPass();
         }},
        {"selection and colours: a preset load (preset)",
         [](Session& t)
         {
             const auto file = vnt::ui::Platform::getPresetFolder(true).getChildFile("Other.preset");
             ASSERT_TRUE(t.stateWith(4, 0, otherColours).createXml()->writeTo(file));
             ASSERT_TRUE(t.editor->topBar.presetsMenu.loadPreset(file));
             t.letFramesPass();
         }},
        {"hover: the pointer passes over every row and leaves (user)",
         [](Session& t)
         {
             for (int i = 0; i < 5; ++i)
                 t.input.moveTo(t.centreOf(t.tab(i).face), 40);
             t.input.moveTo(t.centreOf(t.editor->processorTabs.addButton), 40);
             for (auto& curveTab : t.editor->parameterTabs.tabs)
                 t.input.moveTo(t.centreOf(curveTab), 40);
             t.input.moveTo(t.centreOf(t.editor->topBar.titleButton), 40);
             auto& presets = t.editor->topBar.presetsMenu;
             for (auto* button :
                  {&presets.nameButton, &presets.previousButton, &presets.randomButton, &presets.nextButton})
                 t.input.moveTo(t.centreOf(*button), 40);
             t.leave();
         }},
        {"hover: the pointer rests over a stage tab it clicked, and over its power button (user)",
         [](Session& t)
         {
             t.clickAt(t.centreOf(t.tab(1).face));
             t.input.moveTo(t.centreOf(t.tab(4).powerButton), 60);
             t.clickAt(t.centreOf(t.tab(3).face));
             t.settleRows();
             t.pointerLeftOver = t.centreOf(t.tab(3).face);
         }},
        {"hover: the pointer rests over a curve tab after another was clicked (user)",
         [](Session& t)
         {
             t.clickAt(t.centreOf(t.editor->parameterTabs.tabs[1]));
             t.input.moveTo(t.centreOf(t.editor->parameterTabs.tabs[5]));
             t.settleRows();
             t.pointerLeftOver = t.centreOf(t.editor->parameterTabs.tabs[5]);
         }},
        {"bypass: the power buttons of the selected and of a bypassed tab (user)",
         [](Session& t)
         {
             for (const int i : {0, 2})
             {
                 t.input.moveTo(t.centreOf(t.tab(i).face), 60);
                 t.clickAt(t.centreOf(t.tab(i).powerButton));
             }
             t.leave();
             t.letFramesPass();
         }},
        {"bypass: the host switches two stages (host)",
         [](Session& t)
         {
             hostWrites(t.stage(0).parameters.bypass, 1.0f);
             hostWrites(t.stage(2).parameters.bypass, 0.0f);
             t.letFramesPass();
         }},
        {"type: chosen in the stage menu (user)",
         [](Session& t)
         {
             ASSERT_TRUE(chooseItem(t.editor->processorTabs.model.createTabMenu(1), "Gate"));
             t.letFramesPass();
         }},
        {"type: the host sets two stages' types (host)",
         [](Session& t)
         {
             hostWrites(t.stage(0).parameters.type, 3.0f);
             hostWrites(t.stage(4).parameters.type, 5.0f);
             t.letFramesPass();
         }},
        {"colours: picked for the selected slot and another (user)",
         [](Session& t)
         {
             t.editor->processorTabs.model.setSlotColour(0, otherColours[0]);
             t.editor->processorTabs.model.setSlotColour(3, otherColours[3]);
             t.letFramesPass();
         }},
        {"preset name: a save clears the mark, a host's change sets it again (user and host)",
         [](Session& t)
         {
             ASSERT_TRUE(t.editor->topBar.presetsMenu.savePreset(
                 vnt::ui::Platform::getPresetFolder(true).getChildFile("A Longer Name.preset")));
             t.letFramesPass();
             hostWrites(t.stage(1).parameters.type, 2.0f);
             t.waitUntilMarkedModified();
             t.letFramesPass();
         }},
        {"preset name: a changed curve tab marks it (user)",
         [](Session& t)
         {
             ASSERT_TRUE(t.editor->topBar.presetsMenu.savePreset(
                 vnt::ui::Platform::getPresetFolder(true).getChildFile("Short.preset")));
             t.letFramesPass();
             t.clickAt(t.centreOf(t.editor->parameterTabs.tabs[6]));
             t.leave();
         }},
        {"transform settings: a size and an overlap chosen in the title menu (user)",
         [](Session& t)
         {
             ASSERT_TRUE(chooseItem(t.editor->topBar.buildMainMenu(), "1024@"));
             t.letFramesPass();
             ASSERT_TRUE(chooseItem(t.editor->topBar.buildMainMenu(), "16x@"));
             t.letFramesPass();
         }},
        {"in turn: host bypass, curve click, colour pick, host selection, stage click (host and user)",
         [](Session& t)
         {
             hostWrites(t.stage(1).parameters.bypass, 1.0f);
             t.letFramesPass();
             t.clickAt(t.centreOf(t.editor->parameterTabs.tabs[0]));
             t.editor->processorTabs.model.setSlotColour(0, otherColours[2]);
             selectStoredColour(t.processor, 4);
             t.clickAt(t.centreOf(t.tab(1).face));
             t.leave();
         }},
    };

    for (const auto& change : changes)
    {
        SCOPED_TRACE(change.what);
        Session session(input, pixels);
        change.make(session);
        session.expectSameAsAFreshWindow(change.what);
    }
}
} // namespace
