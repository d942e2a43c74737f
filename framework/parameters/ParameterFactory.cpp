/*
 * Adds host parameters to a layout, each using its id as both the parameter id (with version hint
 * 1) and the display name.
 */
#include "framework/parameters/ParameterFactory.h"

#include "framework/parameters/MetaParameter.h"

namespace vnt
{
void addFloatParameter(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& id, float start,
                       float end, float defaultValue)
{
    // Interval 0 makes the range continuous, and skew 1 keeps it linear from start to end.
    layout.add(std::make_unique<juce::AudioParameterFloat>(
        juce::ParameterID{id, 1}, id, juce::NormalisableRange<float>(start, end, 0.0f, 1.0f), defaultValue));
}

void addBoolParameter(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& id,
                      bool defaultValue)
{
    layout.add(std::make_unique<juce::AudioParameterBool>(juce::ParameterID{id, 1}, id, defaultValue));
}

void addChoiceParameter(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& id,
                        const juce::StringArray& items, int defaultIndex)
{
    layout.add(std::make_unique<juce::AudioParameterChoice>(juce::ParameterID{id, 1}, id, items, defaultIndex));
}

void addMetaIntParameter(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& id,
                         int minimum, int maximum, int defaultValue)
{
    // The wrapper only changes `isMetaParameter` to return true; range and default pass through to
    // the JUCE int parameter.
    layout.add(std::make_unique<MetaParameter<juce::AudioParameterInt>>(juce::ParameterID{id, 1}, id, minimum, maximum,
                                                                        defaultValue));
}
} // namespace vnt
