/*
 * Builds each stage slot's colour property identifier, such as "colour_3" for slot 3.
 */
#include "plugin/processor/Constants.h"

juce::Identifier makeColourId(int index) { return juce::Identifier("colour_" + juce::String(index)); }
