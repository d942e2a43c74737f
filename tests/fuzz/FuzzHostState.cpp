// The host's state call with hostile text: never a crash, a hang or a sanitizer report.
#include "FuzzSupport.h"
#include "plugin/processor/QuorlinthAudioProcessor.h"
#include "tests/support/HostBlock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::initialiseJuce();
    static auto* processor = new QuorlinthAudioProcessor();
    static const auto fresh = fuzz::savedState(*processor);

    const auto block = test::hostBlock(data, size);
    if (processor->applyStateBlock(block.getData(), static_cast<int>(block.getSize())))
        processor->applyStateBlock(fresh.getData(), static_cast<int>(fresh.getSize()));
    // The raw bytes as a whole block too: its header is outside input as well.
    processor->setStateInformation(data, static_cast<int>(size));
    return 0;
}
