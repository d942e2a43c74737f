/*
 * Tests the processor as a host would drive it. Fixed-seed noise goes through the processor block
 * by block, and the output is compared with the input delayed by the transform size and scaled by
 * the expected gain. The cases cover how transform properties are read and limited, stage gain
 * curves, the output limiter, and hostile saved states. They also cover the clipboard shared
 * between instances, allocation-free processing, and whether each way of writing a parameter
 * reaches the stage's curve. Each processor is prepared with its timer stopped, so only the test's
 * own calls push blocks through it.
 */
#include "plugin/processor/QuorlinthAudioProcessor.h"
#include "plugin/processor/Constants.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
constexpr double sampleRate = 48000.0;
// Each render call feeds blocks of this size; the last block is shorter when the length is not a
// multiple, e.g. 1000 samples go as 512 then 488.
constexpr int blockSize = 512;

// Draws uniformly in [-amplitude, amplitude) from a Mersenne Twister with a fixed seed, so equal
// arguments always give the same buffer; channel 1 continues the stream where channel 0 ended.
juce::AudioBuffer<float> noise(int channels, int samples, float amplitude, unsigned seed = 1)
{
    juce::AudioBuffer<float> buffer(channels, samples);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-amplitude, amplitude);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample(c, i, u(rng));
    return buffer;
}

/** Runs the input through the processor block by block, as a host would. */
juce::AudioBuffer<float> render(QuorlinthAudioProcessor& p, const juce::AudioBuffer<float>& input,
                                int block = blockSize)
{
    // Output starts as a copy of the input; each block is read from it and written back over the
    // same range, so every range is still pure input when it is read.
    juce::AudioBuffer<float> output(input);
    juce::AudioBuffer<float> part;
    juce::MidiBuffer midi;
    for (int start = 0; start < input.getNumSamples(); start += block)
    {
        const int n = std::min(block, input.getNumSamples() - start);
        // avoidReallocating keeps the storage when the last block is shorter, so a short tail does
        // not reallocate.
        part.setSize(input.getNumChannels(), n, false, false, true);
        for (int c = 0; c < input.getNumChannels(); ++c)
            part.copyFrom(c, 0, output, c, start, n);
        // The MIDI buffer stays empty; the processor works in place on the block.
        p.processBlock(part, midi);
        for (int c = 0; c < input.getNumChannels(); ++c)
            output.copyFrom(c, start, part, c, 0, n);
    }
    return output;
}

/** Largest difference between output and gain × input delayed by `delay` samples. */
float delayError(const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, int delay, float gain = 1.0f,
                 int skip = 0)
{
    // Comparison starts at delay + skip, so i - delay is never negative and the first `delay`
    // output samples, filled before the transform has any input, are not checked. With delay 2048
    // and 24000 samples, out[2048..23999] is compared against gain × in[0..21951].
    float worst = 0.0f;
    for (int c = 0; c < in.getNumChannels(); ++c)
        for (int i = delay + skip; i < in.getNumSamples(); ++i)
            worst = std::max(worst, std::abs(out.getSample(c, i) - gain * in.getSample(c, i - delay)));
    return worst;
}

void setParameter(QuorlinthAudioProcessor& p, const juce::String& id, float value)
{
    // The value is in the parameter's own units; convertTo0to1 maps it through the parameter's
    // range before the host is notified.
    auto* param = p.parameterState.getParameter(id);
    param->setValueNotifyingHost(param->convertTo0to1(value));
}

/** Prepares as a host would, without the keep-alive: a test that pauses between blocks longer than
    two block durations would otherwise see silent blocks pushed through the engine in between. */
void prepare(QuorlinthAudioProcessor& p)
{
    p.prepareToPlay(sampleRate, blockSize);
    p.stopTimer();
}

// The member is constructed before the constructor body runs, so every Prepared holds a processor
// that is already prepared.
struct Prepared
{
    Prepared() { prepare(p); }
    QuorlinthAudioProcessor p;
};

