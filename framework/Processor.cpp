/*
 * Registers a processor under its id in the holder's serializable and processor maps on
 * construction, and removes both entries on destruction.
 */
#include "framework/Processor.h"

#include "framework/state/AudioProcessorStateHolder.h"

namespace vnt
{
Processor::Processor(AudioProcessorStateHolder* holderToUse, const juce::String& idToUse, const juce::String& nameToUse,
                     ParameterGroup* groupToUse)
    : Serializable(idToUse), holder(holderToUse), name(nameToUse), group(groupToUse)
{
    // The holder must be non-null, since it is dereferenced here.
    holder->serializables[id] = this;
    holder->processors[id] = this;
}

Processor::~Processor()
{
    holder->serializables.erase(id);
    holder->processors.erase(id);
}
} // namespace vnt
