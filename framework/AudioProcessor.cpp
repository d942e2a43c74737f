#include "framework/AudioProcessor.h"

#include "framework/parameters/HostValueEcho.h"
#include "framework/state/Keys.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <shared_mutex>

namespace vnt
{
struct AudioProcessor::HostValueSync
{
    /** Shared by the state calls that use the echoes (on any thread, and on the message thread
        across the host's edits), exclusive for their owners: an echo never goes while in use. */
    std::shared_mutex echoesMutex;
    std::vector<HostValueEcho*> echoes;

    /** Tickets of the syncs asked of the message thread, and of those it has done. */
    std::mutex ticketMutex;
    std::condition_variable done;
    juce::uint64 requested = 0;
    juce::uint64 completed = 0;

    void putBack()
    {
        const std::shared_lock lock(echoesMutex);
        for (auto* echo : echoes)
            echo->putBack();
    }

    /** On the message thread: the host's copy of every value is the engine's when this returns. */
    void putBackAndSend()
    {
        const std::shared_lock lock(echoesMutex);
        for (auto* echo : echoes)
        {
            echo->putBack();
            echo->sendPending();
        }
    }

    bool hostMayLag()
    {
        const std::shared_lock lock(echoesMutex);
        return std::any_of(echoes.begin(), echoes.end(), [](auto* echo) { return echo->hostMayLag(); });
    }
};

AudioProcessor::AudioProcessor(juce::AudioProcessorValueTreeState::ParameterLayout layout, OwnKeys pluginKeys)
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)
                               .withInput("Sidechain", juce::AudioChannelSet::stereo(), false)),
      AudioProcessorStateHolder(*this, std::move(layout), std::move(pluginKeys)),
      Processor(this, "AudioProcessor", "Audio Processor", nullptr), hostValueSync(std::make_shared<HostValueSync>())
{
}

AudioProcessor::~AudioProcessor()
{
    // No posted state application may run on a destroyed processor.
    cancelPendingUpdate();
    stopTimer();
    const juce::SpinLock::ScopedLockType sl(processingLock);
}

void AudioProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // The keep-alive clears and processes silentBuffer on its own thread: stop it before the
    // buffer may be resized. The plug-in's preparation starts it again.
    stopTimer();

    // No host runs at an infinite rate or at one beyond a gigahertz, and the stages' single-precision
    // arithmetic (the rate itself, the bins' frequencies) overflows long before the double does:
    // such a rate, like NaN, is taken as no rate at all, which the stages refuse as they refuse 0.
    if (!std::isfinite(sampleRate) || std::abs(sampleRate) > maximumSampleRate)
        sampleRate = 0.0;

    const juce::SpinLock::ScopedLockType pl(prepareLock);

    fadeStep = static_cast<float>(1.0 / (sampleRate * static_cast<double>(0.05f)));
    spec.sampleRate = sampleRate;
    spec.blockSize = maximumExpectedSamplesPerBlock;
    spec.numChannels = getTotalNumOutputChannels();

    if (silentBuffer.getNumChannels() != spec.numChannels || silentBuffer.getNumSamples() != spec.blockSize)
    {
        // A state application on the message thread may have started the keep-alive again since
        // the timer was stopped above; the keep-alive touches the buffer only under this lock.
        const juce::SpinLock::ScopedLockType processing(processingLock);
        silentBuffer.setSize(spec.numChannels, spec.blockSize);
    }

    prepare(spec);

    const int duration = sampleRate > 0.0 ? static_cast<int>(spec.blockSize * 1000.0 / sampleRate) : 0;
    blockDurationMs = duration;
    keepAliveThresholdMs = std::max(minimumKeepAliveThresholdMs, 2 * static_cast<juce::int64>(duration) + 1);
    // A host starts calling soon after it prepares: silent blocks pushed in before its first one
    // would leave a timing-dependent trace in the stages' envelopes.
    lastBlockTimeMs = juce::Time::currentTimeMillis();

    if (keepAliveEnabled)
        restartKeepAlive();
}

void AudioProcessor::restartKeepAlive()
{
    // JUCE 7.0.5 runs a 1 ms timer for a period of 0 instead of stopping it.
    if (blockDurationMs > 0)
        startTimer(blockDurationMs);
    else
        stopTimer();
}

void AudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processHostBlock(buffer, false);
}

void AudioProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processHostBlock(buffer, true);
}