TEST(QuorlinthProcessor, DefaultsPrepareTwoThousandPointsAndReportThemAsLatency)
{
    Prepared x;
    // Order 11 gives 2^11 = 2048 points; overlap 8 gives a hop of 2048 / 8 = 256.
    EXPECT_EQ(x.p.runningFftOrder, 11);
    EXPECT_EQ(x.p.runningOverlap, 8);
    EXPECT_EQ(x.p.engine.fftSize, 2048);
    EXPECT_EQ(x.p.engine.hopSize, 256);

    // One block of processing runs before the latency, the enabled count and the first stage's id
    // are read.
    const auto out = render(x.p, noise(2, 512, 0.1f));
    EXPECT_EQ(x.p.getLatencySamples(), 2048);
    EXPECT_EQ(x.p.engine.enabled, 1);
    EXPECT_EQ(x.p.engine.processors.front()->id, "p0");
}

// A void var leaves that property unset, so the processor's default applies; order, overlap and
// hop are the values expected after preparation.
struct OrderCase
{
    juce::var fftorder;
    juce::var overlaporder;
    int order;
    int overlap;
    int hop;
};

class TransformSettings : public ::testing::TestWithParam<OrderCase>
{
};

TEST_P(TransformSettings, AreReadAndLimitedAtPreparation)
{
    const auto& c = GetParam();
    QuorlinthAudioProcessor p;
    if (!c.fftorder.isVoid())
        p.properties.setProperty("fftorder", c.fftorder, nullptr);
    if (!c.overlaporder.isVoid())
        p.properties.setProperty("overlaporder", c.overlaporder, nullptr);
    prepare(p);
    EXPECT_EQ(p.runningFftOrder, c.order);
    EXPECT_EQ(p.runningOverlap, c.overlap);
    EXPECT_EQ(p.engine.hopSize, c.hop);
    // The transform size always follows the running order as a power of two.
    EXPECT_EQ(p.engine.fftSize, 1 << c.order);

    // Each channel's largest magnitude over the whole render must be finite, including the
    // settings with a hop of one sample.
    const auto out = render(p, noise(2, 1024, 0.1f));
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_TRUE(std::isfinite(out.getMagnitude(ch, 0, 1024)));
}

// Hop is 2^order / overlap in every row. For example, {17, 4} gives 131072 / 4 = 32768, {11, 3} is
// raised to overlap 4 giving 512, {0, 0} becomes order 8 and overlap 4 giving 64, and {40, 100000}
// is held at order 17 and overlap 256 giving 512. Text is parsed as a number; unparseable text and
// NaN fall back to order 11.
INSTANTIATE_TEST_SUITE_P(Properties, TransformSettings,
                         ::testing::Values(OrderCase{{}, {}, 11, 8, 256}, OrderCase{17, 4, 17, 4, 1 << 15},
                                           OrderCase{8, 256, 8, 256, 1},
                                           OrderCase{11, 3, 11, 4, 512},        // below 4: limited
                                           OrderCase{"11", "8", 11, 8, 256},    // text from a preset
                                           OrderCase{"abc", "x", 11, 8, 256},   // not a number: the defaults
                                           OrderCase{0, 0, 8, 4, 64},           // no division by zero
                                           OrderCase{40, 100000, 17, 256, 512}, // far too large
                                           OrderCase{8, 1024, 8, 256, 1},       // overlap above N
                                           OrderCase{std::numeric_limits<double>::quiet_NaN(), -8, 11, 4, 512}));

TEST(QuorlinthProcessor, AFreshInstanceIsAnExactDelayOfTheTransformSize)
{
    Prepared x;
    const auto in = noise(2, 48000, 0.25f);
    const auto out = render(x.p, in);
    // After the 2048-sample fill, every output sample must equal the input 2048 samples earlier to
    // within 1e-5.
    EXPECT_LT(delayError(in, out, 2048), 1e-5f);
    EXPECT_LT(out.getMagnitude(0, 0, 2048), 1e-6f); // the active stage rounds, the frames before hold silence
}

// Parameter values are in their own units; gain is the factor expected between the output and the
// delayed input.
struct GainCase
{
    const char* description;
    std::vector<std::pair<juce::String, float>> parameters;
    bool limiter;
    float gain;
};

class StageSettings : public ::testing::TestWithParam<GainCase>
{
};

