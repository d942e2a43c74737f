#pragma once

#include "framework/Processor.h"
#include "framework/Relaxed.h"
#include "framework/state/AudioProcessorStateHolder.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

namespace vnt
{
class HostValueEcho;

/** The host-facing processor: buses, block splitting at sixteenth notes, fades around
    re-preparation, keep-alive processing while the host is idle, and the host's state block. */
class AudioProcessor : public juce::AudioProcessor,
                       public AudioProcessorStateHolder,
                       public Processor,
                       public juce::HighResolutionTimer,
                       private juce::AsyncUpdater
{
public:
    enum FadeState
    {
        fadeNormal = 0,
        fadeOut = 1,
        fadeSilent = 2,
        fadeIn = 3
    };

    /** `pluginKeys`: the names the plug-in writes into its state and settings file (see `OwnKeys`). */
    explicit AudioProcessor(juce::AudioProcessorValueTreeState::ParameterLayout layout, OwnKeys pluginKeys = {});
    ~AudioProcessor() override;

    // juce::AudioProcessor
    const juce::String getName() const override { return "Quorlinth"; }
    bool hasEditor() const override { return true; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    // A host lists the one program by this name; an empty name fails hosts and validators.
    const juce::String getProgramName(int) override { return "Default"; }
    void changeProgramName(int, const juce::String&) override {}
    void releaseResources() override {}

    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    using juce::AudioProcessor::processBlock;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    /** The host's bypass: the engine keeps running with `hostBypassed` set, so the output keeps
        the reported latency and switching bypass neither moves the audio nor restarts anything. */
    using juce::AudioProcessor::processBlockBypassed;
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void getStateInformation(juce::MemoryBlock& destination) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    /** The host's state call, telling whether the block was applied (a refused one changes nothing). */
    bool applyStateBlock(const void* data, int sizeInBytes);
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    // juce::HighResolutionTimer: the keep-alive.
    void hiResTimerCallback() override;

    /** Echoes of parameters that the engine writes off the message thread. The host's state calls
        bring what the host holds of them up to date: a host that saves, restores or reads values
        right after the audio thread undid one of its writes sees the values the engine runs, not
        the write. Added and removed by their owners while the processor is built and destroyed. */
    void addHostValueEcho(HostValueEcho& echo);
    void removeHostValueEcho(HostValueEcho& echo);

    /** How long a state call made off the message thread waits for the message thread to tell the
        host the engine's values; past it the echo's timer tells it later. */
    static constexpr int hostValueSyncTimeoutMs = 2000;

    /** The shortest silence of the host after which the keep-alive processes: a host that renders
        ahead in bursts pauses between blocks, and a silent block pushed in such a pause would
        discard the audio inside the engine. */
    static constexpr juce::int64 minimumKeepAliveThresholdMs = 200;

    /** The largest sample rate (in magnitude) taken from a host; beyond it, and for infinities,
        preparation goes on as for a rate of 0. */
    static constexpr double maximumSampleRate = 1.0e9;

    ProcessSpec spec;
    juce::CriticalSection preparationSection;
    Relaxed<float> fadeStep{1.0f}; // written under prepareLock, read under processingLock
    float fadeGain = 1.0f;
    std::atomic<int> fadeState{fadeNormal};
    juce::SpinLock prepareLock;
    std::atomic<bool> keepAliveEnabled{false};
    std::atomic<juce::int64> lastBlockTimeMs{0};
    std::atomic<int> blockDurationMs{0};
    std::atomic<juce::int64> keepAliveThresholdMs{0};
    juce::AudioBuffer<float> silentBuffer;
    juce::SpinLock processingLock;
    /** Whether a fade was still running when the host's last block ended: the keep-alive then
        leaves it to the host's next block. A fade requested after that block completes on the
        keep-alive. */
    std::atomic<bool> fadeRunningAtLastHostBlock{false};

protected:
    /** Whether the host bypasses the processor: set by each host block, kept by the keep-alive's;
        written and read only under processingLock, so `process` reads it as a plain field. */
    bool hostBypassed = false;

    /** Restarts the keep-alive with the period of one block, or stops it when that is 0 ms. */
    void restartKeepAlive();
    void applyPendingState();

private:
    void processHostBlock(juce::AudioBuffer<float>& buffer, bool bypassed);
    void processUnderLock(juce::AudioBuffer<float>& buffer);
    void fadeOutForPendingState();
    void splitAtSixteenthNote(juce::dsp::AudioBlock<float> block, double positionInQuarterNotes);
    void processPart(juce::dsp::AudioBlock<float> block);
    void updateTempoFromPlayHead();
    void handleAsyncUpdate() override { applyPendingState(); }

    static int samplesBeforeNextSixteenth(double positionInQuarterNotes, double tempo, double sampleRate);

    /** Puts the engine's values back into the parameters a host changed and, on the message thread
        (waiting for it when called elsewhere and an echo is not yet through), sends the echoes
        still pending: only an edit made there reaches the host's copy of the values at once. */
    void bringHostValuesUpToDate();
    /** Puts the engine's values back into the parameters a host changed. */
    void putBackHostValues();

    /** Shared with the calls posted to the message thread, which may run after the processor is
        gone. */
    struct HostValueSync;
    std::shared_ptr<HostValueSync> hostValueSync;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AudioProcessor)
};
} // namespace vnt
