#pragma once

#include "framework/Processor.h"
#include "framework/Relaxed.h"
#include "framework/state/AudioProcessorStateHolder.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

namespace vnt
{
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

    /** The shortest silence of the host after which the keep-alive processes: a host that renders
        ahead in bursts pauses between blocks, and a silent block pushed in such a pause would
        discard the audio inside the engine. */
    static constexpr juce::int64 minimumKeepAliveThresholdMs = 200;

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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AudioProcessor)
};
} // namespace vnt
