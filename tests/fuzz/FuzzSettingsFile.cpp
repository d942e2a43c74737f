// The settings file with hostile content: read as every construction reads it; what is accepted
// is written back and must read again to the same values and the same file.
#include "FuzzSupport.h"
#include "framework/cache/ValueFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::initialiseJuce();
    static const auto input = fuzz::scratchFolder().getChildFile("input.data");
    static const auto written = fuzz::scratchFolder().getChildFile("written.data");

    // Half the inputs as the file itself, half as the document inside its encoding.
    if (size > 0 && (data[0] & 1) != 0)
        input.replaceWithText(juce::MemoryBlock(data + 1, size - 1).toBase64Encoding());
    else
        input.replaceWithData(data, size);

    vnt::cache::ValueFile first(input);
    if (!first.readXml(input))
        return 0;
    first.set("blur", 0.35);
    fuzz::require(first.writeXml(written), "an accepted settings document is written");
    const auto once = written.loadFileAsString();

    vnt::cache::ValueFile second(written);
    fuzz::require(second.readXml(written), "the written settings file reads again");
    fuzz::require(static_cast<const juce::NamedValueSet&>(second).size() ==
                      static_cast<const juce::NamedValueSet&>(first).size(),
                  "the same number of values");
    for (int i = 0; i < first.size(); ++i)
        fuzz::require(second.getWithDefault(first.getName(i), {}).toString() == first.getValueAt(i).toString(),
                      "every value reads back as written");
    fuzz::require(second.writeXml(written) && written.loadFileAsString() == once,
                  "the second write gives the same file");
    return 0;
}
