#include "framework/TestProcessor.h"

#include "framework/parameters/ModulatorMatrix.h"
#include "framework/parameters/Parameter.h"

#include <gtest/gtest.h>

namespace
{
struct FixedSource : vnt::ModulationSource
{
    FixedSource(float o, float a) : output(o), amount(a) {}
    float getOutput() const override { return output; }
    float getAmount() const override { return amount; }
    float output, amount;
};

TEST(ModulatorMatrix, TermOfOneConnection)
{
    vnt::ModulatorConnection c;
    EXPECT_FLOAT_EQ(vnt::ModulatorMatrix::applyModulationCurve(FixedSource(0.0f, 1.0f), c), 0.0f);
    c.bipolar = false;
    EXPECT_FLOAT_EQ(vnt::ModulatorMatrix::applyModulationCurve(FixedSource(0.0f, 1.0f), c), 0.125f);
    c.bipolar = true;
    c.curve = 2.0f;
    EXPECT_FLOAT_EQ(vnt::ModulatorMatrix::applyModulationCurve(FixedSource(1.0f, 1.0f), c), 0.25f);
}

TEST(ModulatorMatrix, ConnectionsFromAStateTakeDefaultsAndAddNothingWithoutSources)
{
    test::RecordingProcessor p;
    juce::ValueTree mods("Modulators");
    mods.getOrCreateChildWithName("f", nullptr).getOrCreateChildWithName("src", nullptr);
    p.modulators.deserialize(mods);

    const auto c = p.modulators.getConnection("f", "src");
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(c->depth, 0.25f);
    EXPECT_TRUE(c->bipolar);
    EXPECT_FLOAT_EQ(c->curve, 1.0f);

    vnt::Parameter<float> f(&p, "f");
    f.updateModulatedValue();
    EXPECT_EQ(f.modulation, 0.0f);
    EXPECT_TRUE(p.modulators.sources.empty()); // the lookup added no source entry
}

TEST(ModulatorMatrix, RegisteredSourceModulatesAndIsSerialised)
{
    test::RecordingProcessor p;
    juce::ValueTree mods("Modulators");
    auto target = mods.getOrCreateChildWithName("f", nullptr);
    target.getOrCreateChildWithName("a", nullptr).setProperty("Bipolar", false, nullptr);
    target.getOrCreateChildWithName("b", nullptr).setProperty("Depth", 0.5, nullptr);
    p.modulators.deserialize(mods);

    FixedSource a(0.0f, 1.0f);
    p.modulators.sources["a"] = &a;
    vnt::Parameter<float> f(&p, "f");
    f.updateModulatedValue();
    EXPECT_FLOAT_EQ(f.modulation, 0.125f); // "b" has no registered source
    EXPECT_FLOAT_EQ(f.modulatedValue, 0.625f);

    juce::ValueTree out("Modulators");
    p.modulators.serialize(out);
    ASSERT_EQ(out.getNumChildren(), 1);
    const auto written = out.getChild(0);
    EXPECT_EQ(written.getType().toString(), "f");
    ASSERT_EQ(written.getNumChildren(), 2);
    for (const auto& source : written)
    {
        EXPECT_TRUE(source.hasProperty("Depth"));
        EXPECT_TRUE(source.hasProperty("Bipolar"));
        EXPECT_TRUE(source.hasProperty("Curve"));
    }

    // The matrix's sources are listed in the saved state once there are any.
    const auto state = p.getState();
    EXPECT_EQ(state.getChildWithName("Modulators").getNumChildren(), 1);
    p.modulators.sources.clear();
}

TEST(ModulatorMatrix, EmptyOrMissingRecordRemovesEveryConnection)
{
    test::RecordingProcessor p;
    juce::ValueTree mods("Modulators");
    mods.getOrCreateChildWithName("f", nullptr).getOrCreateChildWithName("src", nullptr);
    p.modulators.deserialize(mods);
    ASSERT_EQ(p.modulators.getNumConnections(), 1u);

    auto state = p.getState();
    state.removeChild(state.getChildWithName("Modulators"), nullptr);
    p.setState(state);
    EXPECT_EQ(p.modulators.getNumConnections(), 0u);
}
} // namespace
