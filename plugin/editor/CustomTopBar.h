#pragma once

#include "framework/ui/TopBar.h"

#include <juce_gui_basics/juce_gui_basics.h>

class QuorlinthAudioProcessor;

/** The plug-in's top bar: the title menu gains the transform size and overlap, "Lock FFT Settings",
    the limiter, the spectrum blur and the usage tips; and every preset load either keeps the
    running transform settings (locked) or re-prepares the engine with the preset's.

    Choosing a size or an overlap always requests the fade that re-prepares the engine, also when
    the chosen value already runs. The latency texts show "-" while the processor has no sample
    rate (before the host prepared it). */
class CustomTopBar : public vnt::ui::TopBar
{
public:
    explicit CustomTopBar(QuorlinthAudioProcessor& processor);
    ~CustomTopBar() override;

    void addCustomItems(juce::PopupMenu& menu) override;
    /** The preset browser's `onPresetLoaded`. */
    void keepFftSettingsOnPresetLoad();

    /** The text of a time in milliseconds in the menu: the compact frequency text, or "-" when it
        is no finite number. */
    static juce::String menuMilliseconds(double ms);
    /** The spectrum blur level shown for a stored "blur": "Off", "Dim", "Normal" or "Bright". */
    static juce::String blurLevelName(const juce::var& stored);

    QuorlinthAudioProcessor* const processor;

private:
    /** Writes a transform setting (only when its value changes) and requests the fade. */
    void requestTransform(const juce::Identifier& key, int value);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CustomTopBar)
};
