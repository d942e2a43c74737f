// The reader against JUCE's own parser: text the reader accepts must mean the same to JUCE (the
// same tree, in bounded time), stay within the limits once read, and read back to the same tree
// once JUCE has written it.
#include "FuzzSupport.h"
#include "framework/state/XmlTreeReader.h"

#include <algorithm>

namespace
{
bool sameTree(const juce::ValueTree& a, const juce::ValueTree& b)
{
    if (a.getType() != b.getType() || a.getNumProperties() != b.getNumProperties() ||
        a.getNumChildren() != b.getNumChildren())
        return false;
    for (int i = 0; i < a.getNumProperties(); ++i)
    {
        const auto name = a.getPropertyName(i);
        if (name != b.getPropertyName(i) || !b[name].isString() || a[name].toString() != b[name].toString())
            return false;
    }
    for (int i = 0; i < a.getNumChildren(); ++i)
        if (!sameTree(a.getChild(i), b.getChild(i)))
            return false;
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::initialiseJuce();
    vnt::XmlTreeReader::Limits limits;
    limits.maxBytes = 1 << 20;
    const auto ours = vnt::XmlTreeReader::read(data, size, limits);
    if (!ours.isValid())
        return 0;

    fuzz::require(vnt::XmlTreeReader::isWithinLimits(ours, limits), "an accepted tree is within the limits");
    // JUCE's parser is given the text as JUCE's own file reading would make it.
    const auto text = juce::String::createStringFromData(data, static_cast<int>(size));
    const auto xml = juce::parseXML(text);
    fuzz::require(xml != nullptr, "JUCE parses what the reader accepts");
    fuzz::require(sameTree(ours, juce::ValueTree::fromXml(*xml)), "JUCE reads the same tree");

    for (const auto& format : {juce::XmlElement::TextFormat(), juce::XmlElement::TextFormat().singleLine()})
    {
        const auto written = ours.createXml()->toString(format);
        // JUCE's indentation and references make the text longer than the one read; only the
        // size limit may refuse it, which the state's own check counts before it accepts a load.
        auto writtenLimits = limits;
        writtenLimits.maxBytes = std::max(limits.maxBytes, written.getNumBytesAsUTF8());
        const auto again = vnt::XmlTreeReader::read(written, writtenLimits);
        fuzz::require(again.isValid() && sameTree(ours, again), "what JUCE writes reads back to the same tree");
    }
    return 0;
}
