/*
 * Tests a ParameterCurve over the "p4Amount" parameters of one processor shared by the whole
 * suite. Its ends and node fields are set through gestures, refresh takes up the resulting change
 * flags, and valueAt and evaluate read the curve back. The cases check reference values, edge
 * cases, the log-frequency mapping and 0..1 limit of evaluate, evaluation into the caller's
 * storage without allocating, the order in which flags clear, and what happens when a curve is
 * destroyed and rebuilt.
 */
#include "StageTestSupport.h"

#include "plugin/processor/ParameterCurve.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace
{
using namespace stagetest;

class ParameterCurveTest : public ::testing::Test
{
protected:
    // The holder is made once for the suite and released into a raw pointer that TearDownTestSuite
    // deletes, so parameter values set by one test are still there in the next.
    static void SetUpTestSuite() { holder = makeHolder().release(); }
    static void TearDownTestSuite()
    {
        delete holder;
        holder = nullptr;
    }

    void SetUp() override
    {
        curve = std::make_unique<ParameterCurve>(holder, "p4Amount");
        // A fresh curve per test, flattened to 0 and drained of flags, so each test starts from a
        // flat curve with nothing pending, whatever earlier tests left on the shared holder.
        curve->setFlat(0.0f);
        clearFlags();
    }
    void TearDown() override { curve.reset(); }

    /** Refreshes until no flag is left. */
    void clearFlags()
    {
        // Each refresh clears at most one flag and returns true while it found one, as
        // EachRefreshClearsOneFlagInOrder shows. The 20 passes only cap the loop.
        for (int i = 0; i < 20 && curve->refresh(); ++i)
        {
        }
    }

    void setEnds(float l, float r)
    {
        curve->intercept.l.setValueWithGesture(l);
        curve->intercept.r.setValueWithGesture(r);
    }

    // Values are plain, not normalised: a q of 2.0 lies outside 0..1. Each gesture raises the
    // node's changed flag, which the caller's refresh then takes up.
    void setNode(int index, float x, float y, float w, float q, bool on = true)
    {
        auto& node = curve->nodes[static_cast<size_t>(index)];
        node.x.setValueWithGesture(x);
        node.y.setValueWithGesture(y);
        node.w.setValueWithGesture(w);
        node.q.setValueWithGesture(q);
        node.on.setValueWithGesture(on ? 1.0f : 0.0f);
    }

    static test::StateHolderProcessor* holder;
    std::unique_ptr<ParameterCurve> curve;
};

test::StateHolderProcessor* ParameterCurveTest::holder = nullptr;

TEST_F(ParameterCurveTest, BumpReferenceValues)
{
    setEnds(0.0f, 0.0f);
    setNode(0, 0.5f, 1.0f, 0.5f, 2.0f);
    curve->refresh();

    const float positions[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    // The values mirror about 0.5 because the node sits at the centre over a flat line at 0.
    const float expected[] = {0.5f, 0.8789143f, 0.9646746f, 0.8789143f, 0.5f};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(curve->valueAt(positions[i]), expected[i], 1e-6) << "at " << positions[i];
}

// Worked cases from the table: GentleCentre gives 0.2 + 0.7900128 × 0.7 ≈ 0.753. ZeroWidth and
// NodeOff both give the bare line, 0.1 + 0.6 × 0.5 = 0.4. LineBelowRange asks for t = −0.5, where
// the line gives 0.1 − 0.3 = −0.2, so valueAt clamps neither t nor its result. Test names come
// from name, so each must be a unique identifier.
struct EdgeCase
{
    const char* name;
    float l, r;
    float x, y, w, q;
    bool on;
    float t;
    double expected; // value at t, before the limit to 0..1
};

class CurveEdgeCases : public ParameterCurveTest, public ::testing::WithParamInterface<EdgeCase>
{
};

TEST_P(CurveEdgeCases, ValueAtPosition)
{
    const auto& c = GetParam();
    setEnds(c.l, c.r);
    setNode(7, c.x, c.y, c.w, c.q, c.on);
    curve->refresh();
    EXPECT_NEAR(curve->valueAt(c.t), c.expected, 1e-6);
}

// L is the line's value at t; every bump pulls towards y by a share of (y - L).
INSTANTIATE_TEST_SUITE_P(
    Table, CurveEdgeCases,
    ::testing::Values(EdgeCase{"GentleCentre", 0.2f, 0.2f, 0.5f, 0.9f, 0.5f, 1.0f, true, 0.5f, 0.2 + 0.7900128 * 0.7},
                      EdgeCase{"SteepCentre", 0.2f, 0.2f, 0.5f, 0.9f, 0.5f, 10.0f, true, 0.5f, 0.2 + 1.0000098 * 0.7},
                      // Both arguments limited to +5: the node still adds 0.5 (1 - T(5)^2) (y - L).
                      EdgeCase{"FarFromNode", 0.3f, 0.3f, 0.1f, 0.8f, 0.05f, 10.0f, true, 0.9f, 0.3 - 9.8e-6 * 0.5},
                      EdgeCase{"ZeroWidth", 0.1f, 0.7f, 0.5f, 1.0f, 0.0f, 2.0f, true, 0.5f, 0.4},
                      EdgeCase{"NodeOff", 0.1f, 0.7f, 0.5f, 1.0f, 0.5f, 2.0f, false, 0.5f, 0.4},
                      EdgeCase{"LineBelowRange", 0.1f, 0.7f, 0.5f, 1.0f, 0.0f, 2.0f, false, -0.5f, -0.2}),
    [](const ::testing::TestParamInfo<EdgeCase>& param) { return std::string(param.param.name); });

TEST_F(ParameterCurveTest, EvaluateFollowsTheLogAxisAndLimits)
{
    // 48 kHz, 2048 points: the axis runs from the bin spacing to Nyquist.
    const float low = 48000.0f / 2048.0f, high = 24000.0f;
    // low = 48000 / 2048 = 23.4375 Hz. a and b are the positions of 20 Hz and 20 kHz on that axis,
    // the points the ends l and r are tied to.
    const auto range = logRange(low, high);
    const float a = logPosition(low, high, 20.0f), b = logPosition(low, high, 20000.0f);

    setEnds(0.2f, 0.8f);
    curve->refresh();
    std::vector<float> values(1025, -1.0f), positions(1025);
    curve->evaluate(values.data(), positions.data(), 1025, range, a, b);
    for (int i = 0; i < 1025; ++i)
    {
        // Entry i lies at low + (i / 1025)(high − low) on a linear frequency scale, and log10(f /
        // 20) / 3 maps 20 Hz to 0 and 20 kHz to 1. Entry 0, at 23.4375 Hz, gives t ≈ 0.0230 and a
        // value of about 0.2138; near 24 kHz, t ≈ 1.026 and the value is about 0.816, so the line
        // carries on past the 20 kHz point.
        const double f = low + (static_cast<double>(i) / 1025.0) * (high - low);
        const double t = std::log10(f / 20.0) / 3.0;
        EXPECT_NEAR(values[static_cast<size_t>(i)], juce::jlimit(0.0, 1.0, 0.2 + 0.6 * t), 2e-6) << "entry " << i;
    }

    // Two full bumps at one place both pull against the line: the sum passes 1 and is limited.
    setEnds(0.0f, 0.0f);
    setNode(2, 0.5f, 1.0f, 0.2f, 5.0f);
    setNode(3, 0.5f, 1.0f, 0.2f, 5.0f);
    curve->refresh();
    // valueAt returns the unlimited sum, while evaluate limits each entry to 0..1.
    EXPECT_GT(curve->valueAt(0.5f), 1.0f);
    curve->evaluate(values.data(), positions.data(), 1025, range, a, b);
    EXPECT_EQ(*std::max_element(values.begin(), values.end()), 1.0f);
    EXPECT_GE(*std::min_element(values.begin(), values.end()), 0.0f);

    values.assign(4, 0.5f);
    // A count of 0 writes nothing, so the four 0.5 entries stay as they were.
    curve->evaluate(values.data(), positions.data(), 0, range, a, b);
    EXPECT_EQ(values, std::vector<float>(4, 0.5f));
}

TEST_F(ParameterCurveTest, EvaluateOverARangeUsesTheCallersStorage)
{
    // The editor evaluates curves on its timer and may do so on the audio thread: no allocation.
    const float low = 44100.0f / 4096.0f, high = 22050.0f;
    const auto range = logRange(low, high);
    const float a = logPosition(low, high, 20.0f), b = logPosition(low, high, 20000.0f);
    setEnds(0.1f, 0.9f);
    setNode(4, 0.3f, 0.8f, 0.1f, 3.0f);
    setNode(12, 0.7f, 0.0f, 0.2f, 6.0f);
    curve->refresh();

    constexpr int count = 2049;
    // Positions start at −1 so the comparison below shows that evaluate wrote every one.
    std::vector<float> values(count), positions(count, -1.0f);
    long allocations = 0;
    {
        const test::AllocationCounter counter;
        curve->evaluate(values.data(), positions.data(), count, range, a, b);
        allocations = counter.count();
    }
    if (test::AllocationCounter::isAvailable())
    {
        EXPECT_EQ(allocations, 0);
    }

    // The storage receives the positions, and the values are those of the precomputed-position form.
    std::vector<float> expectedPositions(count), expectedValues(count);
    // Equality is exact, so the range form must produce bit for bit the same floats as
    // computePositions followed by the three-argument evaluate.
    ParameterCurve::computePositions(expectedPositions.data(), count, range, a, b);
    curve->evaluate(expectedValues.data(), expectedPositions.data(), count);
    EXPECT_EQ(positions, expectedPositions);
    EXPECT_EQ(values, expectedValues);
}

TEST_F(ParameterCurveTest, EachRefreshClearsOneFlagInOrder)
{
    EXPECT_FALSE(curve->refresh());

    // Node 9 changes before node 3, yet refresh clears node 3 first: flags clear by ascending node
    // index, not by the order of the changes.
    curve->nodes[9].y.setValueWithGesture(0.125f);
    curve->nodes[3].x.setValueWithGesture(0.375f);
    EXPECT_TRUE(curve->nodes[3].changed.load());
    EXPECT_TRUE(curve->nodes[9].changed.load());

    EXPECT_TRUE(curve->refresh());
    EXPECT_FALSE(curve->nodes[3].changed.load());
    EXPECT_TRUE(curve->nodes[9].changed.load());
    EXPECT_TRUE(curve->refresh());
    EXPECT_FALSE(curve->nodes[9].changed.load());
    EXPECT_FALSE(curve->refresh());

    // The intercept comes after every node.
    curve->intercept.r.setValueWithGesture(0.625f);
    curve->nodes[15].q.setValueWithGesture(3.0f);
    EXPECT_TRUE(curve->refresh());
    EXPECT_TRUE(curve->intercept.changed.load());
    EXPECT_TRUE(curve->refresh());
    EXPECT_FALSE(curve->refresh());
}

TEST_F(ParameterCurveTest, RefreshReadsFreshValuesOfEveryParameter)
{
    setEnds(0.25f, 0.25f);
    setNode(5, 0.5f, 0.75f, 0.25f, 4.0f);
    // This single refresh clears only node 5's flag, since nodes come before the intercept. The
    // intercept's value is already current all the same, so refresh reads every parameter
    // whichever flag it clears.
    EXPECT_TRUE(curve->refresh());
    EXPECT_EQ(curve->intercept.l.typedModulatedValue.load(), 0.25f);
    EXPECT_TRUE(curve->nodes[5].on.typedModulatedValue.load());
    EXPECT_EQ(curve->nodes[5].q.typedModulatedValue.load(), 4.0f);
}

TEST_F(ParameterCurveTest, SetFlat)
{
    setNode(0, 0.2f, 1.0f, 0.3f, 2.0f);
    setNode(11, 0.8f, 0.0f, 0.3f, 2.0f);
    clearFlags();

    // setFlat writes both ends and flags every node and the intercept. After one refresh every
    // node reads as off, so evaluate gives 0.25 everywhere.
    curve->setFlat(0.25f);
    EXPECT_EQ(curve->intercept.l.value.load(), 0.25f);
    EXPECT_EQ(curve->intercept.r.value.load(), 0.25f);
    for (auto& node : curve->nodes)
        EXPECT_TRUE(node.changed.load());
    EXPECT_TRUE(curve->intercept.changed.load());

    EXPECT_TRUE(curve->refresh());
    for (auto& node : curve->nodes)
        EXPECT_FALSE(node.on.typedModulatedValue.load());
    std::vector<float> values(64), positions(64);
    curve->evaluate(values.data(), positions.data(), 64, logRange(20.0f, 20000.0f), 0.0f, 1.0f);
    for (float v : values)
        EXPECT_EQ(v, 0.25f);
}

TEST_F(ParameterCurveTest, ListenersGoWithTheNodes)
{
    curve.reset();
    // A change after the curve is gone reaches no listener (and so no freed node).
    holder->parameterState.getParameter("p4Amount4x")->setValueNotifyingHost(0.9f);
    curve = std::make_unique<ParameterCurve>(holder, "p4Amount");
    // The parameter changed while no curve existed, yet the new curve starts with node 4
    // unflagged. Only a change made after construction raises the flag.
    EXPECT_FALSE(curve->nodes[4].changed.load());
    curve->nodes[4].x.setValueWithGesture(0.1f);
    EXPECT_TRUE(curve->nodes[4].changed.load());
}
} // namespace
