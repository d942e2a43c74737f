// The stage's kernel tables: the AVX2 table gives the baseline table's bits on a frame of every type,
// the passes without scatter give exactly what the scattered ones give at a depth of 0, and the
// read positions keep the bits of positions turned in double precision.

#include "plugin/processor/StageKernels.h"

#include "framework/dsp/CpuFeatures.h"
#include <juce_core/juce_core.h>

#include "support/Draws.h"
#include "support/KernelTables.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace
{
using Floats = std::vector<float>;

using ::test::bitsOf;
using ::test::Draws;

::testing::AssertionResult sameBits(const Floats& a, const Floats& b)
{
    // The size check comes first, so the index loop below never reads past the shorter vector, and
    // the failure message names the first index where bitsOf differs rather than where the values
    // compare unequal.
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size();
    for (size_t k = 0; k < a.size(); ++k)
        if (bitsOf(a[k]) != bitsOf(b[k]))
            return ::testing::AssertionFailure() << "index " << k << ": " << a[k] << " against " << b[k];
    return ::testing::AssertionSuccess();
}

// Each enumerator selects one branch of Frame::run: downwards, upwards and gate share one branch,
// and delay and scatteredDelay run the same calls with the table index 0 or 1. The order must
// match the names array in roadName, which indexes by the enumerator's value.
enum class Road
{
    downwards,
    upwards,
    gate,
    delay,
    scatteredDelay,
    resonator
};

/** Everything one frame of a stage reads and writes, filled with the same values for every run. */
struct Frame
{
    // The line arrays hold length rows of n values each, and run reads the rows that begin at
    // offsets n and 2 * n.
    static constexpr int length = 5; // line rows

    // Each Frame makes its own Draws, and the test relies on two Frames of the same n receiving
    // identical inputs, so any difference after run comes from the table alone.
    explicit Frame(int count) : n(count)
    {
        Draws draws;
        // bins holds interleaved real and imaginary parts. Entries 12 and 13 are bin 6 (3e38 -
        // 3e38 i), entry 6 is bin 3's real part and entry 9 is bin 4's imaginary part.
        bins = draws.bins(n, -6.0f, 4.0f);
        // Parts that overflow or are not numbers must come out as silence, the same in every form.
        bins[6] = std::numeric_limits<float>::infinity();
        bins[9] = std::numeric_limits<float>::quiet_NaN();
        bins[12] = 3.0e38f;
        bins[13] = -3.0e38f;
        sidechain = draws.bins(n, -6.0f, 4.0f);
        inputGains = draws.values(n, 0.1f, 4.0f);
        inputGains[6] = 8.0f; // 3e38 x 8 overflows
        outputGains = draws.values(n, 0.1f, 4.0f);
        threshold = draws.values(n, 1.0e-5f, 1.0f);
        amount = draws.values(n, 0.0f, 1.0f);
        rising = draws.values(n, 0.0f, 1.0f);
        falling = draws.values(n, 0.0f, 1.0f);
        depth = draws.values(n, 0.0f, 1.0f);
        frames = draws.values(n, 0.0f, 4.0f);
        feedback = draws.values(n, 0.0f, 1.0f);
        runs = draws.values(n, 0.0f, 1.0f);
        centre = draws.values(n, 0.0f, 24000.0f);
        advance = draws.values(n, 0.0f, 6.28f);
        whole = draws.values(n, 0.0f, 600.0f);
        expected = draws.values(n, 0.0f, 600.0f);
        gains = draws.values(n, 0.0f, 2.0f);
        frequencies = draws.values(n, 0.0f, 24000.0f);
        phases = draws.values(n, -3.14f, 3.14f);
        lfo = draws.values(n, 0.0f, 1.0f);
        // uniform and bits have 2 * n slots because run asks uniformDraws for n + above values,
        // and above, a count of bins, is at most n.
        uniform = draws.values(2 * n, 0.0f, 1.0f);
        lineMagnitude = draws.values(length * n, 0.0f, 10.0f);
        linePhase = draws.values(length * n, -3.14f, 3.14f);
    }

    /** What the stage does with one frame of the road, through one table. */
    void run(const StageKernels& kernels, Road road, bool invert, bool useSidechain)
    {
        // inverted indexes the two-entry tables stepGains, mixDelayed and runOscillators.
        const int inverted = invert ? 1 : 0;
        // The work arrays are sized and zeroed here, so both frames under comparison start from
        // the same contents even in slots a road never writes.
        m.assign(static_cast<size_t>(n), 0.0f);
        binMagnitudes.assign(static_cast<size_t>(n), 0.0f);
        // The input-gain pass fills binMagnitudes and m. With a sidechain, detectFromBins then
        // receives m, so the decibels and every later step see whatever the sidechain pass leaves
        // there.
        kernels.applyInputGain(bins.data(), inputGains.data(), binMagnitudes.data(), m.data(), 1.0f / 2048.0f, n);
        if (useSidechain)
            kernels.detectFromBins(sidechain.data(), m.data(), 1.0f / 2048.0f, n);
        decibels.assign(static_cast<size_t>(n), 0.0f);
        kernels.amplitudeDecibels(m.data(), decibels.data(), -3.0f, n);
        targets.assign(static_cast<size_t>(n), 0.0f);

        switch (road)
        {
        case Road::downwards:
        case Road::upwards:
        // The three target kernels share one signature, so the conditional picks a single function
        // and calls it once. The resulting targets then feed stepGains through the inverted entry.
        case Road::gate:
            (road == Road::downwards ? kernels.downwardsTargets
             : road == Road::upwards
                 ? kernels.upwardsTargets
                 : kernels.gateTargets)(m.data(), threshold.data(), amount.data(), targets.data(), n);
            kernels.stepGains[inverted](bins.data(), outputGains.data(), gains.data(), targets.data(), rising.data(),
                                        falling.data(), n);
            break;
        case Road::delay:
        case Road::scatteredDelay:
        {
            // scattered is the index into readPositions, assignDraws and mixDelayed, so delay and
            // scatteredDelay differ only in which entry runs.
            const int scattered = road == Road::scatteredDelay ? 1 : 0;
            readIndex.assign(static_cast<size_t>(n), 0);
            fraction.assign(static_cast<size_t>(n), 0.0f);
            // The call passes a write index of 1 and a margin of 1e-13. The resulting readIndex
            // and fraction drive the gather and the interpolation that follow.
            kernels.readPositions[scattered](lfo.data(), depth.data(), frames.data(), 1, length, 1.0e-13f,
                                             readIndex.data(), fraction.data(), n);
            for (auto* v : {&aMagnitude, &aPhase, &bMagnitude, &bPhase, &wRe, &wIm, &angle, &increment})
                v->assign(static_cast<size_t>(n), 0.0f);
            // The entries gathered around each read index are blended by fraction into wRe and
            // wIm, which mixDelayed later receives.
            kernels.gatherEntries(lineMagnitude.data(), linePhase.data(), readIndex.data(), length, aMagnitude.data(),
                                  aPhase.data(), bMagnitude.data(), bPhase.data(), n);
            kernels.interpolateDelayed(fraction.data(), aMagnitude.data(), aPhase.data(), bMagnitude.data(),
                                       bPhase.data(), whole.data(), expected.data(), wRe.data(), wIm.data(), n);
            drawIndex.assign(static_cast<size_t>(n), 0);
            // drawIndex[k] becomes k plus the number of bins up to and including k that lie above
            // the threshold, which is the position of bin k's increment draw. above is the total,
            // so n + above values are drawn: one per bin, plus one more for each bin above the
            // threshold.
            above = kernels.drawIndices(m.data(), threshold.data(), drawIndex.data(), n);
            // The returned seed replaces the stored one, and expectSameFrames compares it, so both
            // tables must advance the generator by the same amount.
            seed = kernels.uniformDraws(seed, uniform.data(), bits.data(), n + above);
            kernels.assignDraws[scattered](uniform.data(), drawIndex.data(), m.data(), threshold.data(), depth.data(),
                                           angle.data(), increment.data(), n);
            // mixDelayed writes into the line rows from offset 2 * n, and lfo is passed in as
            // well. Both are compared afterwards, which catches any writes the pass makes there.
            kernels.mixDelayed[inverted][scattered](bins.data(), outputGains.data(), wRe.data(), wIm.data(),
                                                    feedback.data(), angle.data(), increment.data(), m.data(),
                                                    threshold.data(), amount.data(), lfo.data(),
                                                    lineMagnitude.data() + 2 * n, linePhase.data() + 2 * n, n);
            break;
        }
        case Road::resonator:
            // The oscillator pass reuses binMagnitudes from the input-gain pass and reads the line
            // rows at offsets 2 * n and n.
            kernels.runOscillators[inverted](bins.data(), outputGains.data(), lineMagnitude.data() + 2 * n,
                                             linePhase.data() + 2 * n, binMagnitudes.data(), linePhase.data() + n,
                                             false, m.data(), threshold.data(), runs.data(), amount.data(),
                                             rising.data(), falling.data(), centre.data(), advance.data(), gains.data(),
                                             frequencies.data(), phases.data(), 1.0f / 29.84f, 29.84f, 2048.0f, n);
            break;
        }
    }

    int n;
    Floats bins, sidechain, inputGains, outputGains, threshold, amount, rising, falling, depth, frames, feedback, runs,
        centre, advance, whole, expected, gains, frequencies, phases, lfo, uniform, lineMagnitude, linePhase;
    Floats m, binMagnitudes, decibels, targets, fraction, aMagnitude, aPhase, bMagnitude, bPhase, wRe, wIm, angle,
        increment;
    std::vector<int> readIndex;
    // The initializer of bits reads n. That only works because n is declared above and members are
    // initialized in declaration order.
    std::vector<std::int32_t> drawIndex, bits = std::vector<std::int32_t>(static_cast<size_t>(2 * n));
    // above and seed change only on the delay roads. On the other roads both frames keep -1 and
    // 1234, so the comparisons still hold.
    int above = -1;
    std::uint64_t seed = 1234;
};

// Inputs such as bins, lfo, the line arrays, frequencies and phases are compared too, since the
// kernels receive them as writable pointers. Every array is checked on every road, and arrays a
// road leaves alone stay equal because both frames start alike.
void expectSameFrames(const Frame& a, const Frame& b)
{
    EXPECT_TRUE(sameBits(a.bins, b.bins)) << "bins";
    EXPECT_TRUE(sameBits(a.m, b.m)) << "detection";
    EXPECT_TRUE(sameBits(a.binMagnitudes, b.binMagnitudes)) << "bin magnitudes";
    EXPECT_TRUE(sameBits(a.decibels, b.decibels)) << "decibels";
    EXPECT_TRUE(sameBits(a.gains, b.gains)) << "gains";
    EXPECT_TRUE(sameBits(a.fraction, b.fraction)) << "fractions";
    // Read indices are integers, so plain equality is the bitwise check here.
    EXPECT_EQ(a.readIndex, b.readIndex);
    EXPECT_TRUE(sameBits(a.wRe, b.wRe)) << "delayed";
    EXPECT_TRUE(sameBits(a.wIm, b.wIm)) << "delayed";
    EXPECT_TRUE(sameBits(a.increment, b.increment)) << "increments";
    EXPECT_TRUE(sameBits(a.angle, b.angle)) << "angles";
    EXPECT_TRUE(sameBits(a.uniform, b.uniform)) << "draws";
    EXPECT_EQ(a.above, b.above);
    EXPECT_EQ(a.seed, b.seed);
    EXPECT_TRUE(sameBits(a.lfo, b.lfo)) << "modulation phases";
    EXPECT_TRUE(sameBits(a.lineMagnitude, b.lineMagnitude)) << "line magnitudes";
    EXPECT_TRUE(sameBits(a.linePhase, b.linePhase)) << "line phases";
    EXPECT_TRUE(sameBits(a.frequencies, b.frequencies)) << "oscillator frequencies";
    EXPECT_TRUE(sameBits(a.phases, b.phases)) << "oscillator phases";
}

std::string roadName(Road road)
{
    static const char* names[] = {"downwards", "upwards", "gate", "delay", "scattered delay", "resonator"};
    // names is indexed by the enumerator's value, so it must stay in Road's order.
    return names[static_cast<int>(road)];
}

constexpr Road everyRoad[] = {Road::downwards, Road::upwards,        Road::gate,
                              Road::delay,     Road::scatteredDelay, Road::resonator};
} // namespace

