#pragma once

#include "framework/Parameter.h"
#include "framework/ParameterGroup.h"

namespace vnt::dsp
{
/** The transform engine's two host parameters, which mirror the running transform size and hop. */
struct StftParameters : public ParameterGroup
{
    StftParameters(AudioProcessorStateHolder* holder, const juce::String& engineId);

    /** Appends prefix + "FftOrder" (8..17, default 12) and prefix + "HopOrder" (0..15, default 3). */
    static void addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& prefix);

    Parameter<int> fftOrder;
    Parameter<int> hopOrder;
};
} // namespace vnt::dsp
