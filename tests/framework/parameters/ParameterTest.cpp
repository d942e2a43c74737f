/*
 * Checks the typed parameter wrapper against a recording processor: each write with a gesture
 * reaches the host as one begin, value and end, values are clamped to the range and NaN becomes
 * the range start, and the typed and modulated values follow a write only at the next
 * updateModulatedValue. HostEar counts what the host hears through the processor's listener, and
 * CountingListener counts value-tree listener calls. The last test checks that a parameter group
 * resets its own parameters and those of its subgroups to defaults and drops their modulation
 * connections.
 */
#include "framework/TestProcessor.h"

#include "framework/parameters/Parameter.h"
#include "framework/parameters/ParameterGroup.h"

#include <gtest/gtest.h>

namespace
{
// Named values for the enum parameter "t", whose index, per the tests below, runs up to 5, so only
// the first three indices have names.
enum class Kind
{
    first,
    second,
    third
};

/** Counts what the host hears of one parameter. */
struct HostEar : juce::AudioProcessorListener
{
    // Counts each value the host is told and keeps the last one, which is a normalised value.
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float v) override
    {
        ++values;
        last = v;
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { ++ends; }
    int values = 0, begins = 0, ends = 0;
    // -1 lies outside every normalised value, so a test can tell that nothing was sent.
    float last = -1.0f;
};

// Counts parameterChanged calls, so a listener registered twice would show two calls for one
// change.
struct CountingListener : juce::AudioProcessorValueTreeState::Listener
{
    void parameterChanged(const juce::String&, float) override { ++calls; }
    int calls = 0;
};

TEST(Parameter, GestureWrapsEveryWriteEvenAnUnchangedValue)
{
    test::RecordingProcessor p;
    vnt::Parameter<float> f(&p, "f");
    HostEar ear;
    p.addListener(&ear);
    f.setValueWithGesture(0.5f); // already the value
    EXPECT_EQ(ear.begins, 1);
    EXPECT_EQ(ear.values, 1);
    EXPECT_EQ(ear.ends, 1);
    p.removeListener(&ear);
}

// One clamping case: the plain value written, the value stored after clamping and the normalised
// value the host hears. By these cases "q" spans 1 to 10: 5.5 sends (5.5 - 1) / 9 = 0.5, and 12
// clamps to 10 and sends 1.
struct ClampCase
{
    const char* id;
    float written;
    float stored;
    float sentNormalised;
};

class ParameterClamp : public ::testing::TestWithParam<ClampCase>
{
};

TEST_P(ParameterClamp, ValuesAreLimitedToTheRange)
{
    const auto& c = GetParam();
    test::RecordingProcessor p;
    vnt::Parameter<float> param(&p, c.id);
    HostEar ear;
    p.addListener(&ear);
    param.setValueWithGesture(c.written);
    // The clamped value must show both in the wrapper's field and in the raw value of the
    // value-tree state.
    EXPECT_FLOAT_EQ(param.value, c.stored);
    EXPECT_FLOAT_EQ(ear.last, c.sentNormalised);
    EXPECT_FLOAT_EQ(p.parameterState.getRawParameterValue(c.id)->load(), c.stored);
    p.removeListener(&ear);
}

INSTANTIATE_TEST_SUITE_P(Ranges, ParameterClamp,
                         ::testing::Values(ClampCase{"f", -3.0f, 0.0f, 0.0f}, ClampCase{"q", 12.0f, 10.0f, 1.0f},
                                           ClampCase{"q", 5.5f, 5.5f, 0.5f}, ClampCase{"f", 0.25f, 0.25f, 0.25f}));

TEST(Parameter, NaNTakesTheRangeStartInOneGesture)
{
    test::RecordingProcessor p;
    vnt::Parameter<float> q(&p, "q");
    HostEar ear;
    p.addListener(&ear);
    // NaN is not passed through: q takes its range start 1 and the host hears normalised 0, all
    // inside a single gesture.
    q.setValueWithGesture(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(ear.begins, 1);
    EXPECT_EQ(ear.values, 1);
    EXPECT_EQ(ear.ends, 1);
    EXPECT_FLOAT_EQ(ear.last, 0.0f);
    EXPECT_FLOAT_EQ(q.value, 1.0f);
    EXPECT_FLOAT_EQ(p.parameterState.getRawParameterValue("q")->load(), 1.0f);
    p.removeListener(&ear);
}

TEST(Parameter, TypedValuesFollowOnlyAtTheNextUpdate)
{
    test::RecordingProcessor p;
    vnt::Parameter<int> order(&p, "i");
    EXPECT_EQ(order.typedValue, 12);
    // The int parameter "i" defaults to 12, and typedValue keeps 12 until updateModulatedValue
    // reads this write.
    order.setValueWithGesture(11.0f);
    EXPECT_EQ(order.typedValue, 12);
    order.updateModulatedValue();
    EXPECT_EQ(order.typedValue, 11);
    EXPECT_EQ(order.typedModulatedValue, 11);
}

TEST(Parameter, AnUnsnappedWriteIsReplacedByTheStoredValueAtTheNextUpdate)
{
    test::RecordingProcessor p;
    vnt::Parameter<int> order(&p, "i");
    order.setValueWithGesture(12.4f); // stored as 12, which it already was
    EXPECT_FLOAT_EQ(order.value, 12.4f);
    // Until the update the raw write 12.4 stays in value; the update replaces it with the stored,
    // snapped 12.
    order.updateModulatedValue();
    EXPECT_FLOAT_EQ(order.value, 12.0f);
    EXPECT_EQ(order.typedValue, 12);
}

TEST(Parameter, NormalisedWritesAndTypedConversions)
{
    test::RecordingProcessor p;
    vnt::Parameter<bool> b(&p, "b");
    vnt::Parameter<Kind> t(&p, "t");
    b.setNormalisedValue(0.6f); // snaps to on
    t.setNormalisedValue(0.4f); // index 2 of 0..5
    b.updateModulatedValue();
    t.updateModulatedValue();
    // The modulated value of a bool is snapped as well: 0.6 gives exactly 1.
    EXPECT_EQ(b.modulatedValue, 1.0f);
    EXPECT_TRUE(b.typedModulatedValue);
    EXPECT_EQ(t.typedValue.load(), Kind::third);

    t.setNormalisedValue(7.0f); // limited to 1
    t.updateModulatedValue();
    EXPECT_EQ(static_cast<int>(t.typedValue.load()), 5);

    // NaN converts to true for bool and to 0 for int, and an int conversion truncates toward zero:
    // -2.7 gives -2.
    EXPECT_TRUE(vnt::convertParameterValue<bool>(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ(vnt::convertParameterValue<int>(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(vnt::convertParameterValue<int>(-2.7f), -2);
}

TEST(Parameter, WithoutModulationTheModulatedValueIsTheSnappedValue)
{
    test::RecordingProcessor p;
    vnt::Parameter<float> q(&p, "q");
    q.setValueWithGesture(4.0f);
    q.updateModulatedValue();
    // With no connection the modulated normalised value equals the plain one, so the modulated
    // value is the written 4.
    EXPECT_EQ(q.modulation, 0.0f);
    EXPECT_FLOAT_EQ(q.modulatedNormalisedValue, q.normalisedValue);
    EXPECT_FLOAT_EQ(q.modulatedValue, 4.0f);
}

TEST(Parameter, NonFiniteRawValuesNeverReachTheEngine)
{
    test::RecordingProcessor p;
    vnt::Parameter<float> f(&p, "f");
    // Writes NaN straight into the raw value, past the clamping of setValueWithGesture, to show
    // that the update still keeps the typed modulated value finite.
    p.parameterState.getRawParameterValue("f")->store(std::numeric_limits<float>::quiet_NaN());
    f.updateModulatedValue();
    EXPECT_TRUE(std::isfinite(f.typedModulatedValue.load()));
}

TEST(Parameter, ListenerRegisteredTwiceHearsEachChangeOnce)
{
    test::RecordingProcessor p;
    vnt::Parameter<float> f(&p, "f");
    CountingListener l;
    f.addListener(&l);
    // The second registration must not add the listener again: the write below is heard once.
    f.addListener(&l);
    f.setValueWithGesture(0.75f);
    EXPECT_EQ(l.calls, 1);
    f.removeListener(&l);
}

TEST(ParameterGroup, ResetRestoresDefaultsDropsModulationAndRecursesIntoSubgroups)
{
    test::RecordingProcessor p;
    vnt::Parameter<bool> b(&p, "b");
    vnt::Parameter<Kind> t(&p, "t");
    vnt::Parameter<float> q(&p, "q");
    vnt::ParameterGroup group("g"), sub("s");
    // The group holds b and t directly and q only through subgroup s, so the reset must recurse to
    // reach q.
    group.parameters = {&b, &t};
    sub.parameters = {&q};
    group.subgroups = {&sub};

    b.setValueWithGesture(1.0f);
    t.setValueWithGesture(4.0f);
    q.setValueWithGesture(9.0f);
    // A load keeps only connections of a registered source.
    struct : vnt::ModulationSource
    {
        float getOutput() const override { return 0.0f; }
        float getAmount() const override { return 1.0f; }
    } lfo;
    p.modulators.sources["lfo"] = &lfo;
    juce::ValueTree mods("Modulators");
    mods.getOrCreateChildWithName("b", nullptr).getOrCreateChildWithName("lfo", nullptr);
    mods.getOrCreateChildWithName("q", nullptr).getOrCreateChildWithName("lfo", nullptr);
    p.modulators.deserialize(mods);
    ASSERT_EQ(p.modulators.getNumConnections(), 2u);

    // The reset shows in the typed values only after updateAll: off for b, Kind::first for t and 2
    // for q, and both connections are gone.
    group.resetToDefaults();
    group.updateAll();
    EXPECT_FALSE(b.typedValue);
    EXPECT_EQ(t.typedValue.load(), Kind::first);
    EXPECT_FLOAT_EQ(q.typedValue, 2.0f);
    EXPECT_EQ(p.modulators.getNumConnections(), 0u);
    // The source is a local object, so it is taken out of the matrix before it goes out of scope.
    p.modulators.sources.clear();
}
} // namespace
