#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace vnt
{
class AudioParameter;

/** A list of parameter views (and further groups) that are refreshed or reset together. It owns
    neither its parameters nor its subgroups. */
struct ParameterGroup
{
    explicit ParameterGroup(juce::String groupId) : id(std::move(groupId)) {}

    /** Sets every parameter to its default and drops the modulation connections that target it. */
    void resetToDefaults();
    /** Refreshes every parameter's modulated value; runs on the audio thread. */
    void updateAll();

    juce::String id;
    std::vector<AudioParameter*> parameters;
    std::vector<ParameterGroup*> subgroups;
};
} // namespace vnt
