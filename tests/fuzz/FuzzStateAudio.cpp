// A state the host's state call accepts, then played: prepared at a rate, block size and channel
// count of the host's choosing and fed noise, its output is finite, stays within full scale whenever
// the settings menu shows the limiter on, and a state nothing changes costs no curve work once it
// has settled. The input is the state; after its last zero byte, a byte may choose the playing
// (without one, the input's hash does).
#include "FuzzSupport.h"
#include "plugin/processor/QuorlinthAudioProcessor.h"
#include "tests/support/HostBlock.h"

#include <cmath>

namespace
{
struct Playing
{
    double sampleRate;
    int blockSize;
    int numChannels;
};

Playing playingOf(unsigned choice)
{
    static constexpr double rates[] = {44100.0, 48000.0, 96000.0};
    static constexpr int sizes[] = {1, 64, 512};
    return {rates[choice % 3], sizes[(choice / 3) % 3], 1 + static_cast<int>((choice / 9) % 2)};
}

/** Blocks after which a state must cost no curve work: a refresh clears one node's flag per curve,
    so a fresh load takes up to one part per node and intercept of a curve (17), and one more, before
    it is quiet. The check stops at the first block that works, so a state that works on every block
    fails in a few blocks instead of running into the time limit. */
constexpr int settlingBlocks = 24;
constexpr int minimumBlocks = 32;
/** Samples one input may play at most. The smallest hop is a 256th of the transform, so this bounds
    every input's transform work to 2^22 bins over its frames, whatever its order. */
constexpr int maximumSamples = 16384;

std::uint64_t curveWork(const QuorlinthAudioProcessor& processor)
{
    std::uint64_t work = 0;
    for (const auto* stage : processor.stages)
        work += stage->getRefreshCounts().refreshes + stage->getRefreshCounts().curveEvaluations;
    return work;
}

void setChannels(QuorlinthAudioProcessor& processor, int numChannels)
{
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(set);
    layout.inputBuses.add(juce::AudioChannelSet::disabled());
    layout.outputBuses.add(set);
    fuzz::require(processor.setBusesLayout(layout), "a mono or stereo layout is taken");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::initialiseJuce();
    static auto* processor = new QuorlinthAudioProcessor();
    static const auto fresh = fuzz::savedState(*processor);

    const auto input = fuzz::splitAtLastZero(data, size);
    const auto block = test::hostBlock(input.state, input.stateSize);
    if (!processor->applyStateBlock(block.getData(), static_cast<int>(block.getSize())))
        return 0;

    const auto hash = fuzz::hashOf(data, size);
    const auto playing = playingOf(input.numActions > 0 ? input.actions[0] : static_cast<unsigned>(hash % 18));
    setChannels(*processor, playing.numChannels);
    processor->prepareToPlay(playing.sampleRate, playing.blockSize);
    // No silent block of the keep-alive's may slip in between the blocks played here.
    processor->stopTimer();

    const int fftSize = processor->engine.fftSize;
    const int samples = std::min(maximumSamples, std::max(minimumBlocks * playing.blockSize, fftSize + 4096));
    const int blocks = (samples + playing.blockSize - 1) / playing.blockSize;

    juce::AudioBuffer<float> buffer(playing.numChannels, playing.blockSize);
    juce::MidiBuffer midi;
    juce::Random noise(static_cast<juce::int64>(hash));
    float peak = 0.0f;
    bool finite = true;
    std::uint64_t settledWork = 0;
    for (int b = 0; b < blocks; ++b)
    {
        if (b == settlingBlocks)
            settledWork = curveWork(*processor);
        // Noise peaking at -6 dBFS.
        for (int c = 0; c < playing.numChannels; ++c)
            for (int i = 0; i < playing.blockSize; ++i)
                buffer.setSample(c, i, noise.nextFloat() - 0.5f);
        processor->processBlock(buffer, midi);
        for (int c = 0; c < playing.numChannels; ++c)
            for (int i = 0; i < playing.blockSize; ++i)
            {
                const float x = buffer.getSample(c, i);
                finite = finite && std::isfinite(x);
                peak = std::max(peak, std::abs(x));
            }
        // The plug-in registers no modulation source: nothing changes the parameters while it plays.
        if (b >= settlingBlocks)
            fuzz::require(curveWork(*processor) == settledWork,
                          "a settled state whose parameters do not change costs no curve work per block");
    }

    fuzz::require(finite, "the output of a loaded state is finite");
    // The limiter scales a sample by the ceiling over its envelope in float arithmetic: a product a
    // few ulps above full scale is its rounding, not a miss; +12 dB is a miss.
    if (fuzz::limiterOnAsTheMenuShowsIt(processor->properties))
        fuzz::require(peak <= 1.0001f, "with the limiter shown on, no sample passes full scale");

    processor->applyStateBlock(fresh.getData(), static_cast<int>(fresh.getSize()));
    return 0;
}
