#pragma once

#include "framework/ui/CachedText.h"
#include "framework/ui/ClickFocusKeeper.h"
#include "framework/ui/DisplayEventPump.h"
#include "framework/ui/LookAndFeel.h"
#include "plugin/editor/CustomTopBar.h"
#include "plugin/editor/DisplayBackground.h"
#include "plugin/editor/ParameterTabs.h"
#include "plugin/editor/PathGenerator.h"
#include "plugin/editor/ProcessorEditors.h"
#include "plugin/editor/ProcessorTabs.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

class QuorlinthAudioProcessor;

/** The plug-in's window, 800 x 600: the top bar, the stage tabs, the stage editors over the live
    spectrum display, and the curve tabs, stacked in rows.

    Behind the stage editors it draws the frequency grid from 20 Hz to 20 kHz, the four curves of
    the selected stage that the path generator builds on its own thread, a blurred glow of those
    curves that also tints the rows above and below, shading at the display's edges, and the grid
    labels. A 16 ms timer repaints the display and the rows the glow reaches; each paint asks the
    generator for the next set of curves. The other rows repaint themselves when they change.

    While the window is not showing (minimised, or hidden by the host) the timer paints nothing and
    the generator is suspended, so that neither it nor the audio thread works for the display. */
class QuorlinthAudioProcessorEditor : public juce::AudioProcessorEditor,
                                      public juce::DragAndDropContainer,
                                      private juce::Timer
{
public:
    explicit QuorlinthAudioProcessorEditor(QuorlinthAudioProcessor& processor);
    ~QuorlinthAudioProcessorEditor() override;

    void parentHierarchyChanged() override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void focusOfChildComponentChanged(FocusChangeType cause) override;

    /** Blurs an image in place with a forward and backward running average of each byte, along
        every row and then every column, in 16.16 fixed point. Converts it to ARGB first; does
        nothing to an invalid or empty image. */
    static void blurImage(juce::Image& image);

    /** The grid frequencies with their labels, in ascending order. */
    struct GridLine
    {
        float frequency;
        const char* label;
    };
    static const std::array<GridLine, 8> gridLines;

    /** The x of a frequency on the display, for a display area `width` pixels wide whose left edge
        is the window's, with the engine's frequency axis running from `low` to `high`. */
    static int xOfFrequency(float frequency, int width, float low, float high);

    QuorlinthAudioProcessor* const processor;
    vnt::style::LookAndFeel lookAndFeel;
    CustomTopBar topBar;
    ProcessorEditors processorEditors;
    ProcessorTabs processorTabs;
    ParameterTabs parameterTabs;
    PathGenerator pathGenerator;
    juce::Image backdrop;
    /** In a host, a click's own focus exchange can leave the display's focus with the host's
        window: menus would close at once and typed keys miss the window. */
    vnt::ui::ClickFocusKeeper clickFocus{*this};

private:
    /** `modifiedBeforeOpening`: a copy of the preset's modified mark before the members were made. */
    QuorlinthAudioProcessorEditor(QuorlinthAudioProcessor& processor, juce::var modifiedBeforeOpening);
    void timerCallback() override;
    void handOutQueuedEvents();
    /** Showing, and not hidden by the host around it (checked with the window system now and then). */
    bool isSeen();
    void createMissingSlotColours();
    void updateGlow(juce::Rectangle<int> area, juce::Colour accent);
    /** The curves in the display area, and with `withShading` its edge shading. `intoWindow`: the
        curves go straight into the window's image after `DisplayBackground::composeInto`. */
    void drawDisplay(juce::Graphics& g, juce::Rectangle<int> area, juce::Colour accent, bool withShading,
                     bool intoWindow = false);
    void drawLabels(juce::Graphics& g, juce::Rectangle<int> area);
    std::array<DisplayBackground::Band, 3> glowBands(juce::Rectangle<int> area, float blur) const;
    /** The window rows the glow image's non-transparent rows reach through `bands`. */
    juce::Rectangle<int> glowExtent(const std::array<DisplayBackground::Band, 3>& bands) const;

    DisplayBackground background;
    /** The grid's frequency labels, drawn from images while they look the same. */
    std::array<vnt::ui::CachedText, gridLines.size()> gridLabels;
    std::vector<int> gridColumns = std::vector<int>(gridLines.size());
    /** The glow's extent in the last two frames: what the next frame repaints beside the display. */
    std::array<juce::Rectangle<int>, 2> glowRows;
    bool wasShowing = false, everShown = false, hiddenByHost = false;
    int visibilityCheckCountdown = 0;
    /** Hidden after it was shown: the generator is suspended until the window shows again. */
    bool suspended = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QuorlinthAudioProcessorEditor)
};
