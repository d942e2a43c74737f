#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace vnt
{
/** How many bytes JUCE's XML writer takes for a value tree, counted without writing it: the
    program refuses, when it reads outside text, a tree whose written form would be too large for it
    to read back. */
class XmlWrittenSize
{
public:
    /** The bytes of `text` written as an attribute value, between its quotes: JUCE writes every
        character outside a small plain set as a reference. */
    static size_t ofValue(const juce::String& text);

    /** At least the bytes of `tree` written as a document, in one line or indented and wrapped at
        attributes, whichever is longer (a wrap is counted before every attribute). Never fewer when
        a property is removed or its text shortened. */
    static size_t ofDocument(const juce::ValueTree& tree);

private:
    XmlWrittenSize() = delete;
};
} // namespace vnt
