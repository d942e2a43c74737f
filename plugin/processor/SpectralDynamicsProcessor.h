#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** One stage of the spectral chain. */
class SpectralDynamicsProcessor
{
public:
    enum class Type
    {
        Downwards = 0,
        Upwards,
        Gate,
        Delay,
        Resonator,
        Morph
    };

    /** The end defaults of the seven curves, in curve order. */
    static constexpr float curveEndDefaults[7] = {0.5f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.5f};

    /** Appends the stage's 578 parameters: seven curves, then "Type", "Invert", "Sidechain", "Bypass". */
    static void addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& stageId);
};
