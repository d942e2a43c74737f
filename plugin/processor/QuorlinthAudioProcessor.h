#pragma once

#include "framework/AudioProcessor.h"

/** The plug-in's processor: the 2,892 host parameters, the transform engine with its stages and
    the output limiter. */
class QuorlinthAudioProcessor : public vnt::AudioProcessor
{
public:
    QuorlinthAudioProcessor();
    ~QuorlinthAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    void prepare(vnt::ProcessSpec spec) override;
    void process(vnt::ProcessContext& context) override;

    juce::AudioProcessorEditor* createEditor() override;

    std::atomic<int> runningFftOrder{0};
    std::atomic<int> runningOverlap{0};

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QuorlinthAudioProcessor)
};