TEST_P(StageSettings, GiveTheirGainOverTheDelayedInput)
{
    const auto& c = GetParam();
    Prepared x;
    // The limiter is switched per case, so a case with limiter on shows the gain is exact while
    // the limiter stays idle.
    x.p.properties.setProperty("limiter", c.limiter, nullptr);
    for (const auto& [id, v] : c.parameters)
        setParameter(x.p, id, v);

    // The low amplitude keeps even the largest expected peak, 3.375 × 0.01, far below full scale,
    // so a limiter that is on cannot alter the result.
    const auto in = noise(2, 24000, 0.01f);
    const auto out = render(x.p, in);
    EXPECT_LT(delayError(in, out, 2048, c.gain), 1e-5f) << c.description;
}

// Gains follow a square below the curve's midpoint and a cube above it: input 0.25 doubles to 0.5,
// giving 0.5² = 0.25; output 0.75 doubles to 1.5, giving 1.5³ = 3.375. With bypass on, zero input
// curves still give unity.
INSTANTIATE_TEST_SUITE_P(
    Curves, StageSettings,
    ::testing::Values(GainCase{"input 0.25", {{"p0Inputl", 0.25f}, {"p0Inputr", 0.25f}}, true, 0.25f},
                      GainCase{"output 0.75", {{"p0Outputl", 0.75f}, {"p0Outputr", 0.75f}}, false, 3.375f},
                      GainCase{"bypass", {{"p0Inputl", 0.0f}, {"p0Inputr", 0.0f}, {"p0Bypass", 1.0f}}, true, 1.0f}));

TEST(QuorlinthProcessor, AnInactiveChainIsAnExactDelay)
{
    Prepared x;
    // Zero input curves would mute an active first stage; the exact delay below shows that with
    // enabled 0 no stage is applied.
    setParameter(x.p, "p0Inputl", 0.0f);
    setParameter(x.p, "p0Inputr", 0.0f);
    auto state = x.p.getState();
    // The enabled count lives in the "p" child of "Serialized" and takes effect only through
    // setState.
    state.getChildWithName("Serialized").getChildWithName("p").setProperty("enabled", 0, nullptr);
    x.p.setState(state);
    EXPECT_EQ(x.p.engine.enabled, 0);

    const auto in = noise(2, 24000, 0.25f);
    EXPECT_LT(delayError(in, render(x.p, in), 2048), 1e-5f);
}

TEST(QuorlinthProcessor, LimiterKeepsTheOutputAtFullScaleUnlessSwitchedOff)
{
    for (const bool on : {true, false})
    {
        Prepared x;
        x.p.properties.setProperty("limiter", on, nullptr);
        // A curve value of 1 doubles to 2, and 2³ = 8 is about +18 dB, so 0.5 noise reaches peaks
        // near 4 when nothing limits it.
        setParameter(x.p, "p0Outputl", 1.0f); // +18 dB
        setParameter(x.p, "p0Outputr", 1.0f);
        const auto out = render(x.p, noise(2, 24000, 0.5f));
        // The peak is taken over both channels, so a single channel escaping the ceiling fails the
        // test.
        const float peak = std::max(out.getMagnitude(0, 0, 24000), out.getMagnitude(1, 0, 24000));
        if (on)
            EXPECT_LE(peak, 1.0f);
        else
            EXPECT_GT(peak, 1.5f);
    }
}

// The envelope is updated first and the ceiling applied after. Sample 10's peak of 2.0 on channel
// 0 divides that sample on both channels by 2, giving 1.0 and 0.25.
TEST(OutputLimiter, APeakScalesItsSampleOnEveryChannelThenReleases)
{
    OutputLimiter limiter;
    limiter.prepare(sampleRate, 64);
    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();
    buffer.setSample(0, 10, 2.0f);
    buffer.setSample(1, 10, 0.5f);
    buffer.setSample(0, 11, 1.0f);
    juce::dsp::AudioBlock<float> block(buffer);
    limiter.updateEnvelope(block);
    limiter.applyCeiling(block);
    EXPECT_FLOAT_EQ(buffer.getSample(0, 10), 1.0f);
    EXPECT_FLOAT_EQ(buffer.getSample(1, 10), 0.25f);
    // The next sample is divided by the falling envelope, still above 1.
    const float e = 1.0f + (2.0f - 1.0f) * limiter.releaseCoefficient;
    EXPECT_FLOAT_EQ(buffer.getSample(0, 11), 1.0f / e);
}

