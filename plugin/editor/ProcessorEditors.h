#pragma once

#include "framework/dsp/Chain.h"
#include "framework/ui/Component.h"
#include "plugin/editor/SpectralDynamicsProcessorEditor.h"

#include <memory>
#include <vector>

class QuorlinthAudioProcessor;

/** The display area's editors: one stage editor per active stage, in chain order, of which only
    the selected one ("sel_pro") is visible. Every change of the chain rebuilds all of them, so
    they always match the active stages. */
class ProcessorEditors : public vnt::Component, public vnt::Chain<SpectralDynamicsProcessor>::Listener
{
public:
    explicit ProcessorEditors(QuorlinthAudioProcessor& processor);
    /** Leaves the chain's listeners before the stage editors go. */
    ~ProcessorEditors() override;

    void resized() override;

    /** Shows stage editor `index` and hides the others; an index that names no stage editor hides
        them all. */
    void showOnly(int index);
    /** Rebuilds the stage editors from the chain's active stages and shows the selected one. */
    void chainChanged() override;

    QuorlinthAudioProcessor* const processor;
    vnt::Chain<SpectralDynamicsProcessor>* const chain;
    /** Editor k belongs to the chain's stage k. */
    std::vector<std::unique_ptr<SpectralDynamicsProcessorEditor>> editors;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ProcessorEditors)
};
