#pragma once

#include "framework/AudioProcessor.h"
#include "framework/dsp/Chain.h"
#include "framework/dsp/Stft.h"
#include "plugin/processor/OutputLimiter.h"
#include "plugin/processor/SpectralDynamicsProcessor.h"
#include "plugin/processor/StageClipboard.h"

#include <array>

/** The plug-in's processor: the 2,892 host parameters, the transform engine with its five stages
    (the first active) and the output limiter. */
class QuorlinthAudioProcessor : public vnt::AudioProcessor, private juce::ValueTree::Listener
{
public:
    using Engine = vnt::dsp::Stft<vnt::Chain<SpectralDynamicsProcessor>>;
    static constexpr int numStages = 5;

    QuorlinthAudioProcessor();
    ~QuorlinthAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    void prepare(vnt::ProcessSpec spec) override;
    void process(vnt::ProcessContext& context) override;

    juce::AudioProcessorEditor* createEditor() override;

    /** Transform order and overlap as read from "Properties", limited to what the engine can run:
        order 8 … 17 (11 when not a whole number), overlap 4 … 256 and not above N (8 when not a whole
        number); the settings menu reads them the same way (`storedSettings`). */
    static int readFftOrder(const juce::ValueTree& properties);
    static int readOverlap(const juce::ValueTree& properties, int fftOrder);

    Engine engine;
    OutputLimiter limiter;
    std::atomic<int> runningFftOrder{0};
    /** N / hop of the running transform, which a requested overlap that is not a power of two
        rounds up to. */
    std::atomic<int> runningOverlap{0};
    std::shared_ptr<ParametersClipboard> clipboard;

    /** The five stages in slot order, fixed for the processor's life: the audio thread walks this
        list instead of the chain's vector, which the message thread may be sorting. */
    std::array<SpectralDynamicsProcessor*, numStages> stages{};

private:
    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeRedirected(juce::ValueTree& tree) override;
    void updateLimiterSwitch();
    void updateTransformSettings();

    /** "limiter" of "Properties", kept current for the audio thread by a listener of the tree. */
    std::atomic<bool> limiterOn{true};
    /** The transform order and overlap that "Properties" asks for (order in the low byte, overlap
        above it), kept current by the same listener: a host prepares on a thread of its own, which
        must not read the tree while the message thread may be changing it. */
    std::atomic<int> requestedTransform{0};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QuorlinthAudioProcessor)
};
