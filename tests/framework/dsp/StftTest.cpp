/*
 * Tests an STFT engine that wraps a chain of test stages. prepare turns the spec's orders, clamped
 * to bounds, into transform size, hop, bin count, overlap and output scale, and mirrors the orders
 * into the host parameters pFftOrder and pHopOrder. process takes blocks of any length, with an
 * optional sidechain. It runs the active stages on each frame's spectrum and returns the input
 * delayed by the transform size. It writes decibel rows into the input and output snapshots only
 * while they are open. The fixture's run and delayError helpers drive whole signals through in
 * blocks and measure how far the output strays from a delayed, scaled copy of the input.
 */
#include "framework/dsp/Stft.h"

#include "support/AllocationCounter.h"
#include "support/StateHolderProcessor.h"
#include "support/TestStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using Engine = vnt::dsp::Stft<vnt::Chain<test::TestStage>>;
using Signal = std::vector<std::vector<float>>;

class StftTest : public ::testing::Test
{
protected:
    // The engine registers its parameters with holder's state; the tests look them up as pFftOrder
    // and pHopOrder.
    StftTest() : engine(&holder, "p", "p") {}

    // Stage i is added active only when i < active, so the first `active` stages run.
    void addStages(int count, int active)
    {
        for (int i = 0; i < count; ++i)
            engine.addProcessor(std::make_unique<test::TestStage>(&holder, i), i < active);
    }

    static vnt::ProcessSpec makeSpec(int fftOrder, int hopOrder, double sampleRate = 48000.0, int channels = 2)
    {
        return {sampleRate, 512, channels, fftOrder, hopOrder};
    }

    static Signal noise(int channels, int length, int seed)
    {
        juce::Random random(seed);
        Signal signal(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(length)));
        for (auto& channel : signal)
            for (auto& v : channel)
                v = random.nextFloat() * 2.0f - 1.0f;
        return signal;
    }

    /** Runs the signal through the engine in blocks of `blockSize` (the last one shorter), with
        the sidechain appended as further channels when given. */
    Signal run(const Signal& input, int blockSize, const Signal* sidechain = nullptr)
    {
        const int channels = static_cast<int>(input.size());
        const int length = static_cast<int>(input[0].size());
        // Starts as a copy only so that it has the input's shape; every sample is overwritten by
        // the loop below.
        Signal output = input;
        // Open as a display holds them: the engine makes rows only for open snapshots.
        for (auto* snapshot : {&engine.inputSnapshot, &engine.outputSnapshot})
            if (!snapshot->isOpen())
                snapshot->fetch();
        juce::AudioBuffer<float> buffer;
        // Sidechain channels follow the main ones in the same buffer. Both blocks are trimmed to
        // count, so a shorter last block passes only its valid samples.
        buffer.setSize(sidechain != nullptr ? 2 * channels : channels, blockSize);
        for (int start = 0; start < length; start += blockSize)
        {
            const int count = std::min(blockSize, length - start);
            for (int c = 0; c < channels; ++c)
            {
                const auto ci = static_cast<size_t>(c);
                buffer.copyFrom(c, 0, input[ci].data() + start, count);
                if (sidechain != nullptr)
                    buffer.copyFrom(channels + c, 0, (*sidechain)[ci].data() + start, count);
            }
            juce::dsp::AudioBlock<float> block(buffer);
            const auto main = block.getSubsetChannelBlock(0, static_cast<size_t>(channels))
                                  .getSubBlock(0, static_cast<size_t>(count));
            const auto side =
                sidechain != nullptr
                    ? block.getSubsetChannelBlock(static_cast<size_t>(channels), static_cast<size_t>(channels))
                          .getSubBlock(0, static_cast<size_t>(count))
                    : juce::dsp::AudioBlock<float>();
            vnt::ProcessContext context(channels, count, main, side);
            engine.process(context);
            // process works in place on the buffer, so the processed main channels are copied back
            // from it.
            for (int c = 0; c < channels; ++c)
                std::copy(buffer.getReadPointer(c), buffer.getReadPointer(c) + count,
                          output[static_cast<size_t>(c)].begin() + start);
        }
        return output;
    }

    /** The largest deviation of `output` from `input` delayed by `delay` samples times `gain`. */
    static double delayError(const Signal& input, const Signal& output, int delay, float gain = 1.0f)
    {
        // The first `delay` samples are expected to be zero, because the engine starts from
        // silence.
        double error = 0.0;
        for (size_t c = 0; c < input.size(); ++c)
            for (size_t t = 0; t < input[c].size(); ++t)
            {
                const double expected =
                    t >= static_cast<size_t>(delay) ? gain * input[c][t - static_cast<size_t>(delay)] : 0.0;
                error = std::max(error, std::abs(output[c][t] - expected));
            }
        return error;
    }

    void setHostValue(const juce::String& id, float value)
    {
        auto* parameter = holder.parameterState.getParameter(id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    }

    float hostValue(const juce::String& id) { return holder.parameterState.getRawParameterValue(id)->load(); }

    test::StateHolderProcessor holder;
    Engine engine;
};

