#pragma once

#include <juce_core/juce_core.h>

namespace test
{
/** The block a host keeps for the plug-in's state around any bytes, also ones that are no valid
    text: the magic "VC2!", the length as a 32-bit little-endian number, the bytes, a zero byte. */
inline juce::MemoryBlock hostBlock(const void* text, size_t size)
{
    juce::MemoryBlock block;
    const auto magic = juce::ByteOrder::swapIfBigEndian(static_cast<juce::uint32>(0x21324356));
    const auto length = juce::ByteOrder::swapIfBigEndian(static_cast<juce::uint32>(size));
    block.append(&magic, 4);
    block.append(&length, 4);
    block.append(text, size);
    block.append("", 1);
    return block;
}
} // namespace test
