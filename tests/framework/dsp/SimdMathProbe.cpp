/*
 * Builds the baseline and one-lane probes once each, as constexpr statics made by makeProbe for
 * Float and Float1.
 */
#include <utility>

#include "tests/framework/dsp/SimdMathProbe.inl"

namespace vnt::dsp::test
{
const SimdMathProbe& SimdMathProbe::baseline()
{
    static constexpr SimdMathProbe probe = makeProbe<Float>();
    return probe;
}

const SimdMathProbe& SimdMathProbe::oneLane()
{
    static constexpr SimdMathProbe probe = makeProbe<Float1>();
    return probe;
}
} // namespace vnt::dsp::test
