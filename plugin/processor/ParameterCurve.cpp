/*
 * Evaluates a curve as the straight line between its two end values plus the bumps of its 16
 * nodes, limited to 0..1. It works either at frequencies spread over a range or at positions
 * computed beforehand. Parameter listeners set change flags from any thread. The audio thread
 * calls refresh to update the modulated values and to learn whether to evaluate again. Evaluation
 * reads only those refreshed values. addParameters creates the layout ids that the constructor's
 * node and intercept objects bind to.
 */
#include "plugin/processor/ParameterCurve.h"

// The nodes are built from an index sequence because each needs its own id and index at
// construction, and nodes cannot be copied. Node i's ids are the curve id followed by i, matching
// addParameters.
ParameterCurve::ParameterCurve(vnt::AudioProcessorStateHolder* holderToUse, const juce::String& curveId)
    : holder(holderToUse), id(curveId), intercept(holderToUse, curveId),
      nodes(makeNodes(holderToUse, curveId, std::make_index_sequence<numNodes>{}))
{
}

void ParameterCurve::setFlat(float v)
{
    intercept.l.setValueWithGesture(v);
    intercept.r.setValueWithGesture(v);
    for (auto& node : nodes)
        node.on.setValueWithGesture(0.0f);
    // Every flag is set so that the following refreshes report the new shape, whichever parameters
    // actually moved.
    markAllChanged();
}

void ParameterCurve::evaluate(float* values, float* positions, int count, const juce::NormalisableRange<float>& range,
                              float lowPosition, float highPosition) const
{
    if (count <= 0)
        return;
    // The positions are filled first, since the second overload reads them.
    computePositions(positions, count, range, lowPosition, highPosition);
    evaluate(values, positions, count);
}

void ParameterCurve::evaluate(float* values, const float* positions, int count) const
{
    if (count <= 0)
        return;

    intercept.fillBaseline(values, positions, count);
    const float left = intercept.l.typedModulatedValue;
    const float right = intercept.r.typedModulatedValue;
    for (const auto& node : nodes)
        node.addContribution(values, positions, count, left, right);

    // Bumps can push the sum outside 0..1. For example, a baseline of 0.9 plus a bump of 0.3 ends
    // at 1.
    for (int i = 0; i < count; ++i)
        values[i] = juce::jlimit(0.0f, 1.0f, values[i]);
}

void ParameterCurve::computePositions(float* positions, int count, const juce::NormalisableRange<float>& range,
                                      float lowPosition, float highPosition)
{
    for (int i = 0; i < count; ++i)
        positions[i] = positionOfEntry(i, count, range, lowPosition, highPosition);
}

float ParameterCurve::valueAt(float t) const
{
    const float left = intercept.l.typedModulatedValue;
    // This is the same sum evaluate makes, but for one position and without the final limit, so
    // callers can see values outside 0..1.
    const float baseline = t * (intercept.r.typedModulatedValue - left) + left;
    float value = baseline;
    for (const auto& node : nodes)
    {
        const float w = node.w.typedModulatedValue;
        // This is the same test addContribution makes: only nodes that are on and at least
        // minimumWidth wide count.
        if (node.on.typedModulatedValue && w >= ParameterNode::minimumWidth)
            value += ParameterNode::contribution(t, baseline, node.x.typedModulatedValue, node.y.typedModulatedValue, w,
                                                 node.q.typedModulatedValue);
    }
    return value;
}

bool ParameterCurve::refresh()
{
    for (auto& node : nodes)
        node.updateModulatedValues();
    intercept.updateModulatedValues();

    // One flag per refresh: a later flag stays set and causes one more evaluation next time.
    for (auto& node : nodes)
        if (node.changed.exchange(false))
            return true;
    return intercept.changed.exchange(false);
}

void ParameterCurve::markAllChanged() noexcept
{
    for (auto& node : nodes)
        node.markChanged();
    intercept.markChanged();
}

void ParameterCurve::addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                                   const juce::String& curveId, float endDefault)
{
    // Node parameters come first and the end values last, which fixes their order in the layout.
    for (int i = 0; i < numNodes; ++i)
        ParameterNode::addParameters(layout, curveId + juce::String(i));
    InterceptNode::addParameters(layout, curveId, endDefault);
}
