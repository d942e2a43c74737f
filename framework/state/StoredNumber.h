#pragma once

#include <juce_core/juce_core.h>

namespace vnt
{
/** Reads a number stored in a saved state or preset: an int, double or bool, or text that is
    wholly a number (states restored from XML carry text). Returns false, leaving `result`
    unspecified, for anything else and for values that are not finite. */
bool readStoredNumber(const juce::var& value, double& result);
} // namespace vnt
