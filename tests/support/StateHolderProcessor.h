#pragma once

#include "framework/AudioProcessor.h"
#include "framework/dsp/StftParameters.h"

namespace test
{
/** A host processor that only holds state: the parameters of the transform engine with id "p"
    ("pFftOrder", "pHopOrder"), so that engines, chains and stages can be built on it. */
class StateHolderProcessor : public vnt::AudioProcessor
{
public:
    StateHolderProcessor() : vnt::AudioProcessor(makeLayout()) {}
    explicit StateHolderProcessor(juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : vnt::AudioProcessor(std::move(layout))
    {
    }

    void prepare(vnt::ProcessSpec) override {}
    void process(vnt::ProcessContext&) override {}
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        vnt::dsp::StftParameters::addParameters(layout, "p");
        return layout;
    }
};
} // namespace test
