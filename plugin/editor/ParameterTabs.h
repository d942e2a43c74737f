#pragma once

#include "framework/ui/Button.h"
#include "framework/ui/CachedText.h"
#include "framework/ui/Component.h"

#include <array>

class QuorlinthAudioProcessor;
class ProcessorEditors;

/** The row of seven curve tabs under the display, one per curve from "Input" to "Output". A tab
    chooses the curve every stage editor shows; the choice is "sel_cur" of "Properties", so it
    travels with projects and presets and stays when another stage is selected.

    A 4 px accent strip runs along the top; the side tabs share the width by fixed proportions and
    "Threshold" takes what is left in the middle.

    The row repaints itself whenever the selection or the accent changes, whoever changed it (a
    click, a host restoring a project, a preset). */
class ParameterTabs : public vnt::Component, private juce::ValueTree::Listener
{
public:
    /** `editors` is the window's stage editor area; it outlives the tabs and may be null. */
    ParameterTabs(QuorlinthAudioProcessor& processor, ProcessorEditors* editors);
    ~ParameterTabs() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    /** The click action of tab `curve`: stores the selection and shows that curve in every stage
        editor, hidden ones included. An index outside the curves is ignored. */
    void selectCurve(int curve);
    /** The look of tab `curve`. */
    void paintTabButton(juce::Graphics& g, vnt::ui::Button& button, int curve);

    ProcessorEditors* const processorEditors;
    std::array<vnt::ui::Button, 7> tabs;

private:
    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;

    /** The tabs' names, drawn from images while they look the same. */
    std::array<vnt::ui::CachedText, 7> tabTexts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ParameterTabs)
};
