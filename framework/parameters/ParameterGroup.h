#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

namespace vnt
{
class AudioParameter;

/** A list of parameter views (and further groups) that are refreshed or reset together. It owns
    neither its parameters nor its subgroups.

    Refreshing thousands of parameters on every block costs more than the work they control, and
    almost always finds nothing new: a group can watch its parameters instead, and its owner
    refreshes only after `takeTouched` says that one of them was written (by the host, a state
    load or the engine's own gestures) since the last time. */
struct ParameterGroup : private juce::AudioProcessorValueTreeState::Listener
{
    explicit ParameterGroup(juce::String groupId) : id(std::move(groupId)) {}
    ~ParameterGroup() override;
    ParameterGroup(const ParameterGroup&) = delete;
    ParameterGroup& operator=(const ParameterGroup&) = delete;

    /** Sets every parameter to its default and drops the modulation connections that target it. */
    void resetToDefaults();
    /** Refreshes every parameter's modulated value; runs on the audio thread. */
    void updateAll();

    /** From now on every write of `parameter` sets the touched flag. Not on the audio thread. */
    void watch(AudioParameter& parameter);
    /** Whether a watched parameter was written since the last call (true the first time). */
    bool takeTouched() noexcept { return touched.exchange(false); }
    /** Asks for a refresh as a write would. */
    void touch() noexcept { touched.store(true); }

    juce::String id;
    std::vector<AudioParameter*> parameters;
    std::vector<ParameterGroup*> subgroups;

private:
    void parameterChanged(const juce::String&, float) override { touched.store(true); }

    struct Watched
    {
        juce::AudioProcessorValueTreeState* state;
        juce::String id;
    };

    std::atomic<bool> touched{true};
    std::vector<Watched> watched;
};
} // namespace vnt
