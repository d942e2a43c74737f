#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <algorithm>
#include <vector>

namespace vnt
{
/** The names a plug-in writes into its state and settings file, each with the longest text it
    ever writes under that name. The framework knows only its own names; the plug-in hands it these
    so that outside text is read counting them, and so that a state or settings file is accepted
    only when it could still be written back readable after any of these values reaches its
    longest. */
struct OwnKeys
{
    struct Key
    {
        juce::Identifier name;
        /** Bytes of the longest value text written under `name`, as XML attribute text. */
        size_t longestText = 0;
    };

    /** Properties of "Properties". */
    std::vector<Key> properties;
    /** Properties of "Attributes". */
    std::vector<Key> attributes;
    /** Names of the (empty) trees that the plug-in's components add to "Attributes". */
    juce::StringArray componentTrees;
    /** Values of the settings file. */
    std::vector<Key> settings;

    /** The longest text of `name` in `keys`; 0 when it is not there. */
    static size_t longestOf(const std::vector<Key>& keys, const juce::Identifier& name)
    {
        size_t longest = 0;
        for (const auto& key : keys)
            if (key.name == name)
                longest = std::max(longest, key.longestText);
        return longest;
    }

    /** Text of `bytes` plain characters: as long written as it is long. */
    static juce::String plainText(size_t bytes);
    /** Sets `key` of `tree` to its longest text unless what it holds is written longer already: the
        tree then stands for the longest the owner can make it. */
    static void lengthen(juce::ValueTree& tree, const juce::Identifier& key, size_t longest);
    /** `lengthen` for each of `keys`. */
    static void lengthenAll(juce::ValueTree& tree, const std::vector<Key>& keys);

    /** Adds `key`, or raises the longest text of the one of the same name. */
    static void add(std::vector<Key>& keys, const Key& key)
    {
        for (auto& existing : keys)
            if (existing.name == key.name)
            {
                existing.longestText = std::max(existing.longestText, key.longestText);
                return;
            }
        keys.push_back(key);
    }
};
} // namespace vnt
