#include "plugin/processor/SpectralDynamicsProcessor.h"

#include "framework/ParameterFactory.h"
#include "plugin/processor/Constants.h"
#include "plugin/processor/InterceptNode.h"
#include "plugin/processor/ParameterNode.h"

void SpectralDynamicsProcessor::addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                                              const juce::String& stageId)
{
    for (int c = 0; c < constants::numCurves; ++c)
    {
        const auto curveId = stageId + constants::curveNames[c];
        for (int j = 0; j < constants::numNodes; ++j)
            ParameterNode::addParameters(layout, curveId + juce::String(j));
        InterceptNode::addParameters(layout, curveId, curveEndDefaults[c]);
    }
    vnt::addChoiceParameter(layout, stageId + "Type", constants::typeNames, 0);
    vnt::addBoolParameter(layout, stageId + "Invert", false);
    vnt::addBoolParameter(layout, stageId + "Sidechain", false);
    vnt::addBoolParameter(layout, stageId + "Bypass", false);
}