TEST(StageKernels, Avx2TableGivesTheBaselineBitsOnAFrameOfEveryType)
{
    // Both conditions are needed: the table must exist and the processor must report AVX2.
    // Otherwise the case is skipped rather than failed.
    if (StageKernels::avx2() == nullptr || !vnt::dsp::hasAvx2())
        GTEST_SKIP() << "no AVX2 here";
    // 1,025 bins (the usual transform) and 13 (a short run, mostly the one-lane tail).
    for (const int n : {1025, 13})
        for (const Road road : everyRoad)
            for (const bool invert : {false, true})
                for (const bool sidechain : {false, true})
                {
                    SCOPED_TRACE(roadName(road) + (invert ? ", inverted" : "") + (sidechain ? ", sidechain" : "") +
                                 ", " + std::to_string(n) + " bins");
                    // Fresh frames per combination keep state from one road or size from reaching
                    // the next.
                    Frame baseline(n), avx2(n);
                    baseline.run(StageKernels::baseline(), road, invert, sidechain);
                    avx2.run(*StageKernels::avx2(), road, invert, sidechain);
                    expectSameFrames(baseline, avx2);
                }
}

TEST(StageKernels, ChosenTableIsOneOfTheTwo)
{
    // Whatever table is chosen must be one of the two. When AVX2 is both built and supported, it
    // must be the AVX2 table.
    const auto* chosen = &StageKernels::chosen();
    EXPECT_TRUE(chosen == &StageKernels::baseline() || chosen == StageKernels::avx2());
    if (StageKernels::avx2() != nullptr && vnt::dsp::hasAvx2())
    {
        EXPECT_EQ(chosen, StageKernels::avx2());
    }
}

