#include "framework/dsp/StftParameters.h"

#include "framework/parameters/ParameterFactory.h"

namespace vnt::dsp
{
StftParameters::StftParameters(AudioProcessorStateHolder* holder, const juce::String& engineId)
    : ParameterGroup(engineId), fftOrder(holder, engineId + "FftOrder"), hopOrder(holder, engineId + "HopOrder"),
      hostEcho({fftOrder.parameter, hopOrder.parameter})
{
    parameters = {&fftOrder, &hopOrder};
    fftOrder.hostEcho = &hostEcho;
    hopOrder.hostEcho = &hostEcho;
}

void StftParameters::addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                                   const juce::String& prefix)
{
    addMetaIntParameter(layout, prefix + "FftOrder", 8, 17, 12);
    addMetaIntParameter(layout, prefix + "HopOrder", 0, 15, 3);
}
} // namespace vnt::dsp
