#pragma once

#include "framework/Relaxed.h"
#include "framework/Serializable.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vnt
{
class AudioProcessorStateHolder;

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

    /** Limits the unnormalised value to the range and notifies the host inside a change gesture,
        also when the value is unchanged. */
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

private:
    void updateBaseValues();
};
} // namespace vnt
