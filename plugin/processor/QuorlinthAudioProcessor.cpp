#include "plugin/processor/QuorlinthAudioProcessor.h"

#include "framework/dsp/StftParameters.h"
#include "plugin/editor/QuorlinthAudioProcessorEditor.h"
#include "plugin/processor/SpectralDynamicsProcessor.h"

QuorlinthAudioProcessor::QuorlinthAudioProcessor() : vnt::AudioProcessor(createParameterLayout()) {}

QuorlinthAudioProcessor::~QuorlinthAudioProcessor()
{
    stopTimer();
    keepAliveEnabled = false;
    {
        const juce::SpinLock::ScopedLockType sl(processingLock);
    }
}

juce::AudioProcessorValueTreeState::ParameterLayout QuorlinthAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    vnt::dsp::StftParameters::addParameters(layout, "p");
    for (int i = 0; i < 5; ++i)
        SpectralDynamicsProcessor::addParameters(layout, "p" + juce::String(i));
    return layout;
}

void QuorlinthAudioProcessor::prepare(vnt::ProcessSpec)
{
    keepAliveEnabled = true;
    restartKeepAlive();
}

void QuorlinthAudioProcessor::process(vnt::ProcessContext&) {}

juce::AudioProcessorEditor* QuorlinthAudioProcessor::createEditor() { return new QuorlinthAudioProcessorEditor(*this); }

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new QuorlinthAudioProcessor(); }
