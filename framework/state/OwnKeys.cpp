/*
 * Raises a tree's own keys to their longest written size with text of plain zeros, so the tree's
 * written form is the largest its owner can produce.
 */
#include "framework/state/OwnKeys.h"

#include "framework/state/XmlWrittenSize.h"

namespace vnt
{
juce::String OwnKeys::plainText(size_t bytes)
{
    return juce::String::repeatedString("0", static_cast<int>(bytes));
}

void OwnKeys::lengthen(juce::ValueTree& tree, const juce::Identifier& key, size_t longest)
{
    // A value that is already written longer is kept as it is.
    if (!tree.hasProperty(key) || XmlWrittenSize::ofValue(tree[key].toString()) < longest)
        tree.setProperty(key, plainText(longest), nullptr);
}

void OwnKeys::lengthenAll(juce::ValueTree& tree, const std::vector<Key>& keys)
{
    for (const auto& key : keys)
        lengthen(tree, key.name, key.longestText);
}
} // namespace vnt
