// The engine's frame processing against a plain double-precision model of the same rules, over
// several frames of noise, for every type with and without "Invert" and sidechain.

#include "ReferenceStage.h"
#include "StageTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace stagetest;

// Worst acceptable deviation of an output bin from the model's: relative to the bin itself plus a
// share of the frame's peak (bins near zero carry the peak's rounding). The engine computes in
// single precision with polynomial approximations of log, atan2, sin/cos and 2^x.
constexpr double relativeTolerance = 1e-4;
// The allowed error is relativeTolerance times the model bin's magnitude plus peakTolerance times
// the frame's peak. For example, a bin of 0.5 in a frame peaking at 10 allows 5e-5 + 2e-4 =
// 2.5e-4.
constexpr double peakTolerance = 2e-5;
// Display rows, in decibels; the output row also allows what the output tolerance allows a bin
// (where "Invert" cancels a bin almost entirely, its level carries the peak's rounding).
constexpr double decibelTolerance = 0.005;

enum class CurveStyle
{
    random,     // every curve random per bin
    tinyAttack, // random, but Attack 1e-12: the "Delay" read position falls a hair below 0
};

// name points into strings kept alive by makeCases. The defaults give 8 frames at 48 kHz with
// fftOrder 9 and hopOrder 7.
struct Case
{
    const char* name;
    std::vector<Type> types; // per frame, cycled
    bool invert = false;
    bool sidechain = false;
    int frames = 8;
    double sampleRate = 48000.0;
    int fftOrder = 9;
    int hopOrder = 7;
    CurveStyle curves = CurveStyle::random;
};

std::vector<Case> makeCases()
{
    static const char* names[] = {"Downwards", "Upwards", "Gate", "Delay", "Resonator", "Morph"};
    // storage is static so the pointers stored in Case::name outlive this call.
    static std::vector<std::string> storage;
    std::vector<Case> cases;
    // Reserving 32 slots for the 24 names keeps push_back from reallocating, which would move the
    // strings and leave earlier c_str pointers dangling.
    storage.reserve(32);
    for (int t = 0; t < 6; ++t)
        for (int invert = 0; invert < 2; ++invert)
            for (int sidechain = 0; sidechain < 2; ++sidechain)
            {
                storage.push_back(std::string(names[t]) + (invert ? "Inverted" : "") + (sidechain ? "Sidechain" : ""));
                Case c;
                c.name = storage.back().c_str();
                c.types = std::vector<Type>(1, static_cast<Type>(t));
                c.invert = invert != 0;
                c.sidechain = sidechain != 0;
                cases.push_back(c);
            }

    // This case cycles through its types frame by frame, with invert and sidechain off, so state
    // left by one type must feed correctly into the next.
    Case sequence;
    sequence.name = "TypeChangesCarryState";
    sequence.types = {Type::Downwards, Type::Downwards, Type::Resonator, Type::Resonator, Type::Gate,      Type::Delay,
                      Type::Delay,     Type::Resonator, Type::Upwards,   Type::Morph,     Type::Resonator, Type::Delay};
    sequence.frames = 12;
    cases.push_back(sequence);

    // 8 kHz, 256 points, one frame per 256 samples: a line of 63 frames, wrapped within the run.
    Case lineEnd;
    lineEnd.name = "DelayReadAtLineEnd";
    lineEnd.types = std::vector<Type>(1, Type::Delay);
    lineEnd.sampleRate = 8000.0;
    lineEnd.fftOrder = 8;
    lineEnd.hopOrder = 8;
    // 70 frames exceeds the 63-frame line, and tinyAttack sets Attack to 1e-12, as the CurveStyle
    // comment describes.
    lineEnd.frames = 70;
    lineEnd.curves = CurveStyle::tinyAttack;
    cases.push_back(lineEnd);
    return cases;
}

class StageReference : public ::testing::TestWithParam<Case>
{
protected:
    // The holder is created once for the whole suite, taken out of its owner with release, and
    // deleted in TearDownTestSuite.
    static void SetUpTestSuite() { holder = makeHolder().release(); }
    static void TearDownTestSuite()
    {
        delete holder;
        holder = nullptr;
    }
    static test::StateHolderProcessor* holder;
};

test::StateHolderProcessor* StageReference::holder = nullptr;

