#pragma once

#include <juce_core/juce_core.h>

namespace vnt::cache
{
/** The per-user folder of the maker's settings for this product, created when missing.
    Returns an invalid juce::File when the platform has no such folder. */
juce::File getSettingsFolder();
} // namespace vnt::cache
