/*
 * Reads the accent colour from the holder's attributes as stored text; a missing property reads as
 * "0", which parses to transparent black.
 */
#include "framework/ui/AccentColour.h"

#include "framework/state/AudioProcessorStateHolder.h"
#include "framework/state/Keys.h"

namespace vnt
{
juce::Colour getAttributesAccentColour(AudioProcessorStateHolder& holder)
{
    return juce::Colour::fromString(holder.attributes.getProperty(keys::colour, "0").toString());
}

juce::Colour getAttributesAccentColour(AudioProcessorStateHolder* holder)
{
    return holder != nullptr ? getAttributesAccentColour(*holder) : juce::Colour{};
}
} // namespace vnt