struct SizeCase
{
    int fftOrder, hopOrder;
    int size, hop, bins, overlap;
    int usedFftOrder, usedHopOrder;
};
} // namespace

TEST_F(StftTest, SizesFollowTheOrdersWithinTheirBounds)
{
    // Sizes follow from the clamped orders: size 2^fft, hop 2^hop, bins size/2+1, overlap
    // size/hop. The bounds show fft clamped to 8..17 and hop to 0..min(fft,15), e.g. 20/3 → 17/3
    // and 9/12 → 9/9. A zero fftOrder takes both orders from the parameters: the first case gets
    // their defaults 12 and 3, the last the 12 and 0 left by the case before.
    const SizeCase cases[] = {
        {0, 0, 4096, 8, 2049, 512, 12, 3}, // orders from the parameters, still at their defaults
        {11, 8, 2048, 256, 1025, 8, 11, 8},        {8, 8, 256, 256, 129, 1, 8, 8},
        {17, 15, 131072, 32768, 65537, 4, 17, 15}, {13, 11, 8192, 2048, 4097, 4, 13, 11},
        {11, 5, 2048, 32, 1025, 64, 11, 5},        {20, 3, 131072, 8, 65537, 16384, 17, 3},
        {17, 17, 131072, 32768, 65537, 4, 17, 15}, {3, 0, 256, 1, 129, 256, 8, 0},
        {9, 12, 512, 512, 257, 1, 9, 9},           {12, -4, 4096, 1, 2049, 4096, 12, 0},
        {0, 0, 4096, 1, 2049, 4096, 12, 0}, // as the parameters stand
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "orders " << c.fftOrder << "/" << c.hopOrder);
        engine.inputSnapshot.fetch(); // open: a preparation's zeros are then the rows it shows
        engine.prepare(makeSpec(c.fftOrder, c.hopOrder));
        EXPECT_EQ(engine.fftSize, c.size);
        EXPECT_EQ(engine.hopSize, c.hop);
        EXPECT_EQ(engine.numBins, c.bins);
        EXPECT_EQ(engine.overlap, c.overlap);
        // For orders 11/8, 8/(3·8·2048) = 1/6144, the identity checked after the loop.
        EXPECT_FLOAT_EQ(engine.outputScale, 8.0f / (3.0f * static_cast<float>(c.overlap) * static_cast<float>(c.size)));
        EXPECT_EQ(engine.runningSpec.fftOrder, c.usedFftOrder);
        EXPECT_EQ(engine.runningSpec.hopOrder, c.usedHopOrder);
        EXPECT_EQ(engine.spec.fftOrder, c.usedFftOrder);
        EXPECT_EQ(hostValue("pFftOrder"), static_cast<float>(c.usedFftOrder));
        EXPECT_EQ(hostValue("pHopOrder"), static_cast<float>(c.usedHopOrder));
        // Two floats per bin, interleaved: 2048 samples give 1025 bins and 2050 floats.
        EXPECT_EQ(engine.spectrum.getNumSamples(), c.size + 2);
        for (int channel = 0; channel < 2; ++channel)
        {
            // The transforms need 16-byte aligned buffers.
            EXPECT_TRUE(vnt::dsp::Fft::isAligned(engine.spectrum.getReadPointer(channel)));
            EXPECT_TRUE(vnt::dsp::Fft::isAligned(engine.sidechainSpectrum.getReadPointer(channel)));
        }
        EXPECT_EQ(engine.inputSnapshot.fetch().size(), 2u);
        EXPECT_EQ(engine.inputSnapshot.fetch()[0].size(), static_cast<size_t>(c.bins));
    }
    EXPECT_FLOAT_EQ(1.0f / 6144.0f, 8.0f / (3.0f * 8.0f * 2048.0f));
}

