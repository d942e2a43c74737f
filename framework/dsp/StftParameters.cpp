/*
 * Creates the transform engine's two integer parameters and binds views to them, both tied to one
 * HostValueEcho that is registered with the host processor for the group's lifetime. The
 * constructor looks up engineId plus each suffix, which are the ids addParameters creates when its
 * prefix equals engineId.
 */
#include "framework/dsp/StftParameters.h"

#include "framework/AudioProcessor.h"
#include "framework/parameters/ParameterFactory.h"

namespace vnt::dsp
{
// hostEcho can be built from both parameters because fftOrder and hopOrder are declared before it;
// the dynamic_cast gives nullptr for another processor type, and then no echo is registered.
StftParameters::StftParameters(AudioProcessorStateHolder* holder, const juce::String& engineId)
    : ParameterGroup(engineId), fftOrder(holder, engineId + "FftOrder"), hopOrder(holder, engineId + "HopOrder"),
      hostEcho({fftOrder.parameter, hopOrder.parameter}),
      hostProcessor(dynamic_cast<AudioProcessor*>(&holder->parameterState.processor))
{
    parameters = {&fftOrder, &hopOrder};
    fftOrder.hostEcho = &hostEcho;
    hopOrder.hostEcho = &hostEcho;
    if (hostProcessor != nullptr)
        hostProcessor->addHostValueEcho(hostEcho);
}

StftParameters::~StftParameters()
{
    // Runs before the members are destroyed, so the processor drops the echo while it still
    // exists.
    if (hostProcessor != nullptr)
        hostProcessor->removeHostValueEcho(hostEcho);
}

void StftParameters::addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                                   const juce::String& prefix)
{
    addMetaIntParameter(layout, prefix + "FftOrder", 8, 17, 12);
    addMetaIntParameter(layout, prefix + "HopOrder", 0, 15, 3);
}
} // namespace vnt::dsp
