#pragma once

#include "framework/dsp/Chain.h"
#include "framework/ui/Button.h"
#include "framework/ui/Component.h"
#include "framework/ui/ReorderableFlexBoxContainer.h"
#include "plugin/editor/TabModel.h"
#include "plugin/processor/Constants.h"
#include "plugin/processor/SpectralDynamicsProcessor.h"

#include <array>

class QuorlinthAudioProcessor;
class ProcessorEditors;

/** The row of stage tabs below the top bar: one tab per active stage in chain order, reordered by
    dragging, and an add button "+" at the right end. The selected tab and a strip along the row's
    bottom edge show the accent colour. The tabs are rebuilt on every change of the chain.

    The row repaints itself when the selection or a colour changes, whoever changed it. The stages'
    types and switches reach the tabs only through the audio thread's refresh, which tells nobody:
    `followStages`, called every frame while the window is seen, repaints a tab whose stage no
    longer looks as it was drawn. */
class ProcessorTabs : public vnt::Component,
                      public vnt::Chain<SpectralDynamicsProcessor>::Listener,
                      private juce::ValueTree::Listener
{
public:
    ProcessorTabs(QuorlinthAudioProcessor& processor, ProcessorEditors& editors);
    ~ProcessorTabs() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void chainChanged() override;

    /** The "+" action: activates the last inactive stage behind the active ones, from reset values,
        with a fresh colour, and selects it. Does nothing with every stage active. */
    void addProcessor();

    /** Repaints each tab whose stage's type or bypass differs from when it was last looked at. */
    void followStages();

    TabModel model;
    ReorderableFlexBoxContainer container;
    vnt::ui::Button addButton;

private:
    void paintAddButton(juce::Graphics& g, vnt::ui::Button& button);
    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;

    /** What a tab shows of its stage's parameters. */
    struct StageLook
    {
        int type = -1;
        bool bypassed = false;

        bool operator==(const StageLook& other) const { return type == other.type && bypassed == other.bypassed; }
        bool operator!=(const StageLook& other) const { return !(*this == other); }
    };
    std::array<StageLook, constants::numStages> stageLooks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ProcessorTabs)
};