// The description labels failures; edit changes a copied state tree before it is loaded.
struct HostileState
{
    const char* description;
    std::function<void(juce::ValueTree&)> edit;
};

TEST(QuorlinthProcessor, HostileStatesGiveFiniteAudio)
{
    const std::vector<HostileState> cases = {
        {"orders", [](juce::ValueTree& s) { s.getChildWithName("Properties").setProperty("fftorder", -3, nullptr); }},
        {"overlap",
         [](juce::ValueTree& s) { s.getChildWithName("Properties").setProperty("overlaporder", 0, nullptr); }},
        {"enabled", [](juce::ValueTree& s)
         { s.getChildWithName("Serialized").getChildWithName("p").setProperty("enabled", 99, nullptr); }},
        {"negative enabled", [](juce::ValueTree& s)
         { s.getChildWithName("Serialized").getChildWithName("p").setProperty("enabled", -4, nullptr); }},
        {"positions", [](juce::ValueTree& s)
         { s.getChildWithName("Serialized").getChildWithName("p").setProperty("p2", "nan", nullptr); }},
        {"NaN parameters",
         [](juce::ValueTree& s)
         {
             for (auto child : s.getChildWithName("Parameters"))
                 child.setProperty("value", "nan", nullptr);
         }},
        {"missing children", [](juce::ValueTree& s) { s.getChildWithName("Parameters").removeAllChildren(nullptr); }},
        {"no children", [](juce::ValueTree& s) { s.removeAllChildren(nullptr); }},
    };
    for (const auto& c : cases)
    {
        Prepared x;
        // Rebuilding the tree from XML gives one that shares no data with the processor's own
        // tree, so edits reach the processor only through setState.
        auto state = juce::ValueTree::fromXml(*x.p.getState().createXml());
        // Make every stage active with extreme settings first, so hostile values meet running stages.
        state.getChildWithName("Serialized").getChildWithName("p").setProperty("enabled", 5, nullptr);
        c.edit(state);
        x.p.setState(state);
        // Preparing again after the load makes transform properties from the edited state, such as
        // a negative order, take effect.
        prepare(x.p);
        const auto out = render(x.p, noise(2, 12000, 0.5f));
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_TRUE(std::isfinite(out.getMagnitude(ch, 0, 12000))) << c.description;
        const auto saved = x.p.getState().getChildWithName("Parameters");
        // The saved state still lists 2892 parameters even when the loaded one had none, so saving
        // writes every parameter regardless of what was loaded.
        EXPECT_EQ(saved.getNumChildren(), 2892) << c.description;
    }
}

TEST(StageClipboard, SharedByInstancesAndEmptyOnceTheSourceIsGone)
{
    auto a = std::make_unique<QuorlinthAudioProcessor>();
    QuorlinthAudioProcessor b;
    // Both instances hold the same clipboard object.
    ASSERT_EQ(a->clipboard, b.clipboard);

    auto& source = a->stages[0]->parameters;
    source.curves[0].nodes[3].x.setValueWithGesture(0.125f);
    source.curves[0].nodes[3].on.setValueWithGesture(1.0f);
    source.invert.setValueWithGesture(1.0f);
    source.type.setValueWithGesture(4.0f);
    source.updateAll();
    source.curves[0].nodes[3].updateModulatedValues();

    // The copy is made from instance a's stage 0 and pasted into instance b's stage 1, so the
    // transfer crosses instances through the shared clipboard.
    copyStage(*a->clipboard, source);
    auto& destination = b.stages[1]->parameters;
    EXPECT_TRUE(pasteStage(*b.clipboard, destination));
    destination.updateAll();
    destination.curves[0].nodes[3].updateModulatedValues();
    EXPECT_FLOAT_EQ(destination.curves[0].nodes[3].x.typedModulatedValue, 0.125f);
    EXPECT_TRUE(destination.curves[0].nodes[3].on.typedModulatedValue);
    EXPECT_TRUE(destination.invert.typedModulatedValue);
    // Type value 4 reads back as Resonator.
    EXPECT_EQ(destination.type.typedModulatedValue.load(), SpectralDynamicsProcessor::Type::Resonator);

    // Destroying the only instance that copied makes the next paste return false and leave the
    // destination's invert at the 0 just set.
    a.reset();
    destination.invert.setValueWithGesture(0.0f);
    EXPECT_FALSE(pasteStage(*b.clipboard, destination));
    destination.updateAll();
    EXPECT_FALSE(destination.invert.typedModulatedValue);
}

