#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** One bump of a curve. */
class ParameterNode
{
public:
    /** Appends "x", "y", "w", "q", "on" behind the node id. */
    static void addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& nodeId);
};
