#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

namespace qhost
{
/** What a host sees of one parameter. VST3 parameters are normalised: the plug-in's own range shows
    only through the value texts, so the texts at 0, at the default and at 1 are collected too. */
struct ParameterInfo
{
    int index = 0;
    juce::String name;
    juce::String vstId; // the VST3 parameter id, in decimal
    float defaultValue = 0.0f;
    int numSteps = 0;
    bool discrete = false;
    bool automatable = false;
    bool bypass = false; // the wrapper's bypass switch
    juce::String textAtMinimum, textAtDefault, textAtMaximum;
};

struct BusInfo
{
    bool isInput = true;
    int index = 0;
    juce::String name;
    juce::AudioChannelSet layout;
    bool enabled = false;
};

/** One instance of a VST3 plug-in loaded from its bundle through JUCE's VST3 hosting, as a host
    application would load it. All calls belong on the message thread. */
class HostSession
{
public:
    /** Loads the first plug-in of the bundle. Returns nullptr and fills error when that fails. */
    static std::unique_ptr<HostSession> load(const juce::File& bundle, juce::String& error);

    ~HostSession();

    juce::AudioPluginInstance& instance() { return *plugin; }
    const juce::PluginDescription& description() const { return desc; }

    std::vector<BusInfo> buses() const;
    std::vector<ParameterInfo> parameters() const;
    ParameterInfo parameter(int index) const;

    /** Index of the parameter with this name, or -1. */
    int findParameter(const juce::String& name) const;
    bool setParameter(const juce::String& name, float normalisedValue);
    float getParameter(const juce::String& name) const;

    /** Whether the plug-in accepts this main input, main output and sidechain layout (a disabled set
        switches the sidechain off). Only while not prepared. */
    bool supportsLayout(const juce::AudioChannelSet& input, const juce::AudioChannelSet& output,
                        const juce::AudioChannelSet& sidechain) const;

    /** Applies the layout (main in = main out = mainChannels; sidechain off when 0 channels), prepares
        the plug-in and lets the message loop run for settleMilliseconds so that the plug-in's latency
        report arrives (callers that wait for the latency themselves may pass 0). */
    bool prepare(double sampleRate, int blockSize, int mainChannels, int sidechainChannels, juce::String& error,
                 int settleMilliseconds = 100);
    /** Whether the next preparation is for an offline render (the plug-in then sees
        `isNonRealtime()`), as a host's export or bounce prepares. */
    void setOffline(bool shouldBeOffline) { offline = shouldBeOffline; }
    void release();
    bool isPrepared() const { return prepared; }
    double getSampleRate() const { return rate; }
    int getBlockSize() const { return blockSize; }

    /** The latency the plug-in reported to the host, in samples. */
    int latency() const { return plugin->getLatencySamples(); }

    /** Called before each block with the block's index: where a test pauses as a bursty host does,
        or changes parameters mid-stream. */
    using BlockHook = std::function<void(int blockIndex)>;

    /** Runs the whole signal through the plug-in, block by block. The input and sidechain are given
        the prepared channel counts; the result has the main output's channel count and the input's
        length. With extraSamples the input is followed by that much silence (to collect a tail). */
    juce::AudioBuffer<float> process(const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>* sidechain,
                                     int extraSamples = 0, const BlockHook& beforeBlock = {});

    /** The wrapper's bypass switch, as a host sees it (never null for a VST3 plug-in). */
    juce::AudioProcessorParameter* bypassParameter() const { return plugin->getBypassParameter(); }

    /** The plug-in's own state block, as its processor wrote it (the wrapper's private trailer, which
        only carries the bypass switch, is taken off). */
    juce::MemoryBlock getStateBlock() const;

    /** The bytes the plug-in's VST3 component writes: the state block plus the wrapper's trailer. */
    juce::MemoryBlock getComponentState() const;

    /** Hands the bytes to the plug-in's VST3 component as a host does when it restores a project, and
        lets the controller pick up the new parameter values. */
    void setComponentState(const void* data, size_t size);

    /** Lets the message loop run for this long: JUCE reports some changes (latency) asynchronously. */
    static void pumpMessages(int milliseconds);

    /** Takes the wrapper's private trailer off a component state, if it has one. */
    static juce::MemoryBlock stripWrapperTrailer(const juce::MemoryBlock& componentState);

private:
    HostSession(std::unique_ptr<juce::AudioPluginInstance> instance, const juce::PluginDescription& description);

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::PluginDescription desc;
    juce::AudioBuffer<float> hostBuffer;
    juce::MidiBuffer midi;
    double rate = 0.0;
    int blockSize = 0;
    int mainChannels = 0;
    int sidechainChannels = 0;
    bool prepared = false;
    bool offline = false;
};
} // namespace qhost
