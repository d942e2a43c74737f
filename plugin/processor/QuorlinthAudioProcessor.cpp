#include "plugin/processor/QuorlinthAudioProcessor.h"

#include "framework/state/Keys.h"
#include "plugin/editor/QuorlinthAudioProcessorEditor.h"
#include "plugin/processor/StoredSettings.h"

#include <cmath>

QuorlinthAudioProcessor::QuorlinthAudioProcessor()
    : vnt::AudioProcessor(createParameterLayout(), storedSettings::ownKeys()), engine(this, "p", "p"),
      clipboard(getParametersClipboard())
{
    for (int i = 0; i < numStages; ++i)
    {
        auto stage = std::make_unique<SpectralDynamicsProcessor>(this, "p" + juce::String(i),
                                                                 "Spectral Processor " + juce::String(i));
        stages[static_cast<size_t>(i)] = stage.get();
        engine.addProcessor(std::move(stage), i == 0);
    }
    updateLimiterSwitch();
    updateTransformSettings();
    // Hosts and validators read the latency as soon as the plug-in is loaded, before any
    // preparation: the stored transform size is what the first preparation will run.
    setLatencySamples(1 << readFftOrder(properties));
    properties.addListener(this);
}

QuorlinthAudioProcessor::~QuorlinthAudioProcessor()
{
    properties.removeListener(this);
    stopTimer();
    keepAliveEnabled = false;
    {
        const juce::SpinLock::ScopedLockType sl(processingLock);
    }
    clipboard.reset();
    limiter.releaseBuffer();
}

juce::AudioProcessorValueTreeState::ParameterLayout QuorlinthAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    Engine::addParameters(layout, "p");
    for (int i = 0; i < numStages; ++i)
        SpectralDynamicsProcessor::addParameters(layout, "p" + juce::String(i));
    return layout;
}

int QuorlinthAudioProcessor::readFftOrder(const juce::ValueTree& props)
{
    return juce::jlimit(8, 17, storedSettings::readStoredFftOrder(props));
}

int QuorlinthAudioProcessor::readOverlap(const juce::ValueTree& props, int fftOrder)
{
    return juce::jlimit(4, std::min(256, 1 << fftOrder), storedSettings::readStoredOverlap(props));
}

void QuorlinthAudioProcessor::prepare(vnt::ProcessSpec processSpec)
{
    const int requested = requestedTransform.load();
    const int order = requested & 0xff;
    const int overlap = requested >> 8;

    processSpec.fftOrder = order;
    processSpec.hopOrder = static_cast<int>(std::log2(static_cast<double>((1 << order) / overlap)));
    engine.prepare(processSpec);
    runningFftOrder = order;
    runningOverlap = engine.fftSize / engine.hopSize;

    // A host may read the latency as soon as it has activated the processor, before any block.
    if (getLatencySamples() != engine.fftSize)
        setLatencySamples(engine.fftSize);

    limiter.prepare(processSpec.sampleRate, processSpec.blockSize);

    keepAliveEnabled = true;
    restartKeepAlive();
}

void QuorlinthAudioProcessor::process(vnt::ProcessContext& context)
{
    if (engine.fftSize != getLatencySamples())
        setLatencySamples(engine.fftSize);

    const float low = engine.positionOf(20.0f);
    const float high = engine.positionOf(20000.0f);
    for (auto* stage : stages)
        stage->refreshParameters(engine.frequencyRange, low, high);

    // Bypassed by the host, the engine still runs, without its stages: its output is the input
    // delayed by exactly the reported latency, and switching back continues the same stream. The
    // limiter follows that output so that it is where it would have been when bypass ends.
    engine.chainBypassed = hostBypassed;
    engine.process(context);

    if (limiterOn.load(std::memory_order_relaxed))
    {
        limiter.updateEnvelope(context.main);
        if (!hostBypassed)
            limiter.applyCeiling(context.main);
    }
}

void QuorlinthAudioProcessor::updateLimiterSwitch()
{
    limiterOn = storedSettings::readLimiter(properties);
}

void QuorlinthAudioProcessor::updateTransformSettings()
{
    const int order = readFftOrder(properties);
    requestedTransform = order | (readOverlap(properties, order) << 8);
}

void QuorlinthAudioProcessor::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree != properties)
        return;
    if (property == vnt::keys::limiter)
        updateLimiterSwitch();
    else if (property == vnt::keys::fftorder || property == vnt::keys::overlaporder)
        updateTransformSettings();
}

void QuorlinthAudioProcessor::valueTreeRedirected(juce::ValueTree&)
{
    updateLimiterSwitch();
    updateTransformSettings();
}

juce::AudioProcessorEditor* QuorlinthAudioProcessor::createEditor()
{
    return new QuorlinthAudioProcessorEditor(*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuorlinthAudioProcessor();
}
