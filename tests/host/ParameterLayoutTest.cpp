/*
 * Checks the parameter list a host sees against a layout rebuilt from its rules: two transform
 * settings, then 578 parameters per stage for five stages, with the wrapper's bypass last. Names
 * and VST3 ids are compared in order and for uniqueness. An index formula is checked against the
 * names, and normalised defaults, steps and value texts are checked per kind. Float ranges are
 * checked for linearity. The fixture copies the session's parameter list once per test; tests that
 * need a text at an arbitrary point ask the instance's parameters directly.
 */
#include "tests/host/PluginHostTest.h"

#include <set>

namespace
{
// The order here sets each curve's offset within a stage: curve c starts 82 × c after the stage's
// first parameter.
const juce::StringArray curveNames{"Input", "Smooth", "Amount", "Threshold", "Attack", "Release", "Output"};
// Defaults of each curve's two end values, in curveNames order: Input and Output start at the
// middle, Amount at 1, the rest at 0.
const float curveEndDefaults[] = {0.5f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.5f};
// The texts of a stage's Type choice for indexes 0 to 5, which is why its plain range is 0 to 5.
const juce::StringArray typeNames{"Downwards", "Upwards", "Gate", "Delay", "Resonator", "Morph"};
// A node's five fields in parameter order; field f sits at offset f within the node.
const juce::StringArray nodeFields{"x", "y", "w", "q", "on"};

// 2 transform settings plus 5 stages of 578 gives 2 + 2890 = 2892.
constexpr int numPluginParameters = 2892;
// 7 curves of 82 gives 574, plus the 4 switches at offsets 574 to 577, giving 578.
constexpr int stageBlock = 578;
// 16 nodes of 5 fields gives 80, plus the two end values at offsets 80 and 81, giving 82.
constexpr int curveBlock = 82;

enum class Kind
{
    integer,
    continuous,
    toggle,
    choice
};

// Minimum, maximum and default are in plain units; the tests normalise them as (value - minimum) /
// (maximum - minimum).
struct Expected
{
    juce::String name;
    Kind kind;
    float minimum = 0.0f, maximum = 1.0f, defaultValue = 0.0f;
};

// The layout written out by its rules: the two transform settings, then per stage the seven
// curves (16 nodes of five fields, then the two end values) and the four switches.
std::vector<Expected> expectedLayout()
{
    std::vector<Expected> layout;
    // Fields are name, kind, minimum, maximum, default: the transform order runs 8 to 17 and
    // defaults to 12.
    layout.push_back({"pFftOrder", Kind::integer, 8, 17, 12});
    layout.push_back({"pHopOrder", Kind::integer, 0, 15, 3});
    for (int s = 0; s < 5; ++s)
    {
        const auto stage = "p" + juce::String(s);
        for (int c = 0; c < curveNames.size(); ++c)
        {
            const auto curve = stage + curveNames[c];
            for (int j = 0; j < 16; ++j)
            {
                const auto node = curve + juce::String(j);
                layout.push_back({node + "x", Kind::continuous, 0, 1, 0.5f});
                layout.push_back({node + "y", Kind::continuous, 0, 1, 0.5f});
                layout.push_back({node + "w", Kind::continuous, 0, 1, 0.5f});
                // q runs 1 to 10 and defaults to 2, so its normalised default is 1/9.
                layout.push_back({node + "q", Kind::continuous, 1, 10, 2});
                layout.push_back({node + "on", Kind::toggle, 0, 1, 0});
            }
            layout.push_back({curve + "l", Kind::continuous, 0, 1, curveEndDefaults[c]});
            layout.push_back({curve + "r", Kind::continuous, 0, 1, curveEndDefaults[c]});
        }
        layout.push_back({stage + "Type", Kind::choice, 0, 5, 0});
        layout.push_back({stage + "Invert", Kind::toggle, 0, 1, 0});
        layout.push_back({stage + "Sidechain", Kind::toggle, 0, 1, 0});
        layout.push_back({stage + "Bypass", Kind::toggle, 0, 1, 0});
    }
    return layout;
}

double textValue(const juce::String& text)
{
    return text.trim().getDoubleValue();
}

class ParameterLayoutTest : public PluginHostTest
{
protected:
    // When the base setup leaves no session, params stays empty.
    void SetUp() override
    {
        PluginHostTest::SetUp();
        if (session != nullptr)
            params = session->parameters();
    }

