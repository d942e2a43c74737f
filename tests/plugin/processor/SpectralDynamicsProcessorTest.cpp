/*
 * Unit tests for the spectral dynamics stage check its parameters, its preparation, its per-frame
 * processing and its three display snapshots (input, gain and output levels in decibels). Every
 * stage registers with one state-holder processor that the fixture keeps for the whole suite; each
 * test builds its own stage with a fixed random seed. The usual order is: make the stage, set the
 * type and switches, prepare it for a sample rate, transform order and hop order, then write flat
 * curve values and run single frames of noise spectra. Two parameterised suites repeat the checks
 * for each of the six types.
 */
#include "StageTestSupport.h"

#include "plugin/processor/Constants.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using namespace stagetest;
using Stage = SpectralDynamicsProcessor;

class StageTest : public ::testing::Test
{
protected:
    // The holder outlives every stage of the suite, so it is created once and kept as a raw
    // pointer that the teardown deletes.
    static void SetUpTestSuite() { holder = makeHolder().release(); }
    static void TearDownTestSuite()
    {
        // Runs after every test's stages are gone, so no stage still refers to the holder.
        delete holder;
        holder = nullptr;
    }

    // The stage registers with the holder under `id`, so a test that needs two stages gives them
    // different ids. The seed fixes the random draws made at preparation, which makes two stages
    // with the same seed comparable bit for bit.
    std::unique_ptr<Stage> makeStage(const juce::String& id = "p0", juce::int64 seed = 1)
    {
        auto stage = std::make_unique<Stage>(holder, id, "Spectral Processor");
        stage->random.setSeed(seed);
        // The switches' typed values follow at the next refresh, as at the start of every part.
        stage->parameters.updateAll();
        return stage;
    }

    /** Every curve flat at the given values (curve order), bypassing the curve parameters. */
    static void setFlatCurves(Stage& stage, std::array<float, 7> values)
    {
        // These writes bypass the curve parameters, and preparation refills `curveValues` with the
        // end defaults, so this must come after `prepare`. `updateCurveCaches` makes the stage's
        // derived per-bin values follow the new values.
        for (size_t i = 0; i < 7; ++i)
            std::fill(stage.parameters.curveValues[i].begin(), stage.parameters.curveValues[i].end(), values[i]);
        stage.updateCurveCaches();
    }

    static bool allFinite(const std::vector<float>& v)
    {
        // Rejects NaN and both infinities; the tests use this to show that bad input leaves no
        // trace in the output or in the state.
        return std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x); });
    }

    static bool stateIsFinite(const Stage& stage)
    {
        // Per-channel rows first: gains or levels, modulation phases, and the resonator's
        // frequencies and phases.
        for (const auto* rows :
             {&stage.gainValues, &stage.lfoPhases, &stage.resonatorFrequencies, &stage.resonatorPhases})
            for (const auto& row : *rows)
                if (!allFinite(row))
                    return false;
        // The delay lines are held as two flat arrays covering every channel, slot and bin.
        return allFinite(stage.lineMagnitudes) && allFinite(stage.linePhases);
    }

    static test::StateHolderProcessor* holder;
};

// Set in `SetUpTestSuite` before any test runs and cleared again after the last one.
test::StateHolderProcessor* StageTest::holder = nullptr;

std::string typeName(Type type)
{
    // The type's integer value indexes the name table; the names also label the parameterised
    // tests.
    return constants::typeNames[static_cast<int>(type)].toStdString();
}

float endValue(const Stage& stage, int curve, bool right = false)
{
    const auto& intercept = stage.parameters.curves[static_cast<size_t>(curve)].intercept;
    // `l` and `r` are the curve's values at the low and high ends; the reads are atomic loads.
    return right ? intercept.r.value.load() : intercept.l.value.load();
}

TEST_F(StageTest, FreshStageHasDownwardsDefaults)
{
    auto stage = makeStage();
    // Constructing a stage registers it with the holder under its id.
    EXPECT_EQ(holder->processors["p0"], stage.get());
    EXPECT_EQ(stage->group, &stage->parameters);
    EXPECT_EQ(stage->parameters.id, "p0");
    // Exactly four switch parameters, from "p0Type" first to "p0Bypass" last; the curves are kept
    // apart from this list.
    ASSERT_EQ(stage->parameters.parameters.size(), 4u);
    EXPECT_EQ(stage->parameters.parameters[0]->id, "p0Type");
    EXPECT_EQ(stage->parameters.parameters[3]->id, "p0Bypass");
    EXPECT_EQ(stage->parameters.curves[Stage::releaseCurve].id, "p0Release");

    // Curve order: input, smooth, amount, threshold, attack, release, output. These are the
    // "Downwards" defaults.
    const float expected[7] = {0.5f, 0.0f, 1.0f, 0.95f, 0.25f, 0.5f, 0.5f};
    for (int c = 0; c < 7; ++c)
    {
        EXPECT_FLOAT_EQ(endValue(*stage, c), expected[c]) << "curve " << c;
        EXPECT_FLOAT_EQ(endValue(*stage, c, true), expected[c]) << "curve " << c;
        for (const auto& node : stage->parameters.curves[static_cast<size_t>(c)].nodes)
            EXPECT_EQ(node.on.value.load(), 0.0f);
    }
    EXPECT_EQ(stage->parameters.type.typedModulatedValue.load(), Type::Downwards);
    // Space for the largest transform is reserved up front, so a later preparation never
    // reallocates the curve storage.
    EXPECT_EQ(stage->parameters.curveValues[0].capacity(), static_cast<size_t>(Stage::maxBins));
}

