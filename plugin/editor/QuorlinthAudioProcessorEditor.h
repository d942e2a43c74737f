#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class QuorlinthAudioProcessor;

/** The editor window. */
class QuorlinthAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit QuorlinthAudioProcessorEditor(QuorlinthAudioProcessor& processor);

    void paint(juce::Graphics& g) override;

private:
    QuorlinthAudioProcessor& processor;
};
