#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vnt
{
/** Every host parameter: id with version hint 1, the id as its name, the framework's default
    attributes and value texts, appended to the layout at once so creation order is host order. */
void addFloatParameter(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& id, float start,
                       float end, float defaultValue);
void addBoolParameter(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& id,
                      bool defaultValue);
void addChoiceParameter(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& id,
                        const juce::StringArray& items, int defaultIndex);
void addMetaIntParameter(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& id,
                         int minimum, int maximum, int defaultValue);
} // namespace vnt
