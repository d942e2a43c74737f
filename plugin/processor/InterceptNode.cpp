#include "plugin/processor/InterceptNode.h"

#include "framework/ParameterFactory.h"
#include "plugin/processor/Constants.h"

void InterceptNode::addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                                  const juce::String& curveId, float endDefault)
{
    vnt::addFloatParameter(layout, curveId + constants::leftSuffix, 0.0f, 1.0f, endDefault);
    vnt::addFloatParameter(layout, curveId + constants::rightSuffix, 0.0f, 1.0f, endDefault);
}