TEST(StageKernels, WithoutDepthTheUnscatteredPassesGiveTheScatteredBits)
{
    // With every depth 0 the stage takes the passes without modulation and scatter: they must give
    // exactly the bits of the full passes, infinite sums included.
    for (const auto* table : ::test::runnableTables<StageKernels>())
        for (const bool invert : {false, true})
        {
            SCOPED_TRACE(std::string(table == &StageKernels::baseline() ? "baseline" : "AVX2") +
                         (invert ? ", inverted" : ""));
            // Both frames get the same changes, so the only difference between the runs is the
            // road.
            Frame full(1025), skipping(1025);
            for (auto* frame : {&full, &skipping})
            {
                std::fill(frame->depth.begin(), frame->depth.end(), 0.0f);
                // Bin 6 (3e38 - 3e38 i) gets a delayed value of 3e38 at phase 0 fed back in full:
                // its real part sums to infinity.
                std::fill(frame->lineMagnitude.begin(), frame->lineMagnitude.end(), 3.0e38f);
                std::fill(frame->linePhase.begin(), frame->linePhase.end(), 0.0f);
                // A gain of 1 leaves bin 6 at 3e38 - 3e38 i. With feedback 1 and whole and
                // expected 0, the test relies on the delayed 3e38 entering the real sum in full.
                frame->inputGains[6] = 1.0f;
                frame->feedback[6] = 1.0f;
                frame->whole[6] = 0.0f;
                frame->expected[6] = 0.0f;
            }
            // The scattered road runs the full passes with depth 0, while the delay road runs
            // index 0 of each table.
            full.run(*table, Road::scatteredDelay, invert, false);
            skipping.run(*table, Road::delay, invert, false);
            expectSameFrames(full, skipping);
            // The bin whose real sum overflows must be stored in the line row at offset 2 * n as
            // 0, not as infinity.
            EXPECT_EQ(skipping.lineMagnitude[2 * 1025 + 6], 0.0f);
            // At least one bin must lie above its threshold, or the draw path would go untested.
            EXPECT_GT(skipping.above, 0);
        }
}

