/*
 * Frames and reads saved-state blocks: a little-endian 4-byte magic value, a 4-byte length, the
 * UTF-8 text, then a trailing zero byte. frame writes that layout, the readers check each field
 * against the block's size, and the rest convert between text and XML.
 */
#include "tests/host/StateBlock.h"

juce::MemoryBlock StateBlock::frame(const juce::String& text, juce::uint32 magicValue,
                                    std::optional<juce::int32> lengthField)
{
    const auto utf8Length = text.getNumBytesAsUTF8();
    juce::MemoryOutputStream out;
    out.writeInt(static_cast<int>(magicValue));
    out.writeInt(lengthField ? *lengthField : static_cast<int>(utf8Length));
    out.write(text.toRawUTF8(), utf8Length);
    // The zero lies outside the counted length, so 5 text bytes make a 14-byte block.
    out.writeByte(0);
    return out.getMemoryBlock();
}

juce::uint32 StateBlock::readMagic(const juce::MemoryBlock& block)
{
    return block.getSize() < 4 ? 0 : juce::ByteOrder::littleEndianInt(block.getData());
}

juce::int32 StateBlock::readLength(const juce::MemoryBlock& block)
{
    // -1 marks a block too short to hold a length field.
    return block.getSize() < 8 ? -1
                               : static_cast<juce::int32>(
                                     juce::ByteOrder::littleEndianInt(static_cast<const char*>(block.getData()) + 4));
}

juce::String StateBlock::text(const juce::MemoryBlock& block)
{
    const auto length = readLength(block);
    // A length of 10 in a 12-byte block would need 18 bytes, so it gives empty text.
    if (length <= 0 || block.getSize() < 8 + static_cast<size_t>(length))
        return {};
    return juce::String::fromUTF8(static_cast<const char*>(block.getData()) + 8, length);
}

std::unique_ptr<juce::XmlElement> StateBlock::parse(const juce::MemoryBlock& block)
{
    return juce::parseXML(text(block));
}

juce::String StateBlock::toText(const juce::XmlElement& element)
{
    return element.toString(juce::XmlElement::TextFormat().singleLine());
}

juce::String StateBlock::withParameterValue(const juce::String& text, const juce::String& id, const juce::String& value)
{
    auto xml = juce::parseXML(text);
    // Unparsable text gives an empty string, and an absent parameter leaves the text unchanged
    // apart from reformatting.
    if (xml == nullptr)
        return {};
    if (auto* parameters = xml->getChildByName("Parameters"))
        if (auto* param = parameters->getChildByAttribute("id", id))
            param->setAttribute("value", value);
    return toText(*xml);
}
