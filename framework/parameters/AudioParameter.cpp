/*
 * Keeps a cached, modulated copy of one host parameter and is the path by which code writes it.
 * refresh rebuilds the cache from the raw atomic only when something can have changed, summing
 * modulation before converting, while setValueWithGesture limits the value, tells the echo,
 * notifies the host and then forces the next refresh to read the host's value back.
 */
#include "framework/parameters/AudioParameter.h"

#include "framework/parameters/HostValueEcho.h"
#include "framework/state/AudioProcessorStateHolder.h"

namespace vnt
{
AudioParameter::AudioParameter(AudioProcessorStateHolder* holderToUse, const juce::String& idToUse)
    : Serializable(idToUse), holder(holderToUse), parameter(holderToUse->parameterState.getParameter(idToUse)),
      rawValue(holderToUse->parameterState.getRawParameterValue(idToUse))
{
    jassert(parameter != nullptr && rawValue != nullptr);
    refresh();
}

void AudioParameter::updateModulatedValue()
{
    refresh();
}

bool AudioParameter::refresh()
{
    const float raw = rawValue->load(std::memory_order_relaxed);
    // The acquire load of anyConnections keeps refreshing on every call while any modulator is
    // connected, since a sum can change without the raw value changing.
    if (raw == lastRaw && modulation == 0.0f && !holder->modulators.anyConnections.load(std::memory_order_acquire))
        return false;
    lastRaw = raw;
    updateBaseValues(raw);
    return true;
}

float AudioParameter::currentModulatedValue() const
{
    // Uses the modulation last summed instead of summing again, so this read writes none of the
    // cached fields.
    const float raw = finiteOrDefault(rawValue->load(std::memory_order_relaxed));
    return parameter->convertFrom0to1(withModulation(parameter->convertTo0to1(raw)));
}

float AudioParameter::withModulation(float normalised) const
{
    return juce::jlimit(0.0f, 1.0f, normalised + modulation);
}

float AudioParameter::finiteOrDefault(float raw) const
{
    // A host may send anything; the engine must never see NaN.
    return std::isfinite(raw) ? raw : parameter->convertFrom0to1(parameter->getDefaultValue());
}

void AudioParameter::updateBaseValues(float raw)
{
    // Summed first, since storeValues reads modulation through withModulation.
    modulation = holder->modulators.sumModulation(id);
    storeValues(finiteOrDefault(raw));
}

void AudioParameter::storeValues(float plain)
{
    value = plain;
    normalisedValue = parameter->convertTo0to1(plain);
    modulatedNormalisedValue = withModulation(normalisedValue);
    modulatedValue = parameter->convertFrom0to1(modulatedNormalisedValue);
}

void AudioParameter::setValueWithGesture(float newValue)
{
    // NaN compares false both ways: it takes the range's start, so no NaN reaches the host or the engine.
    const auto& range = parameter->getNormalisableRange();
    // With a range of 0 to 1, an input of 1.5 gives 1, and NaN gives 0.
    const float limited = !(newValue >= range.start) ? range.start : std::min(newValue, range.end);

    const float normalised = parameter->convertTo0to1(limited);
    // The echo's slot is set before the host write, so putBack finds the new value already stored.
    if (hostEcho != nullptr)
        hostEcho->written(parameter, normalised);

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost(normalised);
    parameter->endChangeGesture();

    storeValues(limited);
    // NaN equals nothing, so the next refresh cannot skip and replaces the unsnapped value stored
    // here with the host's own.
    lastRaw = std::numeric_limits<float>::quiet_NaN();
    if (touchedFlag != nullptr)
        touchedFlag->store(true);
}

void AudioParameter::setNormalisedValue(float proportion)
{
    setValueWithGesture(parameter->convertFrom0to1(juce::jlimit(0.0f, 1.0f, proportion)));
}

void AudioParameter::addListener(juce::AudioProcessorValueTreeState::Listener* listener)
{
    holder->parameterState.addParameterListener(id, listener);
}

void AudioParameter::removeListener(juce::AudioProcessorValueTreeState::Listener* listener)
{
    holder->parameterState.removeParameterListener(id, listener);
}
} // namespace vnt