TEST(StageKernels, ReadPositionsKeepTheBitsOfDoublePrecision)
{
    // The positions as they were turned before: in double precision, with the truncated index.
    const auto reference = [](float position, int length, int& index, float& fraction)
    {
        // The reference adds length once to a negative position, takes the fraction in double
        // before wrapping, wraps an index equal to length down once and clamps anything negative
        // to 0. For example, 7 - 2.25 gives 4.75, so index 4 and fraction 0.75. With 0 - 1e-30,
        // adding 376 rounds to exactly 376.0, which gives fraction 0 and an index that wraps to 0.
        double p = position;
        if (p < 0.0)
            p += length;
        int i = static_cast<int>(p);
        fraction = static_cast<float>(p - i);
        i = i >= length ? i - length : i;
        index = i < 0 ? 0 : i;
    };

    struct Case
    {
        int writeIndex, length;
        float frames;
    };
    // Positions above and below 0, whole and fractional; a hair below 0, which in double precision
    // rounds onto the line's end; the line's far end.
    const Case cases[] = {{7, 376, 2.25f},     {0, 376, 0.3f},     {0, 376, 1.0e-12f}, {0, 376, 1.0e-30f},
                          {3, 376, 375.5f},    {0, 376, 375.999f}, {0, 63, 1.0e-20f},  {5, 63, 0.0f},
                          {0, 1, 0.0f},        {0, 1, 0.75f},      {100, 751, 99.75f}, {0, 12001, 1.0e-9f},
                          {0, 12001, 11999.5f}};
    for (const auto* table : ::test::runnableTables<StageKernels>())
    {
        for (const auto& c : cases)
        {
            const double length = c.length;
            // margin is half the double spacing just below length. For 376 that spacing is 2^-44,
            // so the margin is 2^-45. For a length of 1 the margin is 2^-54.
            const auto margin = static_cast<float>(0.5 * (length - std::nextafter(length, 0.0)));
            // Nine bins: a vector's lanes and a tail.
            const int n = 9;
            // All nine lanes receive the same frames value, so each lane, whether in a vector or
            // in the tail, must match the single reference result. unused stands in for lfo and
            // depth at zero.
            Floats frames(n, c.frames), unused(n, 0.0f), fraction(n);
            std::vector<int> index(n);
            table->readPositions[0](unused.data(), unused.data(), frames.data(), c.writeIndex, c.length, margin,
                                    index.data(), fraction.data(), n);
            int expectedIndex;
            float expectedFraction;
            // The position is formed in float, as writeIndex converted to float minus frames,
            // before the reference widens it to double.
            reference(static_cast<float>(c.writeIndex) - c.frames, c.length, expectedIndex, expectedFraction);
            for (int k = 0; k < n; ++k)
            {
                EXPECT_EQ(index[static_cast<size_t>(k)], expectedIndex) << c.writeIndex << " - " << c.frames;
                EXPECT_EQ(bitsOf(fraction[static_cast<size_t>(k)]), bitsOf(expectedFraction))
                    << c.writeIndex << " - " << c.frames << ": " << fraction[static_cast<size_t>(k)] << " against "
                    << expectedFraction;
            }
        }
    }
}

