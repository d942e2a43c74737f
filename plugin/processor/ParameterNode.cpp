/*
 * Gives one curve node its five parameters (centre x, target y, half-width w, steepness q and an
 * on switch) and computes the smooth bump it adds to the curve's baseline. Any change to one of
 * the parameters sets the node's change flag. The audio thread then calls updateModulatedValues
 * before addContribution reads the typed values. The bump is a window made of two tanh edges at x
 * - w and x + w, which pulls the baseline towards y inside them.
 */
#include "plugin/processor/ParameterNode.h"

#include "framework/parameters/ParameterFactory.h"
#include "plugin/processor/Constants.h"
#include "plugin/processor/ParameterCurve.h"

#include <juce_dsp/juce_dsp.h>

ParameterNode::ParameterNode(vnt::AudioProcessorStateHolder* holderToUse, const juce::String& nodeId, int indexToUse)
    : index(indexToUse), holder(holderToUse), id(nodeId), x(holderToUse, nodeId + constants::xSuffix),
      y(holderToUse, nodeId + constants::ySuffix), w(holderToUse, nodeId + constants::wSuffix),
      q(holderToUse, nodeId + constants::qSuffix), on(holderToUse, nodeId + constants::onSuffix)
{
    // The listener goes on all five parameters, so moving any of them flags the node. The
    // destructor removes the same five.
    for (vnt::AudioParameter* p : {static_cast<vnt::AudioParameter*>(&x), static_cast<vnt::AudioParameter*>(&y),
                                   static_cast<vnt::AudioParameter*>(&w), static_cast<vnt::AudioParameter*>(&q),
                                   static_cast<vnt::AudioParameter*>(&on)})
        p->addListener(this);
}

ParameterNode::~ParameterNode()
{
    for (vnt::AudioParameter* p : {static_cast<vnt::AudioParameter*>(&x), static_cast<vnt::AudioParameter*>(&y),
                                   static_cast<vnt::AudioParameter*>(&w), static_cast<vnt::AudioParameter*>(&q),
                                   static_cast<vnt::AudioParameter*>(&on)})
        p->removeListener(this);
}

void ParameterNode::parameterChanged(const juce::String&, float)
{
    markChanged();
}

void ParameterNode::updateModulatedValues()
{
    x.updateModulatedValue();
    y.updateModulatedValue();
    w.updateModulatedValue();
    q.updateModulatedValue();
    on.updateModulatedValue();
}

float ParameterNode::contribution(float t, float baseline, float x, float y, float w, float q) noexcept
{
    using juce::dsp::FastMathApproximations;
    // The rational tanh is only accurate (and bounded) for arguments within +-5.
    const float k = q / w;
    const float d = t - x;
    const float a = juce::jlimit(-5.0f, 5.0f, (d + w) * k);
    const float b = juce::jlimit(-5.0f, 5.0f, (d - w) * k);
    // Between x - w and x + w the two tanh factors have opposite signs, so the window lies between
    // 1 and 2. Outside they share a sign and the window falls towards 0. At the centre with q at
    // 2, the window is 1 + tanh(2)^2, about 1.93.
    const float window = 1.0f - FastMathApproximations::tanh(b) * FastMathApproximations::tanh(a);
    const float pull = y - baseline;
    // Half the window times the pull: at the centre with q at 2, the curve goes about 0.96 of the
    // way to y, and nearly all the way with sharp edges.
    return static_cast<float>(0.5 * static_cast<double>(pull) * static_cast<double>(window));
}

void ParameterNode::addContribution(float* values, const float* positions, int count, float left, float right) const
{
    const float nodeW = w.typedModulatedValue;
    // A node that is off, or narrower than minimumWidth, adds nothing. The negated comparison also
    // skips a NaN width.
    if (!on.typedModulatedValue || !(nodeW >= minimumWidth))
        return;

    const float nodeX = x.typedModulatedValue;
    const float nodeY = y.typedModulatedValue;
    const float nodeQ = q.typedModulatedValue;
    const float slope = right - left;
    for (int i = 0; i < count; ++i)
    {
        const float t = positions[i];
        // The pull is measured from the end-value line at this position, not from the sum of
        // earlier bumps, so the bumps of several nodes simply add.
        values[i] += contribution(t, t * slope + left, nodeX, nodeY, nodeW, nodeQ);
    }
}

void ParameterNode::addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                                  const juce::String& nodeId)
{
    vnt::addFloatParameter(layout, nodeId + constants::xSuffix, 0.0f, 1.0f, 0.5f);
    vnt::addFloatParameter(layout, nodeId + constants::ySuffix, 0.0f, 1.0f, 0.5f);
    vnt::addFloatParameter(layout, nodeId + constants::wSuffix, 0.0f, 1.0f, 0.5f);
    // q runs from 1 to 10 with a default of 2. The other floats run from 0 to 1 with a default of
    // 0.5, so a new node sits at mid-axis with a mid value.
    vnt::addFloatParameter(layout, nodeId + constants::qSuffix, 1.0f, 10.0f, 2.0f);
    vnt::addBoolParameter(layout, nodeId + constants::onSuffix, false);
}