/** Every snapshot a display could read: the chain's and each stage's. */
std::vector<vnt::SpectrumSnapshot*> allSnapshots(QuorlinthAudioProcessor& p)
{
    // Two chain snapshots plus three per stage (input, gain, output).
    std::vector<vnt::SpectrumSnapshot*> snapshots{&p.engine.inputSnapshot, &p.engine.outputSnapshot};
    for (auto* stage : p.stages)
        for (auto* snapshot : {&stage->inputSnapshot, &stage->gainSnapshot, &stage->outputSnapshot})
            snapshots.push_back(snapshot);
    return snapshots;
}

void enableAllStages(QuorlinthAudioProcessor& p)
{
    auto state = p.getState();
    // Enabled 5 is the value the hostile-state test also uses to make every stage active.
    state.getChildWithName("Serialized").getChildWithName("p").setProperty("enabled", 5, nullptr);
    p.setState(state);
}

TEST(QuorlinthProcessor, OpeningAndClosingTheDisplayAllocatesNothing)
{
    if (!test::AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is not available in this build";
    Prepared x;
    enableAllStages(x.p);
    const auto snapshots = allSnapshots(x.p);
    juce::AudioBuffer<float> buffer = noise(2, blockSize, 0.3f);
    juce::MidiBuffer midi;
    // Warm-up opens every snapshot at block 10 and closes it at block 20, so sizing on the first
    // fetch happens before counting.
    for (int i = 0; i < 40; ++i) // warm-up, with one opening (the first fetch sizes the levels)
    {
        for (auto* snapshot : snapshots)
            i == 10 ? (void)snapshot->fetch() : i == 20 ? snapshot->close() : void();
        x.p.processBlock(buffer, midi);
    }

    long allocations = 0;
    {
        const test::AllocationCounter counter;
        // In the 40 counted blocks each snapshot is fetched at i % 4 == 0 and closed at i % 4 ==
        // 2, which is ten openings and ten closings.
        for (int i = 0; i < 40; ++i)
        {
            for (auto* snapshot : snapshots)
                i % 4 == 0 ? (void)snapshot->fetch() : i % 4 == 2 ? snapshot->close() : void();
            x.p.processBlock(buffer, midi);
        }
        // The count is read while the counter is still in scope.
        allocations = counter.count();
    }
    EXPECT_EQ(allocations, 0);
}

// The stages refresh their parameters only after a write; every road by which a value changes must
// count as one. Each case changes the Threshold curve of stage 1 and checks, a few blocks later,
// every bin against the curve's own value at the bin's position.
TEST(QuorlinthProcessor, EveryWriteOfAStageParameterReachesItsCurve)
{
    // Each road is one way a value reaches the stage: host automation, loading another instance's
    // state, gestures, and host writes to two curve nodes.
    enum class Road
    {
        host,
        stateLoad,
        gestures,
        twoNodesAtOnce
    };
    for (const auto road : {Road::host, Road::stateLoad, Road::gestures, Road::twoNodesAtOnce})
    {
        SCOPED_TRACE(static_cast<int>(road));
        Prepared x;
        enableAllStages(x.p);
        juce::AudioBuffer<float> buffer = noise(2, blockSize, 0.3f);
        juce::MidiBuffer midi;
        // Ten blocks let the stage settle before the write, so the check sees a refresh and not
        // the first evaluation.
        for (int i = 0; i < 10; ++i)
            x.p.processBlock(buffer, midi);

        auto* stage = x.p.stages[1];
        auto& curve = stage->parameters.curves[SpectralDynamicsProcessor::thresholdCurve];
        const auto hostWrite = [](vnt::AudioParameter& parameter, float value)
        {
            // What a host's automation does: the value, then the listeners, no gesture.
            const float normalised = parameter.parameter->convertTo0to1(value);
            parameter.parameter->setValue(normalised);
            parameter.parameter->sendValueChangedMessageToListeners(normalised);
        };
        switch (road)
        {
        case Road::host:
            hostWrite(curve.intercept.l, 0.2f);
            hostWrite(curve.intercept.r, 0.7f);
            break;
        case Road::stateLoad:
        {
            // A second prepared instance takes the gesture writes; its state is serialised and
            // loaded into the tested instance.
            Prepared other;
            auto& otherCurve = other.p.stages[1]->parameters.curves[SpectralDynamicsProcessor::thresholdCurve];
            otherCurve.intercept.l.setValueWithGesture(0.2f);
            otherCurve.intercept.r.setValueWithGesture(0.7f);
            juce::MemoryBlock state;
            other.p.getStateInformation(state);
            x.p.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
            break;
        }
        case Road::gestures:
            curve.intercept.l.setValueWithGesture(0.2f);
            curve.intercept.r.setValueWithGesture(0.7f);
            break;
        case Road::twoNodesAtOnce:
            // Nodes 0 and 1 are switched on at x 0.3 and 0.7 with y and w of 0.1, all through host
            // writes.
            for (int n : {0, 1})
            {
                auto& node = curve.nodes[static_cast<size_t>(n)];
                hostWrite(node.x, n == 0 ? 0.3f : 0.7f);
                hostWrite(node.y, 0.1f);
                hostWrite(node.w, 0.1f);
                hostWrite(node.on, 1.0f);
            }
            break;
        }
        // Four blocks give the stage time to pick up the change before its curve values are read.
        for (int i = 0; i < 4; ++i)
            x.p.processBlock(buffer, midi);

        const auto& values = stage->parameters.curveValues[SpectralDynamicsProcessor::thresholdCurve];
        const int count = static_cast<int>(values.size());
        // Positions of 20 Hz and 20 kHz bound the range over which curve entries are placed.
        const float low = x.p.engine.positionOf(20.0f), high = x.p.engine.positionOf(20000.0f);
        // Every 16th entry is checked, against the curve's value clamped to [0, 1] at that entry's
        // position.
        for (int k = 0; k < count; k += 16)
        {
            const float t = ParameterCurve::positionOfEntry(k, count, x.p.engine.frequencyRange, low, high);
            ASSERT_NEAR(values[static_cast<size_t>(k)], juce::jlimit(0.0f, 1.0f, curve.valueAt(t)), 1.0e-5f)
                << "bin " << k;
        }
        // The first and last entries must differ, so a curve still flat after the write fails.
        EXPECT_NE(values.front(), values.back());
    }
}

TEST(QuorlinthProcessor, SteadyStateProcessingAllocatesNothingForEveryType)
{
    if (!test::AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is not available in this build";
    // The six stage types are each set on every stage.
    for (int type = 0; type < 6; ++type)
    {
        Prepared x;
        auto state = x.p.getState();
        state.getChildWithName("Serialized").getChildWithName("p").setProperty("enabled", 5, nullptr);
        x.p.setState(state);
        for (auto* stage : x.p.stages)
            stage->parameters.type.setValueWithGesture(static_cast<float>(type));

        // Four channels are fed here, two more than most other tests use.
        juce::AudioBuffer<float> buffer = noise(4, blockSize, 0.3f);
        juce::MidiBuffer midi;
        // The warm-up is meant to evaluate every curve and use every lock once before allocations
        // are counted.
        for (int i = 0; i < 40; ++i) // warm-up: every curve evaluated, every lock used once
            x.p.processBlock(buffer, midi);

        long allocations = 0;
        {
            const test::AllocationCounter counter;
            for (int i = 0; i < 40; ++i)
                x.p.processBlock(buffer, midi);
            allocations = counter.count();
        }
        EXPECT_EQ(allocations, 0) << constants::typeNames[type];
    }
}
} // namespace
