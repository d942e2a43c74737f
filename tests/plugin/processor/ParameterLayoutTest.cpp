/*
 * Checks the parameter list a host sees, on one processor made for the whole suite: its count,
 * order, IDs, names, ranges and defaults. The two order parameters come first, then each stage's
 * curves and switches, and each index is checked against the rule in nodeIndex. Named examples pin
 * single indices, and the last test covers the identifier helpers and name lists in constants.
 */
#include "framework/AudioProcessor.h"
#include "plugin/processor/Constants.h"
#include "plugin/processor/QuorlinthAudioProcessor.h"
#include "plugin/processor/SpectralDynamicsProcessor.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
/** The layout rule: host index of every curve field and switch. */
int nodeIndex(int slot, int curve, int node, int field) { return 2 + 578 * slot + 82 * curve + 5 * node + field; }

struct LayoutFixture : ::testing::Test
{
    static void SetUpTestSuite() { processor = std::make_unique<QuorlinthAudioProcessor>(); }
    static void TearDownTestSuite() { processor.reset(); }
    static juce::RangedAudioParameter& at(int index)
    {
        // Relies on every parameter being ranged, which the first test checks one by one.
        return *dynamic_cast<juce::RangedAudioParameter*>(processor->getParameters()[index]);
    }
    static std::unique_ptr<QuorlinthAudioProcessor> processor;
};
std::unique_ptr<QuorlinthAudioProcessor> LayoutFixture::processor;

TEST_F(LayoutFixture, EveryParameterSitsAtItsIndexWithItsRangeAndDefault)
{
    const auto& params = processor->getParameters();
    // Two order parameters plus five stages of 578 make 2 + 5 × 578 = 2892. Each stage holds seven
    // curves of 82 (16 nodes of five fields, then l and r) and four switches: 7 × 82 + 4 = 578.
    ASSERT_EQ(params.size(), 2892);

    std::set<juce::String> ids;
    for (auto* p : params)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p);
        ASSERT_NE(ranged, nullptr);
        EXPECT_TRUE(ids.insert(ranged->paramID).second) << ranged->paramID;
        EXPECT_EQ(ranged->getName(100), ranged->paramID);
        EXPECT_EQ(ranged->getVersionHint(), 1);
        // Only the two order parameters may be meta parameters.
        EXPECT_EQ(ranged->isMetaParameter(), ranged->paramID == "pFftOrder" || ranged->paramID == "pHopOrder");
    }

    const char* fields[] = {"x", "y", "w", "q", "on"};
    for (int s = 0; s < 5; ++s)
    {
        const auto stage = "p" + juce::String(s);
        for (int c = 0; c < 7; ++c)
        {
            const auto curve = stage + constants::curveNames[c];
            for (int j = 0; j < 16; ++j)
                for (int f = 0; f < 5; ++f)
                {
                    auto& p = at(nodeIndex(s, c, j, f));
                    ASSERT_EQ(p.paramID, curve + juce::String(j) + fields[f]);
                    const auto& range = p.getNormalisableRange();
                    // The on field is a bool defaulting to off. x, y and w run linearly over 0..1
                    // from 0.5 with no step, and q runs 1..10 from 2.
                    if (f == 4)
                    {
                        EXPECT_NE(dynamic_cast<juce::AudioParameterBool*>(&p), nullptr);
                        EXPECT_EQ(p.getDefaultValue(), 0.0f);
                    }
                    else
                    {
                        EXPECT_EQ(range.start, f == 3 ? 1.0f : 0.0f);
                        EXPECT_EQ(range.end, f == 3 ? 10.0f : 1.0f);
                        EXPECT_EQ(range.interval, 0.0f);
                        EXPECT_EQ(range.skew, 1.0f);
                        EXPECT_FLOAT_EQ(range.convertFrom0to1(p.getDefaultValue()), f == 3 ? 2.0f : 0.5f);
                    }
                }
            for (int e = 0; e < 2; ++e)
            {
                // A curve's ends follow its 80 node fields, at offsets 80 and 81.
                auto& p = at(2 + 578 * s + 82 * c + 80 + e);
                ASSERT_EQ(p.paramID, curve + (e == 0 ? "l" : "r"));
                EXPECT_FLOAT_EQ(p.getDefaultValue(), SpectralDynamicsProcessor::curveEndDefaults[c]);
            }
        }
        const char* switches[] = {"Type", "Invert", "Sidechain", "Bypass"};
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(at(2 + 578 * s + 574 + k).paramID, stage + switches[k]);
        auto* type = dynamic_cast<juce::AudioParameterChoice*>(&at(2 + 578 * s + 574));
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->choices, constants::typeNames);
        EXPECT_EQ(type->getIndex(), 0);
    }
}

TEST_F(LayoutFixture, NamedExamples)
{
    EXPECT_EQ(at(0).paramID, "pFftOrder");
    EXPECT_EQ(at(1).paramID, "pHopOrder");
    EXPECT_EQ(at(2).paramID, "p0Input0x");
    // 83 = 2 + 81: stage 0, curve 0, offset 81, the r end.
    EXPECT_EQ(at(83).paramID, "p0Inputr");
    EXPECT_EQ(at(576).paramID, "p0Type");
    // 1442 − 2 = 1440 = 2 × 578 + 3 × 82 + 7 × 5 + 3: stage 2, curve 3, node 7, field 3.
    EXPECT_EQ(at(1442).paramID, "p2Threshold7q");
    // 2 + 4 × 578 + 577 = 2891, the last index.
    EXPECT_EQ(at(2891).paramID, "p4Bypass");

    auto& fft = at(0);
    EXPECT_EQ(fft.getNormalisableRange().start, 8.0f);
    EXPECT_EQ(fft.getNormalisableRange().end, 17.0f);
    EXPECT_FLOAT_EQ(fft.convertFrom0to1(fft.getDefaultValue()), 12.0f);
    auto& hop = at(1);
    EXPECT_EQ(hop.getNormalisableRange().end, 15.0f);
    EXPECT_FLOAT_EQ(hop.convertFrom0to1(hop.getDefaultValue()), 3.0f);

    auto* amountL = processor->parameterState.getParameter("p0Amountl");
    EXPECT_FLOAT_EQ(amountL->getDefaultValue(), 1.0f);
    EXPECT_FLOAT_EQ(processor->parameterState.getParameter("p4Outputr")->getDefaultValue(), 0.5f);
    EXPECT_FLOAT_EQ(processor->parameterState.getParameter("p3Smoothl")->getDefaultValue(), 0.0f);
}

TEST(Constants, IdentifiersAndNameLists)
{
    EXPECT_EQ(makeColourId(2), constants::colourIds[2]);
    EXPECT_EQ(makeColourId(2).toString(), "colour_2");
    EXPECT_EQ(constants::typeNames[5], "Morph");
    EXPECT_EQ(constants::curveNames[3], "Threshold");
}
} // namespace
