// Closure of the saved state: whatever the host's state call accepts, the state written afterwards
// is accepted again, applies the same values and writes itself byte for byte; the preset written
// from it loads too.
#include "FuzzSupport.h"
#include "framework/state/Keys.h"
#include "plugin/processor/QuorlinthAudioProcessor.h"
#include "tests/support/HostBlock.h"

namespace
{
juce::MemoryBlock saved(QuorlinthAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}

bool apply(QuorlinthAudioProcessor& processor, const juce::MemoryBlock& block)
{
    return processor.applyStateBlock(block.getData(), static_cast<int>(block.getSize()));
}

std::vector<float> parameterValues(QuorlinthAudioProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back(parameter->getValue());
    return values;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::initialiseJuce();
    static auto* processor = new QuorlinthAudioProcessor();
    static const auto fresh = saved(*processor);

    if (!apply(*processor, test::hostBlock(data, size)))
        return 0;
    const auto values = parameterValues(*processor);
    const auto properties = processor->properties.createCopy();
    const auto first = saved(*processor);

    fuzz::require(apply(*processor, first), "the state written after a load is accepted again");
    fuzz::require(parameterValues(*processor) == values, "it applies the same parameter values");
    fuzz::require(processor->properties.isEquivalentTo(properties) ||
                      processor->properties.createXml()->toString() == properties.createXml()->toString(),
                  "it applies the same properties");
    fuzz::require(saved(*processor) == first, "it writes itself byte for byte");

    // The preset written now, read and applied as the preset browser does.
    const auto preset = processor->getState().createXml()->toString();
    const auto tree = processor->readStateText(preset.toRawUTF8(), preset.getNumBytesAsUTF8());
    fuzz::require(processor->applyOutsideState(tree, vnt::AudioProcessorStateHolder::Origin::presetFile),
                  "the preset written after a load is accepted");
    fuzz::require(parameterValues(*processor) == values, "the preset applies the same parameter values");

    apply(*processor, fresh);
    return 0;
}