TEST(StageKernels, DrawsFollowTheGeneratorsOrder)
{
    // Per bin the angle's draw only above the threshold, then the increment's.
    const Floats draws{0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f};
    const Floats m{2.0f, 0.5f, 2.0f, 2.0f, 0.5f, 0.5f}, threshold(6, 1.0f), depth(6, 1.0f);
    Floats angle(6), increment(6);
    std::vector<std::int32_t> index(6);
    constexpr float twoPi = 6.28318530717958647692f;
    for (const auto* table : ::test::runnableTables<StageKernels>())
    {
        // The index array becomes 1, 2, 4, 6, 7 and 8: each bin's increment position.
        EXPECT_EQ(table->drawIndices(m.data(), threshold.data(), index.data(), 6), 3);
        table->assignDraws[1](draws.data(), index.data(), m.data(), threshold.data(), depth.data(), angle.data(),
                              increment.data(), 6);
        EXPECT_EQ(increment, (Floats{0.1f, 0.2f, 0.4f, 0.6f, 0.7f, 0.8f}));
        EXPECT_EQ(angle[0], 0.0f);
        // The angles are checked for bitwise equality with the draw times twoPi in float, with
        // depth 1. Bin 1 is not checked.
        EXPECT_EQ(angle[2], 0.3f * twoPi);
        EXPECT_EQ(angle[3], 0.5f * twoPi);
    }
}

