#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace vnt
{
/** Anything with an id that writes itself into, and reads itself from, a child tree of the
    saved state's "Serialized" record. */
class Serializable
{
public:
    explicit Serializable(juce::String idToUse) : id(std::move(idToUse)) {}
    virtual ~Serializable() = default;

    virtual void serialize(juce::ValueTree&) {}
    virtual void deserialize(const juce::ValueTree&) {}

    const juce::String id;
};
} // namespace vnt
