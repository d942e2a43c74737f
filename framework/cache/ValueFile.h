#pragma once
// Placeholder until the settings file lands: keeps the state holder's interface compiling.
#include <juce_core/juce_core.h>

namespace vnt::cache
{
class ValueFile : public juce::NamedValueSet
{
public:
    explicit ValueFile(const juce::String&) {}
    bool load() { return false; }
    bool saveNow() { return false; }
    void startWriter() {}
};
} // namespace vnt::cache
