#pragma once

#include "framework/dsp/Chain.h"
#include "framework/ui/Button.h"
#include "framework/ui/Component.h"
#include "framework/ui/ReorderableFlexBoxContainer.h"
#include "plugin/editor/TabModel.h"
#include "plugin/processor/SpectralDynamicsProcessor.h"

class QuorlinthAudioProcessor;
class ProcessorEditors;

/** The row of stage tabs below the top bar: one tab per active stage in chain order, reordered by
    dragging, and an add button "+" at the right end. The selected tab and a strip along the row's
    bottom edge show the accent colour. The tabs are rebuilt on every change of the chain. */
class ProcessorTabs : public vnt::Component, public vnt::Chain<SpectralDynamicsProcessor>::Listener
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

    TabModel model;
    ReorderableFlexBoxContainer container;
    vnt::ui::Button addButton;

private:
    void paintAddButton(juce::Graphics& g, vnt::ui::Button& button);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ProcessorTabs)
};
