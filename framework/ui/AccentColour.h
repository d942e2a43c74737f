#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vnt
{
class AudioProcessorStateHolder;

/** The accent colour as the instance keeps it in "Attributes" (the copy that menus, the title
    button and the preset browser draw with): transparent black when it is missing. */
juce::Colour getAttributesAccentColour(AudioProcessorStateHolder& holder);
/** The same for a holder that may be missing: transparent black without one. */
juce::Colour getAttributesAccentColour(AudioProcessorStateHolder* holder);
} // namespace vnt
