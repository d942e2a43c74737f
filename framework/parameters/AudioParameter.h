#pragma once

#include "framework/Relaxed.h"
#include "framework/state/Serializable.h"

#include <limits>

#include <juce_audio_processors/juce_audio_processors.h>

namespace vnt
{
class AudioProcessorStateHolder;
class HostValueEcho;

/** A view of one host parameter, bound by id: it caches the value in plain and normalised form,
    adds the modulation the state holder's matrix holds for the id, and is the road by which the
    engine and the editor change the parameter inside a host change gesture. The cached fields are
    written whole by whichever thread refreshes them and read whole by the editor's timers. */
class AudioParameter : public Serializable
{
public:
    AudioParameter(AudioProcessorStateHolder* holder, const juce::String& id);

    /** Refreshes every value from the raw value and the modulation matrix. */
    virtual void updateModulatedValue();
    /** The refresh behind `updateModulatedValue`; returns false when nothing can have changed since
        the last one (same raw value, no modulation), which is the common case on the audio thread. */
    bool refresh();
    /** The value the next refresh will give: the stored value with the modulation last summed for
        it. The message thread reads this instead of refreshing, which would write the fields the
        audio thread writes. */
    float currentModulatedValue() const;

    /** Limits the unnormalised value to the range and notifies the host inside a change gesture,
        also when the value is unchanged. NaN gives the range's start. */
    void setValueWithGesture(float newValue);
    void setNormalisedValue(float proportion);

    void addListener(juce::AudioProcessorValueTreeState::Listener* listener);
    void removeListener(juce::AudioProcessorValueTreeState::Listener* listener);

    AudioProcessorStateHolder* const holder;
    juce::RangedAudioParameter* const parameter;
    std::atomic<float>* const rawValue;

    Relaxed<float> value;
    Relaxed<float> normalisedValue;
    Relaxed<float> modulation;
    Relaxed<float> modulatedValue;
    Relaxed<float> modulatedNormalisedValue;

    /** Set by every `setValueWithGesture` when a group watches this parameter: a write of the
        value it already holds reaches no listener, yet its unsnapped value must be refreshed. */
    std::atomic<bool>* touchedFlag = nullptr;

    /** Told of every `setValueWithGesture`, before the write, when the parameter's writes may come
        from threads other than the message thread, whose changes the host's copy of the value would
        otherwise miss. */
    HostValueEcho* hostEcho = nullptr;

private:
    float finiteOrDefault(float raw) const;
    /** The normalised value moved by the modulation last summed, kept inside the range. */
    float withModulation(float normalised) const;
    void updateBaseValues(float raw);
    /** Sets every cached field from the plain value and the modulation last summed. */
    void storeValues(float plain);

    /** The raw value of the last refresh; NaN forces the next one (after a write of our own, whose
        unsnapped value must be replaced by the stored one). */
    Relaxed<float> lastRaw{std::numeric_limits<float>::quiet_NaN()};
};
} // namespace vnt