void AudioProcessor::processHostBlock(juce::AudioBuffer<float>& buffer, bool bypassed)
{
    updateTempoFromPlayHead();
    fadeOutForPendingState();
    {
        const juce::SpinLock::ScopedLockType processing(processingLock);
        hostBypassed = bypassed;
        processUnderLock(buffer);
    }
    fadeRunningAtLastHostBlock = fadeState.load() != fadeNormal;
    lastBlockTimeMs = juce::Time::currentTimeMillis();
}

void AudioProcessor::updateTempoFromPlayHead()
{
    if (auto* head = getPlayHead())
    {
        if (const auto info = head->getPosition())
        {
            if (const auto ppq = info->getPpqPosition())
                ppqPosition = *ppq;
            if (const auto tempo = info->getBpm())
                bpm = *tempo;
        }
    }
}

void AudioProcessor::fadeOutForPendingState()
{
    const juce::SpinLock::ScopedTryLockType sl(pendingStateLock);
    if (sl.isLocked() && pendingState.isValid())
        fadeState = fadeOut;
}

void AudioProcessor::processUnderLock(juce::AudioBuffer<float>& buffer)
{
    const juce::ScopedNoDenormals noDenormals;

    const int s = fadeState.load();
    if (s == fadeSilent)
    {
        buffer.clear();
        return;
    }

    for (int c = getTotalNumInputChannels(); c < getTotalNumOutputChannels(); ++c)
        buffer.clear(c, 0, buffer.getNumSamples());

    juce::dsp::AudioBlock<float> block(buffer);
    {
        const juce::SpinLock::ScopedTryLockType pl(prepareLock);
        if (pl.isLocked())
        {
            // A host block longer than the prepared size goes through in parts of that size; each
            // part starts at its own musical position.
            const int total = static_cast<int>(block.getNumSamples());
            const int chunk = spec.blockSize > 0 ? spec.blockSize : std::max(total, 1);
            const double quarterNotesPerSample = spec.sampleRate > 0.0 ? bpm.load() / (60.0 * spec.sampleRate) : 0.0;
            int start = 0;
            do
            {
                const int n = std::min(chunk, total - start);
                splitAtSixteenthNote(block.getSubBlock(static_cast<size_t>(start), static_cast<size_t>(n)),
                                     ppqPosition.load() + start * quarterNotesPerSample);
                start += n;
            } while (start < total);
        }
        else
            block.clear();
    }

    const int n = buffer.getNumSamples();
    const float g0 = fadeGain;
    if (s == fadeIn)
    {
        const float g1 = std::min(1.0f, g0 + static_cast<float>(n) * fadeStep);
        buffer.applyGainRamp(0, n, g0, g1);
        fadeGain = g1;
        if (g1 == 1.0f)
            fadeState = fadeNormal;
    }
    else if (s == fadeOut)
    {
        const float g1 = std::max(0.0f, g0 - static_cast<float>(n) * fadeStep);
        buffer.applyGainRamp(0, n, g0, g1);
        fadeGain = g1;
        if (g1 == 0.0f)
        {
            fadeState = fadeSilent;
            triggerAsyncUpdate();
        }
    }
}

int AudioProcessor::samplesBeforeNextSixteenth(double positionInQuarterNotes, double tempo, double sampleRate)
{
    const float p = static_cast<float>(positionInQuarterNotes);
    const float b = static_cast<float>(tempo);
    float next = std::ceil(p * 4.0f) * 0.25f;
    if (next == p)
        next = next + 0.25f;
    const float d = (next - p) * 60.0f / b;
    const double samples = static_cast<double>(d) * sampleRate;
    // A tempo of 0 (or anything that gives no finite distance) means: do not split.
    if (!std::isfinite(samples) || samples >= static_cast<double>(std::numeric_limits<int>::max()) ||
        samples <= static_cast<double>(std::numeric_limits<int>::min()))
        return -1;
    return static_cast<int>(samples) - 1;
}

void AudioProcessor::splitAtSixteenthNote(juce::dsp::AudioBlock<float> block, double positionInQuarterNotes)
{
    const int s = samplesBeforeNextSixteenth(positionInQuarterNotes, bpm.load(), spec.sampleRate);
    if (0 < s && s < static_cast<int>(block.getNumSamples()))
    {
        processPart(block.getSubBlock(0, static_cast<size_t>(s)));
        processPart(block.getSubBlock(static_cast<size_t>(s)));
    }
    else
        processPart(block);
}