    std::vector<qhost::ParameterInfo> params;
};
} // namespace

TEST_F(ParameterLayoutTest, HostSeesThePluginParametersAndThenTheWrapperBypass)
{
    // The wrapper's own bypass comes after all the plug-in's parameters, giving 2893 in all.
    ASSERT_EQ(params.size(), static_cast<size_t>(numPluginParameters + 1));
    const auto& bypass = params.back();
    EXPECT_EQ(bypass.name, "Bypass");
    EXPECT_TRUE(bypass.bypass);
    for (int i = 0; i < numPluginParameters; ++i)
        EXPECT_FALSE(params[static_cast<size_t>(i)].bypass) << params[static_cast<size_t>(i)].name;
}

TEST_F(ParameterLayoutTest, NamesComeInLayoutOrderAndAreUnique)
{
    const auto expected = expectedLayout();
    ASSERT_EQ(expected.size(), static_cast<size_t>(numPluginParameters));
    ASSERT_GE(params.size(), expected.size());
    std::set<juce::String> names, ids;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(params[i].name, expected[i].name) << "index " << i;
        names.insert(params[i].name);
        // Ids are collected apart from names, since distinct names alone do not show that the VST3
        // ids differ.
        ids.insert(params[i].vstId);
    }
    EXPECT_EQ(names.size(), expected.size());
    EXPECT_EQ(ids.size(), expected.size()) << "VST3 parameter ids collide";
}

TEST_F(ParameterLayoutTest, IndexFormulaFindsEveryParameter)
{
    ASSERT_GE(params.size(), static_cast<size_t>(numPluginParameters));
    auto nameAt = [this](int index) { return params[static_cast<size_t>(index)].name; };
    for (int s = 0; s < 5; ++s)
    {
        const auto stage = "p" + juce::String(s);
        // Stage s starts after the two transform settings; for example, stage 2 starts at 2 + 1156
        // = 1158.
        const int base = 2 + stageBlock * s;
        for (int c = 0; c < curveNames.size(); ++c)
        {
            const auto curve = stage + curveNames[c];
            for (int j = 0; j < 16; ++j)
                for (int f = 0; f < nodeFields.size(); ++f)
                    EXPECT_EQ(nameAt(base + curveBlock * c + 5 * j + f), curve + juce::String(j) + nodeFields[f]);
            EXPECT_EQ(nameAt(base + curveBlock * c + 80), curve + "l");
            EXPECT_EQ(nameAt(base + curveBlock * c + 81), curve + "r");
        }
        EXPECT_EQ(nameAt(base + 574), stage + "Type");
        EXPECT_EQ(nameAt(base + 575), stage + "Invert");
        EXPECT_EQ(nameAt(base + 576), stage + "Sidechain");
        EXPECT_EQ(nameAt(base + 577), stage + "Bypass");
    }
    // Worked example: p2Threshold7q is 1158 + 82 × 3 (Threshold) + 5 × 7 (node 7) + 3 (q) = 1442;
    // p4Bypass is 2 + 578 × 4 + 577 = 2891.
    const std::pair<int, const char*> examples[] = {{0, "pFftOrder"}, {1, "pHopOrder"},        {2, "p0Input0x"},
                                                    {83, "p0Inputr"}, {1442, "p2Threshold7q"}, {2891, "p4Bypass"}};
    for (const auto& [index, name] : examples)
        EXPECT_EQ(nameAt(index), name);
}

