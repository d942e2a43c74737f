#include "framework/state/XmlWrittenSize.h"

namespace vnt
{
namespace
{
/** The characters JUCE's writer leaves as they are. */
bool isWrittenPlain(juce::juce_wchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           juce::CharPointer_ASCII(" .,;:-()_+=?!$#@[]/|*%~{}'\\").indexOf(c) >= 0;
}

size_t digitsOf(juce::uint32 value)
{
    size_t digits = 1;
    for (; value >= 10; value /= 10)
        ++digits;
    return digits;
}

size_t ofProperty(const juce::Identifier& name, const juce::var& value)
{
    // A block of bytes goes out under JUCE's binary prefix, as base-64 text.
    if (const auto* block = value.getBinaryData())
        return 7 + name.toString().getNumBytesAsUTF8() + XmlWrittenSize::ofValue(block->toBase64Encoding());
    return name.toString().getNumBytesAsUTF8() + XmlWrittenSize::ofValue(value.toString());
}

size_t ofElement(const juce::ValueTree& tree, size_t indent)
{
    constexpr size_t newLine = 2;
    const auto tag = tree.getType().toString().getNumBytesAsUTF8();
    size_t size = indent + 1 + tag;
    const auto attributeIndent = indent + tag + 1;
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName(i);
        // A possible wrap, the blank, the name, '=' and the two quotes.
        size += newLine + attributeIndent + 4 + ofProperty(name, tree.getProperty(name));
    }
    if (tree.getNumChildren() == 0)
        return size + 2;
    size += 1;
    for (const auto& child : tree)
        size += newLine + ofElement(child, indent + 2);
    return size + newLine + indent + 3 + tag;
}
} // namespace

size_t XmlWrittenSize::ofValue(const juce::String& text)
{
    size_t size = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (isWrittenPlain(c))
            size += 1;
        else if (c == '&')
            size += 5;
        else if (c == '"')
            size += 6;
        else if (c == '<' || c == '>')
            size += 4;
        else
            size += 3 + digitsOf(static_cast<juce::uint32>(c));
    }
    return size;
}

size_t XmlWrittenSize::ofDocument(const juce::ValueTree& tree)
{
    // The declaration and the blank lines after it, the root, the last line's end.
    static constexpr size_t header = sizeof("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") - 1 + 4;
    return header + ofElement(tree, 0) + 2;
}
} // namespace vnt