void AudioProcessor::processPart(juce::dsp::AudioBlock<float> block)
{
    const int channels = std::min(spec.numChannels, static_cast<int>(block.getNumChannels()));
    const auto samples = block.getNumSamples();
    auto main = block.getSubsetChannelBlock(0, static_cast<size_t>(channels));
    juce::dsp::AudioBlock<float> sidechain;
    if (channels > 0 && static_cast<int>(block.getNumChannels()) >= 2 * channels)
        sidechain = block.getSubsetChannelBlock(static_cast<size_t>(channels), static_cast<size_t>(channels));
    ProcessContext context(channels, static_cast<int>(samples), main, sidechain);
    process(context);
}

void AudioProcessor::hiResTimerCallback()
{
    // An offline render may run slower than real time: its pauses are not silence.
    if (isNonRealtime())
        return;
    if (juce::Time::currentTimeMillis() - lastBlockTimeMs <= keepAliveThresholdMs)
        return;
    if (fadeState != fadeNormal && fadeRunningAtLastHostBlock)
        return;

    // A tick that finds a processing call running has its answer: the host is calling. Waiting for
    // that call and then pushing a silent block after it would move the host's audio in time.
    fadeOutForPendingState();
    const juce::SpinLock::ScopedTryLockType processing(processingLock);
    if (!processing.isLocked())
        return;

    // The play head may be read only inside the host's processing call: the keep-alive goes on
    // with the last position and tempo.
    silentBuffer.clear();
    processUnderLock(silentBuffer);
}

void AudioProcessor::applyPendingState()
{
    const juce::ScopedLock section(preparationSection);
    {
        const juce::SpinLock::ScopedLockType pl(prepareLock);
        juce::ValueTree state;
        {
            const juce::SpinLock::ScopedLockType sl(pendingStateLock);
            if (pendingState.isValid())
            {
                state = pendingState.createCopy();
                pendingState = {};
            }
        }
        if (state.isValid())
            setState(state);
        prepare(spec);
    }
    fadeState = fadeIn;
}

void AudioProcessor::addHostValueEcho(HostValueEcho& echo)
{
    const std::unique_lock lock(hostValueSync->echoesMutex);
    hostValueSync->echoes.push_back(&echo);
}

void AudioProcessor::removeHostValueEcho(HostValueEcho& echo)
{
    const std::unique_lock lock(hostValueSync->echoesMutex);
    auto& echoes = hostValueSync->echoes;
    echoes.erase(std::remove(echoes.begin(), echoes.end(), &echo), echoes.end());
}

void AudioProcessor::putBackHostValues()
{
    hostValueSync->putBack();
}

void AudioProcessor::bringHostValuesUpToDate()
{
    auto& sync = *hostValueSync;
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || mm->isThisTheMessageThread())
    {
        sync.putBackAndSend();
        return;
    }

    // Whatever the message thread does, the state written on this thread holds the engine's values.
    sync.putBack();
    // Most calls find the host up to date and wait for nothing. A thread that holds the message
    // manager's lock keeps the message thread waiting for it.
    if (!sync.hostMayLag() || mm->currentThreadHasLockedMessageManager())
        return;

    juce::uint64 ticket = 0;
    {
        const std::lock_guard lock(sync.ticketMutex);
        ticket = ++sync.requested;
    }
    const auto posted = juce::MessageManager::callAsync(
        [shared = hostValueSync, ticket]
        {
            shared->putBackAndSend();
            {
                const std::lock_guard lock(shared->ticketMutex);
                shared->completed = std::max(shared->completed, ticket);
            }
            shared->done.notify_all();
        });
    if (!posted)
        return;
    // Bounded: a host whose edit handler waits for the thread that called here would otherwise
    // never return. Past the deadline the echo's timer tells the host.
    std::unique_lock lock(sync.ticketMutex);
    sync.done.wait_for(lock, std::chrono::milliseconds(hostValueSyncTimeoutMs),
                       [&] { return sync.completed >= ticket; });
}

void AudioProcessor::getStateInformation(juce::MemoryBlock& destination)
{
    bringHostValuesUpToDate();
    // The copy is taken under the trees' access; the XML is made from the copy outside it.
    if (const auto xml = getStateWithAttributes().createXml())
        copyXmlToBinary(*xml, destination);
}

void AudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    applyStateBlock(data, sizeInBytes);
}

bool AudioProcessor::applyStateBlock(const void* data, int sizeInBytes)
{
    // Reading touches nothing shared: only the application waits for the message thread.
    if (!applyOutsideState(readStateBlock(data, sizeInBytes), Origin::hostState))
        return false;
    // The mirrors of what the engine runs show it at once, not after the next block: the host reads
    // every value back from the parameters when this returns.
    putBackHostValues();
    return true;
}

bool AudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == out;
}
} // namespace vnt