TEST_F(StftTest, FrequencyAxis)
{
    // Before any preparation: the axis of the default transform at 44.1 kHz.
    EXPECT_FLOAT_EQ(engine.minFrequency, 44100.0f / 2048.0f);
    EXPECT_FLOAT_EQ(engine.maxFrequency, 22050.0f);
    EXPECT_NEAR(engine.frequencyRange.convertTo0to1(1000.0f),
                vnt::dsp::logFrequencyTo0to1(44100.0f / 2048.0f, 22050.0f, 1000.0f), 1.0e-6);

    engine.prepare(makeSpec(12, 10, 48000.0));
    // 48000/4096 = 11.71875 is exact in float, so plain equality holds.
    EXPECT_EQ(engine.minFrequency, 11.71875f);
    EXPECT_EQ(engine.maxFrequency, 24000.0f);
    const auto& range = engine.frequencyRange;
    EXPECT_EQ(range.start, 11.71875f);
    EXPECT_EQ(range.end, 24000.0f);
    EXPECT_NEAR(range.convertTo0to1(11.71875f), 0.0f, 1.0e-6);
    EXPECT_NEAR(range.convertTo0to1(24000.0f), 1.0f, 1.0e-6);
    // On a logarithmic axis the geometric mean, about 530 Hz here, maps to 0.5.
    const auto mean = static_cast<float>(std::sqrt(11.71875 * 24000.0));
    EXPECT_NEAR(range.convertTo0to1(mean), 0.5f, 1.0e-6);
    EXPECT_NEAR(range.convertFrom0to1(0.5f), mean, mean * 1.0e-6);
    EXPECT_NEAR(range.convertFrom0to1(range.convertTo0to1(1000.0f)), 1000.0f, 1.0e-3);
}

TEST_F(StftTest, ProcessBeforePreparationIsSilent)
{
    Signal ones(2, std::vector<float>(300, 1.0f));
    // An engine that was never prepared outputs zeros instead of passing the input through.
    const auto output = run(ones, 128);
    for (const auto& channel : output)
        for (float v : channel)
            ASSERT_EQ(v, 0.0f);
}

TEST_F(StftTest, WithoutActiveStageTheOutputIsTheInputDelayedByTheSize)
{
    addStages(2, 0);
    const std::pair<int, int> orders[] = {{8, 6}, {8, 4}, {11, 9}, {11, 8}, {11, 5}, {13, 11}, {17, 15}};
    for (const auto& [fftOrder, hopOrder] : orders)
    {
        SCOPED_TRACE(testing::Message() << "orders " << fftOrder << "/" << hopOrder);
        engine.prepare(makeSpec(fftOrder, hopOrder));
        const int size = 1 << fftOrder;
        const auto input = noise(2, 3 * size + 1000, fftOrder);
        // Blocks that are not divisors of the hop, so frames fall inside blocks.
        const auto output = run(input, 441);
        // With no active stage the transform round trip must rebuild the input, delayed by exactly
        // the transform size.
        EXPECT_LT(delayError(input, output, size), 1.0e-5);
    }
}

TEST_F(StftTest, ActiveStagesProcessEachFrameInChainOrder)
{
    addStages(3, 2);
    // The two active halvings multiply to 0.25; the zero gain on the inactive third stage would
    // silence the output if it ran.
    engine.processors[0]->gain = 0.5f;
    engine.processors[1]->gain = 0.5f;
    engine.processors[2]->gain = 0.0f; // inactive: must not run
    engine.prepare(makeSpec(10, 7));

    const auto input = noise(2, 6000, 3);
    const auto output = run(input, 256);
    EXPECT_LT(delayError(input, output, 1024, 0.25f), 1.0e-5);

    const auto& first = *engine.processors[0];
    // Hop order 7 gives a frame every 128 samples, 46 of them within 6000. Each stage call sees
    // 1026 floats, which is 513 bins of re/im.
    EXPECT_EQ(first.processCount, 6000 / 128);
    EXPECT_EQ(first.lastSamples, 1026);
    EXPECT_EQ(first.lastChannels, 2);
    EXPECT_FALSE(first.lastHadSidechain);
    EXPECT_EQ(engine.processors[2]->processCount, 0);

    // The chain's input and output spectra of the last frame: two halvings are -12 dB.
    const auto& in = engine.inputSnapshot.fetch();
    const auto& out = engine.outputSnapshot.fetch();
    ASSERT_EQ(in.size(), 2u);
    ASSERT_EQ(in[1].size(), 513u);
    for (size_t k = 10; k < 500; k += 37)
        EXPECT_NEAR(out[1][k] - in[1][k], 20.0 * std::log10(0.25), 1.0e-3) << "bin " << k;
}

