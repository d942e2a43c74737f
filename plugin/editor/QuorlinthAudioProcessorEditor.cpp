#include "plugin/editor/QuorlinthAudioProcessorEditor.h"

#include "plugin/processor/QuorlinthAudioProcessor.h"

QuorlinthAudioProcessorEditor::QuorlinthAudioProcessorEditor(QuorlinthAudioProcessor& p)
    : juce::AudioProcessorEditor(p), processor(p)
{
    setSize(800, 600);
}

void QuorlinthAudioProcessorEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black);
}
