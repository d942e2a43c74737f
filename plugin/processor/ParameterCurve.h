#pragma once

#include "plugin/processor/InterceptNode.h"
#include "plugin/processor/ParameterNode.h"

#include <array>
#include <utility>

/** A value in 0..1 over the audible band: the line between the end values plus up to 16 bumps.
    Position 0 is 20 Hz and position 1 is 20 kHz on a base-10 logarithmic axis. */
struct ParameterCurve
{
    static constexpr int numNodes = 16;

    ParameterCurve(vnt::AudioProcessorStateHolder* holder, const juce::String& curveId);

    /** Both end values to v and every node off, with host gestures; the curve is evaluated again. */
    void setFlat(float v);

    /** Writes the curve at every entry of `values`, entry i lying at the linear frequency
        start + i / count x (end - start) of `range`; `lowPosition` and `highPosition` are the
        proportions of the range at which the curve's positions 0 and 1 lie. Every entry ends
        limited to 0..1. `positions` is the caller's storage for `count` floats and receives the
        entries' positions, so that a caller on a timer or the audio thread allocates nothing. */
    void evaluate(float* values, float* positions, int count, const juce::NormalisableRange<float>& range,
                  float lowPosition, float highPosition) const;
    /** The same over positions worked out beforehand with `computePositions`: the audio thread's
        form, since the positions of the bins change only with the transform. */
    void evaluate(float* values, const float* positions, int count) const;

    /** The curve's value at position t, before the final limit to 0..1. */
    float valueAt(float t) const;

    /** Refreshes the 82 parameters and clears at most one change flag: the first set node flag
        in index order, or else the intercept's. Returns whether a flag was set, that is, whether
        the curve must be evaluated again. */
    bool refresh();

    /** Sets the change flag of every node and of the intercept. */
    void markAllChanged() noexcept;

    /** The position of every entry, as `evaluate` places them. */
    static void computePositions(float* positions, int count, const juce::NormalisableRange<float>& range,
                                 float lowPosition, float highPosition);

    /** Position on the curve's axis of entry i of `count` spread linearly over `range`. */
    static float positionOfEntry(int i, int count, const juce::NormalisableRange<float>& range, float lowPosition,
                                 float highPosition)
    {
        const float f = range.start + (static_cast<float>(i) / static_cast<float>(count)) * (range.end - range.start);
        return (range.convertTo0to1(f) - lowPosition) / (highPosition - lowPosition);
    }

    /** Appends the 16 nodes' parameters, then the end values. */
    static void addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& curveId,
                              float endDefault);

    vnt::AudioProcessorStateHolder* const holder;
    const juce::String id;
    InterceptNode intercept;
    std::array<ParameterNode, numNodes> nodes;

private:
    template <size_t... I>
    static std::array<ParameterNode, numNodes> makeNodes(vnt::AudioProcessorStateHolder* holder,
                                                         const juce::String& curveId, std::index_sequence<I...>)
    {
        return {ParameterNode(holder, curveId + juce::String(static_cast<int>(I)), static_cast<int>(I))...};
    }

    JUCE_DECLARE_NON_COPYABLE(ParameterCurve)
};