TEST_F(StftTest, SidechainReachesTheStagesOnlyWhenTheBlockCarriesIt)
{
    addStages(1, 1);
    engine.prepare(makeSpec(9, 7));
    const auto input = noise(2, 2048, 5);
    const auto side = noise(2, 2048, 6);

    run(input, 300, &side);
    EXPECT_TRUE(engine.processors[0]->lastHadSidechain);
    // Order 9 gives 257 bins, so the sidechain spectrum holds 514 floats; a non-zero magnitude
    // shows it was really filled.
    EXPECT_EQ(engine.sidechainSpectrum.getNumSamples(), 514);
    EXPECT_NE(engine.sidechainSpectrum.getMagnitude(0, 0, 512), 0.0f);

    run(input, 300);
    EXPECT_FALSE(engine.processors[0]->lastHadSidechain);
}

TEST_F(StftTest, HostChangesOfTheMirrorParametersAreUndone)
{
    addStages(1, 1);
    engine.prepare(makeSpec(11, 8));
    const int preparations = engine.processors[0]->prepareCount;

    // The running values are written back; nothing is prepared again, so nothing restarts.
    setHostValue("pFftOrder", 13.0f);
    run(noise(2, 64, 1), 64);
    EXPECT_EQ(engine.fftSize, 2048);
    EXPECT_EQ(engine.hopSize, 256);
    EXPECT_EQ(hostValue("pFftOrder"), 11.0f);
    EXPECT_EQ(engine.processors[0]->prepareCount, preparations);

    setHostValue("pHopOrder", 3.0f);
    run(noise(2, 64, 1), 64);
    EXPECT_EQ(engine.hopSize, 256);
    EXPECT_EQ(hostValue("pHopOrder"), 8.0f);
    EXPECT_EQ(engine.processors[0]->prepareCount, preparations);

    run(noise(2, 4096, 2), 512);
    EXPECT_EQ(engine.processors[0]->prepareCount, preparations);
}

TEST_F(StftTest, OutOfBoundsSettingsDoNotPrepareOnEveryBlock)
{
    addStages(1, 1);
    // Each pair is clamped on preparation; the check is that the clamped result does not make
    // later blocks prepare again.
    for (const auto& [fftOrder, hopOrder] : {std::pair{30, 40}, std::pair{2, -1}, std::pair{10, 16}})
    {
        engine.prepare(makeSpec(fftOrder, hopOrder));
        const int preparations = engine.processors[0]->prepareCount;
        run(noise(2, 2000, 1), 500);
        EXPECT_EQ(engine.processors[0]->prepareCount, preparations) << fftOrder << "/" << hopOrder;
    }
}

TEST_F(StftTest, NonFiniteInputNeverReachesTheSpectra)
{
    addStages(1, 1);
    engine.prepare(makeSpec(9, 7));
    auto input = noise(2, 4000, 9);
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::quiet_NaN()};
    // Forty bad samples at 100+37i, alternating channels and cycling through NaN, +inf, -inf and
    // -NaN.
    for (size_t i = 0; i < 40; ++i)
        input[i % 2][100 + 37 * i] = bad[i % 4];

    const auto output = run(input, 333);
    for (const auto& channel : output)
        for (float v : channel)
            ASSERT_TRUE(std::isfinite(v));

    // The bad samples came through as silence, everything else as the delayed input.
    auto cleaned = input;
    for (auto& channel : cleaned)
        for (auto& v : channel)
            v = std::isfinite(v) ? v : 0.0f;
    // 512 is the order-9 transform size, i.e. the engine's delay.
    EXPECT_LT(delayError(cleaned, output, 512), 1.0e-5);
    for (const auto& row : engine.inputSnapshot.fetch())
        for (float v : row)
            ASSERT_TRUE(std::isfinite(v));
}

