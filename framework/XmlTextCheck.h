#pragma once

#include <juce_core/juce_core.h>

namespace vnt
{
/** Reads outside XML text (a host's saved state, a preset file) before JUCE's parser does, and
    tells whether the parser may be given it.

    The parser descends once per nested element on the calling thread's stack, and it files every
    attribute and element name in a process-wide sorted pool, which costs time growing with the
    square of the number of names on one element or of different names in a document. A state is a
    few levels deep with a few dozen attributes per element and a few dozen different names, so
    text far beyond that is refused before it is parsed, as is text that declares a document type or
    entities (whose expansion has no bound).

    The text is read as XML is read: comments, CDATA sections, processing instructions and quoted
    attribute values end where XML says they end, whatever quotes or tags they hold. What is not
    XML in the plain form a state is written in (a stray "<" or quote, a reference JUCE's parser
    would read differently, a second root element) is refused too, so that the parser can never
    see structure that this reading did not count. */
class XmlTextCheck
{
public:
    struct Limits
    {
        /** Elements open at the same time. */
        int maxDepth = 64;
        /** Attributes on one element. */
        int maxAttributesPerElement = 256;
        /** Different element and attribute names in the whole text. */
        int maxDifferentNames = 1024;
    };

    /** Whether `text` is XML within `limits` that declares no document type or entities. */
    static bool isSafeToParse(const juce::String& text, const Limits& limits);
    static bool isSafeToParse(const juce::String& text) { return isSafeToParse(text, Limits()); }

private:
    XmlTextCheck() = delete;
};
} // namespace vnt
