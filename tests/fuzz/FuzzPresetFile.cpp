// A preset file with hostile content, loaded as the preset browser loads it.
#include "FuzzSupport.h"
#include "framework/ui/Platform.h"
#include "framework/ui/PresetsMenu.h"
#include "plugin/processor/QuorlinthAudioProcessor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::initialiseJuce();
    static auto* processor = []
    {
        const auto folder = fuzz::scratchFolder();
        vnt::ui::Platform::setPresetFolders(folder.getChildFile("factory"), folder.getChildFile("user"));
        return new QuorlinthAudioProcessor();
    }();
    static auto* menu = new vnt::ui::PresetsMenu(processor);
    // Captured once; restored after each successful load so every input starts from this state.
    static const auto fresh = processor->getState();
    static const auto file = fuzz::scratchFolder().getChildFile("user").getChildFile("input.preset");

    file.getParentDirectory().createDirectory();
    // The fuzz bytes become the whole file the menu then loads.
    file.replaceWithData(data, size);
    if (menu->loadPreset(file))
        processor->setState(fresh);
    return 0;
}
