#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The two end values of a curve. */
class InterceptNode
{
public:
    /** Appends "l" and then "r" behind the curve id, both with the given default. */
    static void addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& curveId,
                              float endDefault);
};