TEST(StageKernels, UniformDrawsContinueTheGeneratorsSequence)
{
    // Counts below, at and beyond the generator's interleaved streams, and across the vectors.
    for (const auto* table : ::test::runnableTables<StageKernels>())
    {
        for (const int count : {0, 1, 7, 8, 9, 17, 2049})
        {
            // The seed -5 reaches uniformDraws reinterpreted as an unsigned 64-bit value.
            for (const juce::int64 seed : {juce::int64(1), juce::int64(0x7fffffffffffLL), juce::int64(-5)})
            {
                juce::Random random(seed);
                Floats expected(static_cast<size_t>(count)), drawn(static_cast<size_t>(count));
                for (auto& v : expected)
                    v = random.nextFloat();
                std::vector<std::int32_t> bits(static_cast<size_t>(count));
                const auto after =
                    table->uniformDraws(static_cast<std::uint64_t>(seed), drawn.data(), bits.data(), count);
                EXPECT_TRUE(sameBits(expected, drawn)) << count << " draws from " << seed;
                // The generator continues where the draws leave it.
                juce::Random continued(static_cast<juce::int64>(after));
                EXPECT_EQ(continued.nextInt(), random.nextInt()) << count << " draws from " << seed;
            }
        }
    }
}

TEST(StageKernels, DrawIndicesCountTheBinsAboveTheThreshold)
{
    // Shorter than a vector, a vector and a bit, many vectors and a tail.
    for (const auto* table : ::test::runnableTables<StageKernels>())
    {
        for (const int n : {1, 3, 4, 5, 8, 9, 16, 17, 1025})
        {
            Draws draws;
            const Floats m = draws.values(n, 0.0f, 1.0f), threshold = draws.values(n, 0.0f, 1.0f);
            std::vector<std::int32_t> index(static_cast<size_t>(n)), expected(static_cast<size_t>(n));
            int above = 0;
            for (size_t k = 0; k < static_cast<size_t>(n); ++k)
            {
                // The comparison is strict, so a bin equal to its threshold does not count.
                // expected[k] includes bin k's own contribution.
                above += m[k] > threshold[k] ? 1 : 0;
                expected[k] = static_cast<std::int32_t>(k) + above;
            }
            EXPECT_EQ(table->drawIndices(m.data(), threshold.data(), index.data(), n), above) << n << " bins";
            EXPECT_EQ(index, expected) << n << " bins";
        }
    }
}