// Expected end values after `applyTypeDefaults` for one type.
struct TypeDefaults
{
    Type type;
    float threshold, attack, release;
};

class StageTypeDefaults : public StageTest, public ::testing::WithParamInterface<TypeDefaults>
{
};

TEST_P(StageTypeDefaults, ApplyTypeDefaults)
{
    auto stage = makeStage();
    const auto& d = GetParam();
    stage->parameters.type.setValueWithGesture(static_cast<float>(static_cast<int>(d.type)));
    stage->parameters.applyTypeDefaults();
    // Threshold is checked at both ends, attack at the left end and release at the right end.
    EXPECT_FLOAT_EQ(endValue(*stage, Stage::thresholdCurve), d.threshold);
    EXPECT_FLOAT_EQ(endValue(*stage, Stage::thresholdCurve, true), d.threshold);
    EXPECT_FLOAT_EQ(endValue(*stage, Stage::attackCurve), d.attack);
    EXPECT_FLOAT_EQ(endValue(*stage, Stage::releaseCurve, true), d.release);
}

INSTANTIATE_TEST_SUITE_P(
    AllTypes, StageTypeDefaults,
    ::testing::Values(TypeDefaults{Type::Downwards, 0.95f, 0.25f, 0.5f}, TypeDefaults{Type::Upwards, 0.0f, 0.25f, 0.0f},
                      TypeDefaults{Type::Gate, 0.0f, 0.0f, 0.25f}, TypeDefaults{Type::Delay, 0.95f, 0.25f, 0.5f},
                      TypeDefaults{Type::Resonator, 0.5f, 0.0f, 0.25f}, TypeDefaults{Type::Morph, 0.95f, 0.25f, 0.5f}),
    [](const ::testing::TestParamInfo<TypeDefaults>& param) { return typeName(param.param.type); });

TEST_F(StageTest, ResetSwitchesNodesOffAndKeepsThem)
{
    auto stage = makeStage();
    // Node 6 of the amount curve is switched on and moved so that `reset` has something to undo.
    auto& node = stage->parameters.curves[Stage::amountCurve].nodes[6];
    node.x.setValueWithGesture(0.3f);
    node.y.setValueWithGesture(0.2f);
    node.on.setValueWithGesture(1.0f);
    stage->parameters.invert.setValueWithGesture(1.0f);
    stage->parameters.type.setValueWithGesture(4.0f);

    // Reset switches nodes off but keeps their positions, puts invert and type back to 0, and
    // returns the threshold to the "Downwards" default of 0.95.
    stage->parameters.reset();
    EXPECT_EQ(node.on.value.load(), 0.0f);
    EXPECT_FLOAT_EQ(node.x.value.load(), 0.3f);
    EXPECT_FLOAT_EQ(node.y.value.load(), 0.2f);
    EXPECT_EQ(stage->parameters.invert.value.load(), 0.0f);
    EXPECT_EQ(stage->parameters.type.value.load(), 0.0f);
    EXPECT_FLOAT_EQ(endValue(*stage, Stage::thresholdCurve), 0.95f);
}

TEST_F(StageTest, WeakReferenceGoesWithTheParameters)
{
    auto stage = makeStage();
    juce::WeakReference<Stage::Parameters> reference(&stage->parameters);
    EXPECT_EQ(reference.get(), &stage->parameters);
    // Destroying the stage destroys its parameters, and the weak reference must then read null
    // rather than dangle.
    stage.reset();
    EXPECT_EQ(reference.get(), nullptr);
}

