#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <map>

namespace vnt
{
/** Reads outside XML text (a host's saved state, a preset file, the settings document) straight
    into a value tree, and is the only reader of it: no other parser sees the text, so nothing can
    read it two ways.

    It reads the plain form that trees are written in and nothing else: an optional declaration,
    elements with quoted attributes, blanks and comments between them. Character data, CDATA,
    processing instructions, document types, malformed references, invalid UTF-8 and attribute
    names with JUCE's binary prefix ("base64:", which JUCE's own tree conversion would decode
    whatever the size it claims) are refused. Values keep every character as read: references
    are decoded, nothing is normalised, so a value read and written by JUCE's writer reads back
    as itself.

    The limits bound the work and what the tree costs later: JUCE's identifiers live in a
    process-wide pool whose cost grows with every new name, and a tree's properties are searched
    one by one. They count what the program itself may add, so a document it accepts stays
    accepted once the program has written its own values into it. */
class XmlTreeReader
{
public:
    struct Limits
    {
        /** Bytes of text. */
        size_t maxBytes = 8 * 1024 * 1024;
        /** Elements open at the same time (an empty element opens nothing). */
        int maxDepth = 64;
        /** Attributes on one element, with those the program may add to it. */
        int maxAttributesPerElement = 256;
        /** Different element and attribute names, with every name the program writes. */
        int maxDifferentNames = 1024;
        /** Every element and attribute name the program itself writes. */
        juce::StringArray ownNames;
        /** Per element name, the attributes the program may add to such an element. */
        std::map<juce::String, juce::StringArray> ownAttributes;
    };

    /** The tree the text holds, every property a string; an invalid tree when the text is refused. */
    static juce::ValueTree read(const void* utf8, size_t numBytes, const Limits& limits);
    static juce::ValueTree read(const juce::String& text, const Limits& limits);

    /** Whether a tree stays within the limits' depth, attribute and name counts, counted as `read`
        counts them: a tree that passes can be written and read again. */
    static bool isWithinLimits(const juce::ValueTree& tree, const Limits& limits);

    /** Whether `text` can be written as a value and read back as itself: every character one that
        a reference can name (not 0, no surrogate, nothing beyond U+10FFFF). */
    static bool isWritable(const juce::String& text);

    /** Whether `name` is one `read` takes for an element or attribute. */
    static bool isReadableName(const juce::String& name);

private:
    XmlTreeReader() = delete;
};
} // namespace vnt
