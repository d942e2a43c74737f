#pragma once

#include "framework/parameters/Parameter.h"
#include "plugin/processor/Node.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The two end values of a curve: "l" at position 0 (20 Hz) and "r" at position 1 (20 kHz). */
class InterceptNode : public Node, public juce::AudioProcessorValueTreeState::Listener
{
public:
    InterceptNode(vnt::AudioProcessorStateHolder* holder, const juce::String& curveId);
    ~InterceptNode() override;

    void parameterChanged(const juce::String& parameterId, float newValue) override;

    /** Refreshes "l" and then "r". */
    void updateModulatedValues();

    /** Both end values back to their defaults, without modulation. */
    void reset();

    /** Writes the straight line from l to r into the first `count` entries. */
    void fillBaseline(float* values, const float* positions, int count) const;

    /** Appends "l" and then "r" behind the curve id, both with the given default. */
    static void addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& curveId,
                              float endDefault);

    vnt::Parameter<float> l;
    vnt::Parameter<float> r;
    const juce::String curveId;

    JUCE_DECLARE_NON_COPYABLE(InterceptNode)
};
