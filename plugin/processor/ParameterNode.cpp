#include "plugin/processor/ParameterNode.h"

#include "framework/ParameterFactory.h"
#include "plugin/processor/Constants.h"

void ParameterNode::addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& nodeId)
{
    vnt::addFloatParameter(layout, nodeId + constants::xSuffix, 0.0f, 1.0f, 0.5f);
    vnt::addFloatParameter(layout, nodeId + constants::ySuffix, 0.0f, 1.0f, 0.5f);
    vnt::addFloatParameter(layout, nodeId + constants::wSuffix, 0.0f, 1.0f, 0.5f);
    vnt::addFloatParameter(layout, nodeId + constants::qSuffix, 1.0f, 10.0f, 2.0f);
    vnt::addBoolParameter(layout, nodeId + constants::onSuffix, false);
}
