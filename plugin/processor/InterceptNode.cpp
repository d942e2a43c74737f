/*
 * Holds a curve's two end values and draws the straight baseline between them, which node bumps
 * are later added to. A change to either end sets the shared change flag through parameterChanged.
 * The audio thread calls updateModulatedValues before fillBaseline, which reads only the typed
 * modulated values.
 */
#include "plugin/processor/InterceptNode.h"

#include "framework/parameters/ParameterFactory.h"
#include "framework/state/AudioProcessorStateHolder.h"
#include "plugin/processor/Constants.h"
#include "plugin/processor/ParameterCurve.h"

InterceptNode::InterceptNode(vnt::AudioProcessorStateHolder* holder, const juce::String& curveIdToUse)
    : l(holder, curveIdToUse + constants::leftSuffix), r(holder, curveIdToUse + constants::rightSuffix),
      curveId(curveIdToUse)
{
    // Both ends report here, so moving either one flags the curve for evaluation.
    l.addListener(this);
    r.addListener(this);
}

InterceptNode::~InterceptNode()
{
    l.removeListener(this);
    r.removeListener(this);
}

void InterceptNode::parameterChanged(const juce::String&, float)
{
    markChanged();
}

void InterceptNode::updateModulatedValues()
{
    l.updateModulatedValue();
    r.updateModulatedValue();
}

void InterceptNode::reset()
{
    for (auto* p : {&l, &r})
    {
        p->setNormalisedValue(p->parameter->getDefaultValue());
        // Resetting also drops any modulation routed to the end, so the default value shows
        // unmodulated.
        p->holder->modulators.removeTarget(p->id);
    }
}

void InterceptNode::fillBaseline(float* values, const float* positions, int count) const
{
    const float left = l.typedModulatedValue;
    // With l at 0.2 and r at 0.6 the slope is 0.4, so position 0.5 gets 0.4 and position 1 gets
    // 0.6.
    const float slope = r.typedModulatedValue - left;
    for (int i = 0; i < count; ++i)
        values[i] = positions[i] * slope + left;
}

void InterceptNode::addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                                  const juce::String& curveId, float endDefault)
{
    vnt::addFloatParameter(layout, curveId + constants::leftSuffix, 0.0f, 1.0f, endDefault);
    vnt::addFloatParameter(layout, curveId + constants::rightSuffix, 0.0f, 1.0f, endDefault);
}