TEST_F(StageTest, PrepareSizesEverything)
{
    auto stage = makeStage();
    setType(*stage, Type::Resonator);
    openSnapshots(*stage);
    // Order 11 and hop order 8: fftSize 2^11 = 2048, hopSize 2^8 = 256, numBins 2048/2 + 1 = 1025,
    // frame rate 48000/256 = 187.5.
    stage->prepare(makeSpec(48000.0, 11, 8));
    EXPECT_EQ(stage->fftSize, 2048);
    EXPECT_EQ(stage->hopSize, 256);
    EXPECT_EQ(stage->numBins, 1025);
    EXPECT_FLOAT_EQ(stage->frameRate, 187.5f);
    // At 187.5 frames per second, two seconds is 375 frames; the expected length is 376.
    EXPECT_EQ(stage->getDelayLineLength(), 376);
    EXPECT_TRUE(stage->hasDelayLines());
    // Two channels of 1025 bins with 376 slots each, for magnitudes and for phases alike.
    EXPECT_EQ(stage->lineMagnitudes.size(), 2u * 1025u * 376u);
    EXPECT_EQ(stage->linePhases.size(), 2u * 1025u * 376u);
    // The last bin sits at the Nyquist frequency: 1024 × 48000 / 2048 = 24000 Hz.
    EXPECT_FLOAT_EQ(stage->binFrequencies[1024], 24000.0f);
    for (size_t c = 0; c < 7; ++c)
    {
        ASSERT_EQ(stage->parameters.curveValues[c].size(), 1025u);
        // Preparation refills every curve with its end default, which is why `setFlatCurves` must
        // follow it.
        EXPECT_EQ(stage->parameters.curveValues[c][1000], Stage::curveEndDefaults[c]);
    }
    ASSERT_EQ(stage->gainValues.size(), 2u);
    // A resonator starts from silence, while the gate prepared below starts its gain at 1.
    EXPECT_EQ(stage->gainValues[1][7], 0.0f); // a resonator's level starts silent
    for (const auto& phases : stage->lfoPhases)
        for (float p : phases)
            ASSERT_TRUE(p >= 0.0f && p < 1.0f);
    // Each resonator starts on its own bin's centre frequency.
    EXPECT_EQ(stage->resonatorFrequencies[0][10], stage->binFrequencies[10]);
    EXPECT_EQ(stage->gainSnapshot.fetch().size(), 2u);

    setType(*stage, Type::Gate);
    const auto* curveStorage = stage->parameters.curveValues[3].data();
    // Order 17 with one channel gives the largest bin count, and the reserved curve storage
    // absorbs it without moving.
    stage->prepare(makeSpec(44100.0, 17, 17, 1));
    EXPECT_EQ(stage->numBins, Stage::maxBins);
    EXPECT_EQ(stage->hopSize, 1 << 17);
    EXPECT_EQ(stage->parameters.curveValues[3].data(), curveStorage);
    EXPECT_EQ(stage->gainValues[0][7], 1.0f);

    // A hop order above the transform order is expected to give a hop as long as the transform:
    // 2048, not 4096.
    stage->prepare(makeSpec(48000.0, 11, 12));
    EXPECT_EQ(stage->hopSize, 2048);
}

TEST_F(StageTest, PreparationMarksEveryCurveForSeventeenParts)
{
    auto stage = makeStage();
    // 512-point transform: bins are 48000/512 = 93.75 Hz apart, so the log range runs from the
    // first non-zero bin to 24000 Hz.
    stage->prepare(makeSpec(48000.0, 9, 7));
    const auto range = logRange(93.75f, 24000.0f);
    const float a = logPosition(93.75f, 24000.0f, 20.0f), b = logPosition(93.75f, 24000.0f, 20000.0f);
    // `a` and `b` are the positions of 20 Hz and 20 kHz on that range. The first call already
    // yields the default threshold of 0.95 across all bins.
    stage->computeCurves(range, a, b);
    for (float v : stage->parameters.curveValues[Stage::thresholdCurve])
        ASSERT_FLOAT_EQ(v, 0.95f);
    // Calls 2 to 16: the "changed" marks set by preparation are still standing after sixteen
    // parts.
    for (int part = 1; part < 16; ++part)
        stage->computeCurves(range, a, b);
    for (const auto& curve : stage->parameters.curves)
        EXPECT_TRUE(curve.intercept.changed.load());
    // The seventeenth part is the first to clear every mark.
    stage->computeCurves(range, a, b);
    for (const auto& curve : stage->parameters.curves)
        EXPECT_FALSE(curve.intercept.changed.load());
}

