#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** Reads and builds the plug-in's saved-state block: the magic "VC2!" (0x21324356, little-endian),
    the text length L as a 32-bit little-endian number, L bytes of UTF-8 XML text, a zero byte. */
class StateBlock
{
public:
    static constexpr juce::uint32 magic = 0x21324356;

    /** The block for this text; the magic and the length field may be forced to build broken blocks. */
    static juce::MemoryBlock frame(const juce::String& text, juce::uint32 magicValue = magic,
                                   std::optional<juce::int32> lengthField = {});

    static juce::uint32 readMagic(const juce::MemoryBlock& block);
    static juce::int32 readLength(const juce::MemoryBlock& block);

    /** The L bytes of text after the header. */
    static juce::String text(const juce::MemoryBlock& block);
    static std::unique_ptr<juce::XmlElement> parse(const juce::MemoryBlock& block);

    /** The text as the plug-in writes it: declaration, one space, the element on one line. */
    static juce::String toText(const juce::XmlElement& element);

    /** The state text with one parameter's saved value replaced. */
    static juce::String withParameterValue(const juce::String& text, const juce::String& id, const juce::String& value);
};