// VST3 shows every value normalised; the plug-in's own range shows in the value texts. Those are
// JUCE's default texts: numbers for float and integer parameters, "Off"/"On", the choice names.
TEST_F(ParameterLayoutTest, RangesDefaultsAndStepsFollowTheKinds)
{
    const auto expected = expectedLayout();
    ASSERT_GE(params.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& e = expected[i];
        const auto& p = params[i];
        SCOPED_TRACE(e.name);
        EXPECT_TRUE(p.automatable);
        const float span = e.maximum - e.minimum;
        // Example: the transform order's default gives (12 - 8) / 9 ≈ 0.444, and q's default gives
        // (2 - 1) / 9 ≈ 0.111.
        EXPECT_NEAR(p.defaultValue, (e.defaultValue - e.minimum) / span, 1.0e-6);

        switch (e.kind)
        {
        case Kind::continuous:
            EXPECT_FALSE(p.discrete);
            EXPECT_NEAR(textValue(p.textAtMinimum), e.minimum, 1.0e-5);
            EXPECT_NEAR(textValue(p.textAtMaximum), e.maximum, 1.0e-5);
            EXPECT_NEAR(textValue(p.textAtDefault), e.defaultValue, 1.0e-5);
            break;
        case Kind::integer:
        {
            // JUCE does not mark its integer parameters discrete, so the wrapper publishes them
            // without a step count; the range still steps by one, which the texts show.
            EXPECT_FALSE(p.discrete);
            // An integer range of span n has n + 1 values; normalised k / n must read as minimum +
            // k, so the hop order gives texts 0 to 15 at k / 15.
            const int count = juce::roundToInt(span) + 1;
            auto* parameter = session->instance().getParameters()[static_cast<int>(i)];
            for (int k = 0; k < count; ++k)
                EXPECT_EQ(parameter->getText(static_cast<float>(k) / span, 64),
                          juce::String(juce::roundToInt(e.minimum) + k));
            EXPECT_EQ(p.textAtDefault, juce::String(juce::roundToInt(e.defaultValue)));
            break;
        }
        case Kind::toggle:
            EXPECT_TRUE(p.discrete);
            EXPECT_EQ(p.numSteps, 2);
            EXPECT_EQ(p.textAtMinimum, "Off");
            EXPECT_EQ(p.textAtMaximum, "On");
            EXPECT_EQ(p.textAtDefault, "Off");
            break;
        case Kind::choice:
        {
            EXPECT_TRUE(p.discrete);
            // With six names the span is 5, so normalised k / 5 for k from 0 to 5 must show the
            // k-th name.
            EXPECT_EQ(p.numSteps, typeNames.size());
            auto* parameter = session->instance().getParameters()[static_cast<int>(i)];
            for (int k = 0; k < typeNames.size(); ++k)
                EXPECT_EQ(parameter->getText(static_cast<float>(k) / span, 64), typeNames[k]);
            EXPECT_EQ(p.textAtDefault, "Downwards");
            break;
        }
        }
    }
}

// Float ranges are linear: the middle of the normalised range is the middle of the plain range.
TEST_F(ParameterLayoutTest, ContinuousRangesAreLinear)
{
    auto& parameters = session->instance().getParameters();
    for (const auto* name : {"p0Input0x", "p0Input0q", "p2Threshold7q", "p4Outputr"})
    {
        // The index from the session is used directly into the instance's parameter array.
        const int index = session->findParameter(name);
        ASSERT_GE(index, 0) << name;
        const double low = textValue(parameters[index]->getText(0.0f, 64));
        const double high = textValue(parameters[index]->getText(1.0f, 64));
        // Example: q reads 1 at 0 and 10 at 1, so at 0.25 it must read 1 + 0.25 × 9 = 3.25.
        EXPECT_NEAR(textValue(parameters[index]->getText(0.25f, 64)), low + 0.25 * (high - low), 1.0e-5) << name;
    }
}