TEST_F(StageTest, ApplyGainCurve)
{
    // Each curve value maps to the gain on the same index in `gains`: 0.5 gives unity, 0.25 a
    // quarter, 0.75 gives 3.375 and 1 gives 8.
    const float curve[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    const float gains[] = {0.0f, 0.25f, 1.0f, 3.375f, 8.0f};
    float bins[10];
    std::fill(std::begin(bins), std::end(bins), -2.0f);
    // Five interleaved real and imaginary pairs; both halves of a pair are scaled by the same
    // gain.
    Stage::applyGainCurve(bins, curve, 5);
    for (int k = 0; k < 5; ++k)
    {
        EXPECT_FLOAT_EQ(bins[2 * k], -2.0f * gains[k]);
        EXPECT_FLOAT_EQ(bins[2 * k + 1], -2.0f * gains[k]);
    }
}

TEST_F(StageTest, SmoothAcrossBins)
{
    const std::vector<float> input{0.5f, 2.0f, 0.25f, 4.0f, 1.0f, 0.125f};
    const size_t n = input.size();
    std::vector<float> values = input, forward(n), backward(n);
    const std::vector<float> none(n, 0.0f), full(n, 1.0f), some(n, 0.5f);

    // Smooth 0 leaves every value as it was.
    Stage::smoothAcrossBins(values.data(), forward.data(), backward.data(), none.data(), static_cast<int>(n));
    EXPECT_EQ(values, input);

    // Smooth 1 turns the values into a flat line at the input's peak, which is 4.
    Stage::smoothAcrossBins(values.data(), forward.data(), backward.data(), full.data(), static_cast<int>(n));
    for (float v : values)
        EXPECT_FLOAT_EQ(v, 4.0f);

    values = input;
    Stage::smoothAcrossBins(values.data(), forward.data(), backward.data(), some.data(), static_cast<int>(n));
    // After the passes the result is rescaled so that its peak equals the input's peak again.
    EXPECT_FLOAT_EQ(*std::max_element(values.begin(), values.end()), 4.0f);
    // Bin 2 holds 0.25 between 2.0 and 4.0, so smoothing raises it.
    EXPECT_GT(values[2], input[2]); // a dip between peaks fills in
}

TEST_F(StageTest, BypassLeavesBinsAndSnapshotsAlone)
{
    auto stage = makeStage();
    // Opening the snapshots first lets preparation write its zeros into them; a bypassed frame
    // must leave those zeros unchanged.
    openSnapshots(*stage); // before the preparation, whose zeros are then what the display shows
    stage->prepare(makeSpec(48000.0, 9, 7));
    setFlatCurves(*stage, {0.7f, 0.0f, 1.0f, 0.5f, 0.0f, 0.0f, 0.7f});
    setSwitch(*stage, stage->parameters.bypass, true);
    SpectrumBuffer main(2, stage->numBins);
    juce::Random noise(3);
    fillNoise(main, noise, stage->fftSize);
    const auto before = main.data;
    // With bypass on, the bins come back identical despite an Input gain of 0.7.
    processFrame(*stage, main, nullptr);
    EXPECT_EQ(main.data, before);
    ASSERT_EQ(stage->outputSnapshot.fetch().size(), 2u);
    for (const auto& row : stage->outputSnapshot.fetch())
        for (float v : row)
            ASSERT_EQ(v, 0.0f);
}

// A display shows one stage: the others, and a closed snapshot of the shown one, make no rows.
TEST_F(StageTest, OnlyOpenSnapshotsGetRows)
{
    auto stage = makeStage();
    stage->prepare(makeSpec(48000.0, 9, 7));
    SpectrumBuffer main(2, stage->numBins);
    juce::Random noise(4);
    fillNoise(main, noise, stage->fftSize);
    // The helper's frame opens all three snapshots, which gives the closed-snapshot check below a
    // state to start from.
    processFrame(*stage, main, nullptr); // opens all three
    // Marker values are placed in the write buffers: a closed snapshot keeps its marker, while an
    // open one has it overwritten by the next rows.
    stage->gainSnapshot.close();
    (*stage->gainSnapshot.writeBuffer)[1][5] = 12345.0f;
    (*stage->inputSnapshot.writeBuffer)[1][5] = 12345.0f;

    auto mainBlock = main.block();
    vnt::ProcessContext context(2, static_cast<int>(mainBlock.getNumSamples()), mainBlock, {});
    stage->process(context);
    EXPECT_EQ((*stage->gainSnapshot.writeBuffer)[1][5], 12345.0f);
    const auto& inputRows = stage->inputSnapshot.fetch();
    ASSERT_EQ(inputRows.size(), 2u);
    EXPECT_NE(inputRows[1][5], 12345.0f);

    // A frame that a later one of the same block supersedes makes none either.
    (*stage->inputSnapshot.writeBuffer)[1][5] = 12345.0f;
    // With `snapshotRows` false, even the open input snapshot keeps its marker.
    context.snapshotRows = false;
    stage->process(context);
    EXPECT_EQ((*stage->inputSnapshot.writeBuffer)[1][5], 12345.0f);
}

TEST_F(StageTest, SidechainOfAnotherLengthIsIgnored)
{
    // Both stages use the default seed, so they differ only in the sidechain they are given.
    auto withOther = makeStage("p0"), without = makeStage("p1");
    // The main spectra have 257 bins to match the 512-point transform; a 100-bin sidechain does
    // not match and must be ignored.
    SpectrumBuffer a(2, 257), b(2, 257), shortSide(2, 100);
    juce::Random noise(11);
    fillNoise(a, noise, 512);
    fillNoise(shortSide, noise, 512);
    b.data = a.data;
    for (auto* stage : {withOther.get(), without.get()})
    {
        setSwitch(*stage, stage->parameters.sidechain, true);
        stage->prepare(makeSpec(48000.0, 9, 7));
        setFlatCurves(*stage, {0.5f, 0.2f, 1.0f, 0.7f, 0.0f, 0.0f, 0.5f});
    }
    processFrame(*withOther, a, &shortSide);
    processFrame(*without, b, nullptr);
    // Ignoring the mismatched sidechain gives the same bins as a stage with no sidechain at all.
    EXPECT_EQ(a.data, b.data);
}

TEST_F(StageTest, InputSnapshotShowsTheSidechain)
{
    auto stage = makeStage();
    setSwitch(*stage, stage->parameters.sidechain, true);
    stage->prepare(makeSpec(48000.0, 9, 7));
    setFlatCurves(*stage, {0.5f, 0.0f, 1.0f, 0.5f, 0.0f, 0.0f, 0.5f});
    SpectrumBuffer main(2, 257), side(2, 257);
    for (auto& channel : side.data)
        for (size_t i = 0; i < channel.size(); i += 2)
            channel[i] = 0.1f * 512.0f; // -20 dB once divided by N
    // The main spectrum stays at zero, so any level in the input rows can only come from the
    // sidechain.
    processFrame(*stage, main, &side);
    for (const auto& row : stage->inputSnapshot.fetch())
        for (float v : row)
            ASSERT_NEAR(v, -20.0f, 1e-3f);
}

TEST_F(StageTest, InvertWithUnityGainSilences)
{
    // Invert flips the output between the processed bins and what the processing took away.
    auto stage = makeStage();
    setSwitch(*stage, stage->parameters.invert, true);
    stage->prepare(makeSpec(48000.0, 9, 7));
    // Threshold at 0 dB: every bin of the noise lies below it, so "Downwards" keeps gain 1.
    setFlatCurves(*stage, {0.5f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.5f});
    SpectrumBuffer main(2, 257);
    juce::Random noise(5);
    fillNoise(main, noise, 512);
    // With gain 1 on each bin nothing is taken away, so the inverted output is exact zeros.
    processFrame(*stage, main, nullptr);
    for (const auto& channel : main.data)
        for (float v : channel)
            ASSERT_EQ(v, 0.0f);
}

TEST_F(StageTest, MorphIsDownwardsBitForBit)
{
    // The same seed and the same curve values make "Morph" and "Downwards" start from identical
    // state.
    auto downwards = makeStage("p0", 8), morph = makeStage("p1", 8);
    setType(*morph, Type::Morph);
    juce::Random curves(21);
    for (auto* stage : {downwards.get(), morph.get()})
        stage->prepare(makeSpec(48000.0, 9, 7));
    for (size_t c = 0; c < 7; ++c)
        for (size_t k = 0; k < 257; ++k)
            downwards->parameters.curveValues[c][k] = morph->parameters.curveValues[c][k] = curves.nextFloat();
    downwards->updateCurveCaches();
    morph->updateCurveCaches();

    juce::Random noise(13);
    SpectrumBuffer a(2, 257), side(2, 257);
    for (int frame = 0; frame < 6; ++frame)
    {
        fillNoise(a, noise, 512);
        fillNoise(side, noise, 512);
        SpectrumBuffer b = a;
        // The copy's pointers still address `a`'s rows, so they are pointed at `b`'s own data.
        b.pointers = {b.data[0].data(), b.data[1].data()};
        processFrame(*downwards, a, &side);
        processFrame(*morph, b, &side);
        ASSERT_EQ(a.data, b.data) << "frame " << frame;
        // Beyond the output bins, the per-bin gains and all three snapshots must also match after
        // each frame.
        ASSERT_EQ(downwards->gainValues, morph->gainValues);
        EXPECT_EQ(downwards->inputSnapshot.fetch(), morph->inputSnapshot.fetch());
        EXPECT_EQ(downwards->gainSnapshot.fetch(), morph->gainSnapshot.fetch());
        EXPECT_EQ(downwards->outputSnapshot.fetch(), morph->outputSnapshot.fetch());
    }
}

TEST_F(StageTest, ResonatorStoresTheMainBinsWhileTheSidechainDetects)
{
    // The line holds the stage's own bins after the Input gain, whatever drives the detection.
    auto stage = makeStage();
    setType(*stage, Type::Resonator);
    setSwitch(*stage, stage->parameters.sidechain, true);
    stage->prepare(makeSpec(48000.0, 9, 7));
    // An Input curve value of 0.25 gives a gain of 1/4, so the line should hold a quarter of each
    // main bin.
    setFlatCurves(*stage, {0.25f, 0.0f, 1.0f, 0.5f, 0.0f, 0.25f, 0.5f}); // Input gain 1/4
    SpectrumBuffer main(2, 257), side(2, 257);
    juce::Random noise(61);
    fillNoise(main, noise, stage->fftSize);
    fillNoise(side, noise, stage->fftSize);
    const auto before = main.data;
    processFrame(*stage, main, &side);

    const auto length = static_cast<size_t>(stage->getDelayLineLength());
    for (size_t c = 0; c < 2; ++c)
    {
        // The lines are laid out channel by channel, then slot by slot, with 257 bins per slot.
        // After a frame, the write index points at the slot that frame wrote. For example, channel
        // 1 at slot s starts at (length + s) × 257.
        const size_t row = (c * length + static_cast<size_t>(stage->writeIndices[c])) * 257;
        for (size_t k = 0; k < 257; ++k)
        {
            const double re = 0.25 * before[c][2 * k], im = 0.25 * before[c][2 * k + 1];
            const double magnitude = std::hypot(re, im);
            // The magnitude is checked with a relative tolerance, and the phase to 1e-6 radians
            // against atan2 of the scaled bin.
            ASSERT_NEAR(stage->lineMagnitudes[row + k], magnitude, 1e-6 * magnitude) << "bin " << k;
            ASSERT_NEAR(stage->linePhases[row + k], std::atan2(im, re), 1e-6) << "bin " << k;
        }
    }
}

TEST_F(StageTest, EnteringResonatorClearsEveryChannelOnce)
{
    auto stage = makeStage();
    stage->prepare(makeSpec(48000.0, 9, 7));
    setFlatCurves(*stage, {0.5f, 0.0f, 1.0f, 0.9f, 0.0f, 0.0f, 0.5f});
    SpectrumBuffer main(2, 257);
    juce::Random noise(17);
    fillNoise(main, noise, 512);
    // Threshold 0.9 lies under the loudest noise bins, so some gains drop below 1.
    processFrame(*stage, main, nullptr); // "Downwards" lowers the loud bins
    const auto loweredGains = stage->gainValues;
    ASSERT_NE(loweredGains[1], std::vector<float>(257, 1.0f));

    setType(*stage, Type::Gate);
    // Switching to "Gate" and back without processing a frame resets nothing.
    setType(*stage, Type::Downwards);
    EXPECT_EQ(stage->gainValues, loweredGains); // a type change alone resets nothing

    setType(*stage, Type::Resonator);
    // Release 1.0 makes the level fall slowly, so a level set by hand stays above zero after one
    // frame.
    setFlatCurves(*stage, {0.5f, 0.0f, 1.0f, 0.9f, 0.0f, 1.0f, 0.5f}); // slow release of the level
    fillNoise(main, noise, 512);
    // Only channel 0 is processed, yet channel 1's levels are cleared too: the first frame after
    // entering "Resonator" clears every channel.
    stage->processFrame(0, main.data[0].data(), 257, nullptr);
    EXPECT_EQ(stage->gainValues[1], std::vector<float>(257, 0.0f));
    stage->gainValues[1][3] = 0.5f;
    stage->processFrame(1, main.data[1].data(), 257, nullptr);
    // Channel 1's own first frame does not clear again, so the 0.5 written by hand survives in
    // part.
    EXPECT_GT(stage->gainValues[1][3], 0.0f); // only the first frame of the type clears
}

class StageEveryType : public StageTest, public ::testing::WithParamInterface<Type>
{
};

TEST_P(StageEveryType, NonFiniteInputLeavesNoTrace)
{
    auto stage = makeStage();
    setType(*stage, GetParam());
    setSwitch(*stage, stage->parameters.sidechain, true);
    stage->prepare(makeSpec(48000.0, 9, 7));
    setFlatCurves(*stage, {0.6f, 0.5f, 0.8f, 0.3f, 0.1f, 0.9f, 0.5f});

    // In the first four frames, every seventh float gets NaN, +inf or -inf in the main spectrum,
    // and NaN or 3e38 in the sidechain. The eight clean frames after them show whether anything
    // lingers.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    SpectrumBuffer main(2, 257), side(2, 257);
    juce::Random noise(23);
    for (int frame = 0; frame < 12; ++frame)
    {
        fillNoise(main, noise, 512);
        fillNoise(side, noise, 512);
        if (frame < 4)
            for (size_t i = 0; i < main.data[0].size(); i += 7)
            {
                main.data[0][i] = (i % 2) != 0 ? nan : inf;
                main.data[1][i] = -inf;
                side.data[0][i] = nan;
                side.data[1][i + 1] = 3e38f;
            }
        processFrame(*stage, main, &side);
        ASSERT_TRUE(stateIsFinite(*stage)) << "frame " << frame;
        for (const auto& channel : main.data)
            ASSERT_TRUE(allFinite(channel)) << "frame " << frame;
        for (auto* snapshot : {&stage->inputSnapshot, &stage->gainSnapshot, &stage->outputSnapshot})
            for (const auto& row : snapshot->fetch())
                ASSERT_TRUE(allFinite(row));
    }
}

TEST_P(StageEveryType, ProcessingAllocatesNothing)
{
    // Counting needs support built into the test binary; without it the test is skipped rather
    // than failed.
    if (!test::AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is not available in this build";

    auto stage = makeStage();
    setType(*stage, GetParam());
    stage->prepare(makeSpec(48000.0, 11, 8));
    const auto range = logRange(23.4375f, 24000.0f);
    // 23.4375 Hz is the bin spacing of a 2048-point transform at 48 kHz.
    const float a = logPosition(23.4375f, 24000.0f, 20.0f), b = logPosition(23.4375f, 24000.0f, 20000.0f);
    stage->parameters.curves[Stage::smoothCurve].setFlat(0.4f);
    SpectrumBuffer main(2, stage->numBins), side(2, stage->numBins);
    juce::Random noise(29);
    fillNoise(main, noise, stage->fftSize);
    fillNoise(side, noise, stage->fftSize);
    // One warm-up part runs before the counter starts, so any allocation on first use would not be
    // counted.
    stage->computeCurves(range, a, b);
    processFrame(*stage, main, &side);

    // Each part repeats the full sequence: parameter refresh, curve computation, then a frame.
    test::AllocationCounter counter;
    for (int part = 0; part < 20; ++part)
    {
        stage->parameters.updateAll();
        stage->computeCurves(range, a, b);
        processFrame(*stage, main, &side);
    }
    EXPECT_EQ(counter.count(), 0);
}

TEST_P(StageEveryType, ExtremeTransformStaysBoundedAndFinite)
{
    // One frame per 2^17 samples: the whole cycles of the expected phase advance reach 10^5
    // radians and the delay line holds a single frame.
    auto stage = makeStage();
    setType(*stage, GetParam());
    // One channel, with both orders at 17: about 0.37 frames per second.
    stage->prepare(makeSpec(48000.0, 17, 17, 1));
    ASSERT_EQ(stage->getDelayLineLength(), 1);
    setFlatCurves(*stage, {0.5f, 0.3f, 1.0f, 0.2f, 0.05f, 0.5f, 0.5f});
    SpectrumBuffer main(1, stage->numBins);
    juce::Random noise(31);
    for (int frame = 0; frame < 3; ++frame)
    {
        fillNoise(main, noise, stage->fftSize);
        processFrame(*stage, main, nullptr);
        ASSERT_TRUE(allFinite(main.data[0]));
        ASSERT_TRUE(stateIsFinite(*stage));
    }
}

INSTANTIATE_TEST_SUITE_P(AllTypes, StageEveryType,
                         ::testing::Values(Type::Downwards, Type::Upwards, Type::Gate, Type::Delay, Type::Resonator,
                                           Type::Morph),
                         [](const ::testing::TestParamInfo<Type>& param) { return typeName(param.param); });

TEST_F(StageTest, StateDoesNotDecayIntoDenormals)
{
    auto stage = makeStage();
    // At 48 kHz with a 512-point transform and an overlap of 4, the gate releases slowly (release
    // 1.0) toward zero.
    setType(*stage, Type::Gate);
    stage->prepare(makeSpec(48000.0, 9, 7));
    // Every bin below a 0 dB threshold: the gate closes slowly towards 0.
    setFlatCurves(*stage, {0.5f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.5f});
    // 5e-31 is still a normal float; after one frame the test expects exact zeros instead of
    // values decaying further.
    for (auto& gains : stage->gainValues)
        std::fill(gains.begin(), gains.end(), 5e-31f);
    SpectrumBuffer main(2, 257);
    juce::Random noise(43);
    fillNoise(main, noise, 512);
    processFrame(*stage, main, nullptr);
    for (const auto& gains : stage->gainValues)
        EXPECT_EQ(gains, std::vector<float>(257, 0.0f));

    // Feedback of one half on silence: entries halve on every pass through the line.
    setType(*stage, Type::Delay);
    setFlatCurves(*stage, {0.5f, 0.0f, 1.0f, 1.0f, 0.0f, 0.5f, 0.5f});
    // Filling every slot of both channels with a tiny magnitude means feedback would push the
    // entries into the subnormal range.
    std::fill(stage->lineMagnitudes.begin(), stage->lineMagnitudes.end(), 1.5e-30f);
    SpectrumBuffer silence(2, 257);
    // Three silent frames reach only a few slots; no entry may be left subnormal.
    for (int frame = 0; frame < 3; ++frame)
        processFrame(*stage, silence, nullptr);
    for (const auto magnitude : stage->lineMagnitudes)
        ASSERT_NE(std::fpclassify(magnitude), FP_SUBNORMAL);
    // The very last entry is the last bin of the last slot of channel 1. Three frames do not reach
    // it, so it must keep its value.
    EXPECT_EQ(stage->lineMagnitudes[static_cast<size_t>(stage->getDelayLineLength()) * 257 * 2 - 1], 1.5e-30f);
}

TEST_F(StageTest, DelayLinesBeyondTheBudgetPassTheSpectrumThrough)
{
    // 192 kHz with an overlap of 256: two seconds of frames for 1,025 bins and two channels would
    // take 787 MB for this stage alone.
    auto stage = makeStage();
    setType(*stage, Type::Delay);
    // 192000/8 = 24000 frames per second: 48000 frames × 1025 bins × 2 channels × 8 bytes for
    // magnitude and phase comes to 787,200,000 bytes.
    stage->prepare(makeSpec(192000.0, 11, 3));
    EXPECT_FALSE(stage->hasDelayLines());
    EXPECT_TRUE(stage->lineMagnitudes.empty());
    EXPECT_TRUE(stage->linePhases.empty());
    EXPECT_EQ(stage->numBins, 1025);

    SpectrumBuffer main(2, stage->numBins);
    juce::Random noise(37);
    fillNoise(main, noise, stage->fftSize);
    const auto before = main.data;
    // "Delay" without its lines must hand the spectrum back untouched.
    processFrame(*stage, main, nullptr);
    EXPECT_EQ(main.data, before);

    setType(*stage, Type::Downwards);
    // Input gain 1/4 with amount 0 and an Output value of 0.5 (gain 1): each bin should come out
    // scaled by exactly 0.25.
    setFlatCurves(*stage, {0.25f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f});
    processFrame(*stage, main, nullptr);
    EXPECT_FLOAT_EQ(main.data[0][5], 0.25f * before[0][5]);

    // Back to a moderate setting, the lines are there again.
    stage->prepare(makeSpec(48000.0, 11, 8));
    EXPECT_TRUE(stage->hasDelayLines());
}

TEST_F(StageTest, WithoutDelayLinesOnlyTheLineWorkIsSkipped)
{
    // Over the budget, "Delay" and "Resonator" still apply the Input and Output curves and publish
    // their snapshots; only the road between the curves leaves the bins as they are.
    for (const auto type : {Type::Delay, Type::Resonator})
        for (const bool invert : {false, true})
        {
            // Each of the four runs, both types with invert off and on, builds a fresh stage.
            SCOPED_TRACE(typeName(type) + (invert ? " inverted" : ""));
            auto stage = makeStage();
            setType(*stage, type);
            setSwitch(*stage, stage->parameters.invert, invert);
            stage->prepare(makeSpec(192000.0, 11, 3));
            ASSERT_FALSE(stage->hasDelayLines());
            // Input 0.25 gives a gain of 0.25 and Output 0.75 gives 3.375, so bins should come out
            // at 0.84375 times their input.
            setFlatCurves(*stage, {0.25f, 0.0f, 1.0f, 0.5f, 0.0f, 0.5f, 0.75f});

            SpectrumBuffer main(2, stage->numBins);
            juce::Random noise(53);
            fillNoise(main, noise, stage->fftSize);
            const auto before = main.data;
            processFrame(*stage, main, nullptr);

            const auto& inputRows = stage->inputSnapshot.fetch();
            const auto& outputRows = stage->outputSnapshot.fetch();
            // The displayed levels divide the magnitude by the transform length and stop at -100
            // dB.
            const float n = static_cast<float>(stage->fftSize);
            for (size_t c = 0; c < 2; ++c)
                for (size_t k = 0; k < static_cast<size_t>(stage->numBins); ++k)
                {
                    const float re = before[c][2 * k], im = before[c][2 * k + 1];
                    ASSERT_FLOAT_EQ(main.data[c][2 * k], re * 0.25f * 3.375f) << "bin " << k;
                    ASSERT_FLOAT_EQ(main.data[c][2 * k + 1], im * 0.25f * 3.375f) << "bin " << k;
                    const double magnitude = std::hypot(static_cast<double>(re), static_cast<double>(im)) / n;
                    // The input rows show the level after the Input gain, and the output rows
                    // after both gains.
                    ASSERT_NEAR(inputRows[c][k], std::max(-100.0, 20.0 * std::log10(0.25 * magnitude)), 1e-3);
                    ASSERT_NEAR(outputRows[c][k], std::max(-100.0, 20.0 * std::log10(0.84375 * magnitude)), 1e-3);
                }
        }
}

TEST_F(StageTest, RepreparationReusesTheDelayLines)
{
    auto stage = makeStage();
    // Same spec twice: the second preparation must reuse the line storage rather than reallocate
    // it.
    stage->prepare(makeSpec(48000.0, 10, 8));
    setType(*stage, Type::Delay);
    setFlatCurves(*stage, {0.5f, 0.0f, 1.0f, 0.0f, 0.0f, 0.5f, 0.5f});
    SpectrumBuffer main(2, stage->numBins);
    juce::Random noise(41);
    fillNoise(main, noise, stage->fftSize);
    processFrame(*stage, main, nullptr);
    const auto* magnitudeStorage = stage->lineMagnitudes.data();
    const auto* phaseStorage = stage->linePhases.data();
    // Taken after a frame, so the check below shows that preparation draws new phases rather than
    // keeping these.
    const auto phases = stage->lfoPhases;

    stage->prepare(makeSpec(48000.0, 10, 8));
    EXPECT_EQ(stage->lineMagnitudes.data(), magnitudeStorage);
    EXPECT_EQ(stage->linePhases.data(), phaseStorage);
    const auto isZero = [](float v) { return v == 0.0f; };
    // Storage is reused, but its contents are cleared to zero.
    EXPECT_TRUE(std::all_of(stage->lineMagnitudes.begin(), stage->lineMagnitudes.end(), isZero));
    EXPECT_TRUE(std::all_of(stage->linePhases.begin(), stage->linePhases.end(), isZero));
    // The generator is not reseeded between preparations, so the second draw differs from the
    // first.
    EXPECT_NE(stage->lfoPhases, phases); // every preparation draws new phases
}
} // namespace
