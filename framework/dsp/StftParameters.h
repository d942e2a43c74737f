#pragma once

#include "framework/parameters/HostValueEcho.h"
#include "framework/parameters/Parameter.h"
#include "framework/parameters/ParameterGroup.h"

namespace vnt
{
class AudioProcessor;
}

namespace vnt::dsp
{
/** The transform engine's two host parameters, which mirror the running transform size and hop.
    The engine writes them wherever it is prepared (the host's preparing thread, the message thread,
    the audio thread putting them back after a host's write): the host learns of writes made off the
    message thread through `hostEcho`, once the message loop has turned, or at once when it saves
    or restores a state (the echo is handed to the host processor holding the parameters). */
struct StftParameters : public ParameterGroup
{
    StftParameters(AudioProcessorStateHolder* holder, const juce::String& engineId);
    ~StftParameters() override;

    /** Appends prefix + "FftOrder" (8..17, default 12) and prefix + "HopOrder" (0..15, default 3). */
    static void addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& prefix);

    Parameter<int> fftOrder;
    Parameter<int> hopOrder;
    HostValueEcho hostEcho;

private:
    AudioProcessor* const hostProcessor;
};
} // namespace vnt::dsp