TEST_P(StageReference, AgreesWithModel)
{
    const Case& c = GetParam();
    constexpr int channels = 2;
    constexpr juce::int64 seed = 1234;

    SpectralDynamicsProcessor stage(holder, "p0", "Spectral Processor 0");
    setType(stage, c.types.front());
    setSwitch(stage, stage.parameters.invert, c.invert);
    setSwitch(stage, stage.parameters.sidechain, c.sidechain);
    // The same seed goes to the model below, so the random draws of the engine and the model line
    // up.
    stage.random.setSeed(seed);
    stage.prepare(makeSpec(c.sampleRate, c.fftOrder, c.hopOrder, channels));
    const int n = stage.numBins;

    test::ReferenceStage model(c.sampleRate, c.fftOrder, c.hopOrder, channels, seed, static_cast<int>(c.types.front()));
    // Bin counts and line lengths must agree before any comparison, or indices would not
    // correspond.
    ASSERT_EQ(model.numBins, n);
    ASSERT_EQ(model.lineLength, stage.getDelayLineLength());

    juce::Random curveRandom(99);
    test::ReferenceStage::Curves curves;
    for (int i = 0; i < SpectralDynamicsProcessor::numCurves; ++i)
    {
        auto& values = stage.parameters.curveValues[static_cast<size_t>(i)];
        curves[static_cast<size_t>(i)].resize(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k)
        {
            // A separate generator fills the curves, so the noise sequence does not depend on how
            // many curve values are drawn. Each value goes into both the engine's parameters and
            // the model's copy, and input and output curves are held within 0.3 to 0.7.
            float v = curveRandom.nextFloat();
            if (i == SpectralDynamicsProcessor::inputCurve || i == SpectralDynamicsProcessor::outputCurve)
                v = 0.3f + 0.4f * v;
            if (i == SpectralDynamicsProcessor::attackCurve && c.curves == CurveStyle::tinyAttack)
                v = 1e-12f;
            values[static_cast<size_t>(k)] = v;
            curves[static_cast<size_t>(i)][static_cast<size_t>(k)] = v;
        }
    }
    // The curve values were written directly, so the caches are refreshed before any frame is
    // processed.
    stage.updateCurveCaches();

    juce::Random noise(7);
    SpectrumBuffer main(channels, n), side(channels, n);
    double worstOutput = 0.0, worstDecibels = 0.0;
    for (int frame = 0; frame < c.frames; ++frame)
    {
        const Type type = c.types[static_cast<size_t>(frame) % c.types.size()];
        setType(stage, type);
        fillNoise(main, noise, stage.fftSize);
        fillNoise(side, noise, stage.fftSize);

        // The model's inputs are copied out of the interleaved buffers here, because processFrame
        // overwrites main in place.
        std::vector<std::vector<test::ReferenceStage::Complex>> expected(channels), sideBins(channels);
        for (int ch = 0; ch < channels; ++ch)
            for (int k = 0; k < n; ++k)
            {
                const auto& m = main.data[static_cast<size_t>(ch)];
                const auto& s = side.data[static_cast<size_t>(ch)];
                expected[static_cast<size_t>(ch)].emplace_back(m[static_cast<size_t>(2 * k)],
                                                               m[static_cast<size_t>(2 * k + 1)]);
                sideBins[static_cast<size_t>(ch)].emplace_back(s[static_cast<size_t>(2 * k)],
                                                               s[static_cast<size_t>(2 * k + 1)]);
            }

        processFrame(stage, main, c.sidechain ? &side : nullptr);
        const auto& inputRows = stage.inputSnapshot.fetch();
        const auto& gainRows = stage.gainSnapshot.fetch();
        const auto& outputRows = stage.outputSnapshot.fetch();

        for (int ch = 0; ch < channels; ++ch)
        {
            auto& bins = expected[static_cast<size_t>(ch)];
            // The model processes its copy in place, so afterwards bins holds the expected output
            // for this channel.
            model.processFrame(ch, bins, c.sidechain ? &sideBins[static_cast<size_t>(ch)] : nullptr,
                               static_cast<int>(type), c.invert, c.sidechain, curves);

            double peak = 0.0;
            for (const auto& b : bins)
                peak = std::max(peak, std::abs(b));
            const auto& out = main.data[static_cast<size_t>(ch)];
            std::vector<double> outputDecibelTolerance(static_cast<size_t>(n));
            for (int k = 0; k < n; ++k)
            {
                const test::ReferenceStage::Complex engine(out[static_cast<size_t>(2 * k)],
                                                           out[static_cast<size_t>(2 * k + 1)]);
                const auto& ref = bins[static_cast<size_t>(k)];
                const double allowed = relativeTolerance * std::abs(ref) + peakTolerance * peak;
                const double error = std::abs(engine - ref);
                // The allowed error is converted into extra decibel headroom. For a reference of 1
                // with allowed 1e-4, that adds 20 log10(1.0001), about 0.00087 dB, to the 0.005.
                // The 1e-30 floor avoids dividing by zero on silent bins.
                outputDecibelTolerance[static_cast<size_t>(k)] =
                    decibelTolerance + 20.0 * std::log10(1.0 + allowed / std::max(std::abs(ref), 1e-30));
                // worstOutput is the share of the tolerance used, so it stays at or below 1 while
                // every bin passes.
                worstOutput = std::max(worstOutput, error / allowed);
                ASSERT_LE(error, allowed) << "frame " << frame << " channel " << ch << " bin " << k << " engine "
                                          << engine << " model " << ref;
            }

            const auto row = static_cast<size_t>(ch);
            for (int k = 0; k < n; ++k)
            {
                const auto i = static_cast<size_t>(k);
                const double inputError = std::abs(inputRows[row][i] - model.inputDb[row][i]);
                const double outputError = std::abs(outputRows[row][i] - model.outputDb[row][i]);
                worstDecibels = std::max(worstDecibels, inputError);
                ASSERT_LE(inputError, decibelTolerance) << "input row, frame " << frame << " bin " << k;
                ASSERT_LE(outputError, outputDecibelTolerance[i]) << "output row, frame " << frame << " bin " << k;
                // The gain row is compared only for frames that are not Delay.
                if (type != Type::Delay)
                {
                    const double gainError = std::abs(gainRows[row][i] - model.gainDb[row][i]);
                    worstDecibels = std::max(worstDecibels, gainError);
                    ASSERT_LE(gainError, decibelTolerance) << "gain row, frame " << frame << " bin " << k;
                }
            }
        }
    }
    // Both figures are recorded as test properties, and they are printed only when the environment
    // variable is set.
    RecordProperty("worstOutputShareOfTolerance", juce::String(worstOutput, 4).toStdString());
    RecordProperty("worstDecibelError", juce::String(worstDecibels, 6).toStdString());
    if (std::getenv("QUORLINTH_VERBOSE") != nullptr)
        std::printf("%s: worst output %.4f of tolerance, worst dB error %.6f\n", c.name, worstOutput, worstDecibels);
}

INSTANTIATE_TEST_SUITE_P(AllTypes, StageReference, ::testing::ValuesIn(makeCases()),
                         [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });
} // namespace