// Rows cost a decibel conversion per bin: the engine makes them only for a frame that no later frame
// of the same block supersedes, and only while the snapshot is open.
TEST_F(StftTest, SnapshotRowsShowTheNewestFrameAndOnlyWhileOpen)
{
    addStages(1, 1);
    const auto input = noise(2, 4096, 5);
    std::vector<Signal> rowsPerBlockSize;
    for (int blockSize : {512, 128}) // four frames per block, then one
    {
        engine.prepare(makeSpec(10, 7));
        run(input, blockSize);
        // Rows taken after the whole signal; equal rows for both block sizes show that the rows
        // always come from the newest frame, whichever frame of a block that is.
        rowsPerBlockSize.push_back(engine.inputSnapshot.fetch());
        ASSERT_EQ(rowsPerBlockSize.back().size(), 2u);
    }
    EXPECT_EQ(rowsPerBlockSize[0], rowsPerBlockSize[1]);
    EXPECT_NE(rowsPerBlockSize[0][0], std::vector<float>(rowsPerBlockSize[0][0].size(), 0.0f));

    for (auto* snapshot : {&engine.inputSnapshot, &engine.outputSnapshot})
    {
        // Closes each snapshot and plants a sentinel in its write buffer; the sentinel surviving a
        // process call proves no rows were computed while closed.
        snapshot->close();
        (*snapshot->writeBuffer)[0][3] = 12345.0f;
    }
    juce::AudioBuffer<float> block(2, 512);
    vnt::ProcessContext context(2, 512, juce::dsp::AudioBlock<float>(block), {});
    engine.process(context);
    for (auto* snapshot : {&engine.inputSnapshot, &engine.outputSnapshot})
    {
        EXPECT_EQ((*snapshot->writeBuffer)[0][3], 12345.0f);
        EXPECT_TRUE(snapshot->fetch().empty()); // reopened: nothing made since
    }
}

TEST_F(StftTest, PreparationRestartsFromSilenceAndKeepsStorageOfTheSameSize)
{
    addStages(1, 0);
    engine.prepare(makeSpec(10, 8));
    const auto input = noise(2, 3000, 4);
    run(input, 512);

    // Re-preparing with the same fft order but another hop must keep the rings, the spectrum and
    // the transform object at the same addresses.
    const float* ring = engine.inputRing.getReadPointer(1);
    const float* bins = engine.spectrum.getReadPointer(1);
    const auto* transform = engine.fft.get();
    engine.prepare(makeSpec(10, 7));
    EXPECT_EQ(engine.inputRing.getReadPointer(1), ring);
    EXPECT_EQ(engine.spectrum.getReadPointer(1), bins);
    EXPECT_EQ(engine.fft.get(), transform);

    // The output ring is cleared, so the new run starts from silence and the delayed-input check
    // still holds.
    EXPECT_EQ(engine.outputRing.getMagnitude(0, engine.fftSize), 0.0f);
    for (const auto& row : engine.inputSnapshot.fetch())
        for (float v : row)
            ASSERT_EQ(v, 0.0f);
    const auto output = run(input, 512);
    EXPECT_LT(delayError(input, output, 1024), 1.0e-5);
}

TEST_F(StftTest, SteadyStateProcessingAllocatesNothing)
{
    if (!test::AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is not available in this build";

    addStages(3, 2);
    engine.processors[0]->gain = 0.9f;
    for (const auto& [fftOrder, hopOrder] : {std::pair{11, 8}, std::pair{13, 9}, std::pair{17, 15}})
    {
        engine.prepare(makeSpec(fftOrder, hopOrder));
        juce::AudioBuffer<float> buffer;
        buffer.setSize(4, 512);
        juce::Random random(1);
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample(c, i, random.nextFloat() - 0.5f);
        juce::dsp::AudioBlock<float> block(buffer);
        const auto main = block.getSubsetChannelBlock(0, 2);
        const auto side = block.getSubsetChannelBlock(2, 2);

        // Three transform lengths of 512-sample blocks, e.g. 12 blocks for order 11 and 768 for
        // order 17.
        const int blocks = 3 * (1 << fftOrder) / 512;
        auto processBlock = [&](int index)
        {
            // The sidechain comes and goes between blocks, so switching it on and off must not
            // allocate either.
            vnt::ProcessContext context(2, 512, main, index % 2 == 0 ? side : juce::dsp::AudioBlock<float>());
            engine.process(context);
        };
        processBlock(0); // warm-up: first use of the parameters' locks

        const test::AllocationCounter counter;
        for (int b = 1; b < blocks; ++b)
            processBlock(b);
        EXPECT_EQ(counter.count(), 0) << "orders " << fftOrder << "/" << hopOrder;
    }

    // Undoing a host change only writes the two parameters back.
    setHostValue("pFftOrder", 9.0f);
    juce::AudioBuffer<float> buffer;
    buffer.setSize(2, 64);
    vnt::ProcessContext context(2, 64, juce::dsp::AudioBlock<float>(buffer), {});
    const test::AllocationCounter counter;
    engine.process(context);
    EXPECT_EQ(counter.count(), 0);
    EXPECT_EQ(hostValue("pFftOrder"), 17.0f);
}
