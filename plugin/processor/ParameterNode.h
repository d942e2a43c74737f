#pragma once

#include "framework/parameters/Parameter.h"
#include "plugin/processor/Node.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** One bump of a curve: pulls the line towards "y" inside a window of half width "w" around "x",
    with edge steepness "q", while "on" is set. */
class ParameterNode : public Node, public juce::AudioProcessorValueTreeState::Listener
{
public:
    ParameterNode(vnt::AudioProcessorStateHolder* holder, const juce::String& nodeId, int index);
    ~ParameterNode() override;

    void parameterChanged(const juce::String& parameterId, float newValue) override;

    /** Refreshes "x", "y", "w", "q", "on" in this order. */
    void updateModulatedValues();

    /** The bump's contribution at position t over the baseline value at t. */
    static float contribution(float t, float baseline, float x, float y, float w, float q) noexcept;

    /** Adds this node's contribution to the first `count` entries, each measured against the line
        from `left` to `right`; adds nothing while the node is off or has no width. */
    void addContribution(float* values, const float* positions, int count, float left, float right) const;

    /** Appends "x", "y", "w", "q", "on" behind the node id. */
    static void addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& nodeId);

    /** Narrower windows would divide by (almost) zero. */
    static constexpr float minimumWidth = 1e-12f;

    const int index;
    vnt::AudioProcessorStateHolder* const holder;
    const juce::String id;
    vnt::Parameter<float> x;
    vnt::Parameter<float> y;
    vnt::Parameter<float> w;
    vnt::Parameter<float> q;
    vnt::Parameter<bool> on;

    JUCE_DECLARE_NON_COPYABLE(ParameterNode)
};
