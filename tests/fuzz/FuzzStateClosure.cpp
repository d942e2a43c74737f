// Closure of the saved state: whatever the host's state call accepts, the state written afterwards
// is accepted again, applies the same values and writes itself byte for byte. Then, with the editor
// open, the user acts on it (tab clicks, drags and removal, colour changes, presets saved, stepped
// through and saved on a disk that fills), and the state written after that is accepted by a new
// instance, which applies the same values and writes what it wrote byte for byte again.
//
// The input is the state; after its last zero byte (text never holds one), each byte is one action.
// Without such bytes, every kind of action runs once, in turn.
#include "FuzzSupport.h"
#include "framework/state/Keys.h"
#include "framework/ui/Platform.h"
#include "framework/ui/PresetsMenu.h"
#include "plugin/editor/EditorSettings.h"
#include "plugin/editor/QuorlinthAudioProcessorEditor.h"
#include "plugin/processor/QuorlinthAudioProcessor.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/HostBlock.h"

#include <algorithm>
#include <csignal>

namespace
{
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

constexpr int numSlots = 5;

/** The editor open on the processor: the tabs' model does what a click, a drag or a menu of the
    tabs does; a preset box of its own saves and loads presets in the run's folder. */
struct Editing
{
    QuorlinthAudioProcessor& processor;
    QuorlinthAudioProcessorEditor& editor;
    vnt::ui::PresetsMenu presets{&processor};

    TabModel& tabs() { return editor.processorTabs.model; }

    static juce::File presetFile(int which)
    {
        return fuzz::scratchFolder().getChildFile("user").getChildFile("saved-" + juce::String(which) + ".preset");
    }

    /** One action: the low three bits choose it, the rest its slots and colour. */
    void act(unsigned byte, std::uint64_t hash)
    {
        const int a = static_cast<int>((byte >> 3) % numSlots);
        const int b = static_cast<int>(((byte >> 3) / numSlots) % numSlots);
        const auto colour = juce::Colour(static_cast<juce::uint32>(hash >> 32) ^ (byte * 0x9e3779b9u));
        switch (byte & 7)
        {
        case 0:
            tabs().selectTab(a);
            break;
        case 1:
            selectStoredColour(processor, a);
            break;
        case 2:
            tabs().moveItem(a, b);
            break;
        case 3:
            moveStoredColour(processor, a, b);
            break;
        case 4:
            tabs().deleteProcessor(a);
            break;
        case 5:
            setStoredColour(processor, a, colour);
            break;
        case 6:
            tabs().setSlotColour(a, colour);
            break;
        default:
            actOnPresets(a, hash);
            break;
        }
    }

    /** 0, 1: saves as one of two presets and loads it; 2, 3: steps to the next or previous preset;
        4: saves over the first preset on a disk that fills after a number of bytes. */
    void actOnPresets(int which, std::uint64_t hash)
    {
        switch (which)
        {
        case 0:
        case 1:
            if (presets.savePreset(presetFile(which)))
                fuzz::require(presets.loadPreset(presetFile(which)), "a preset the editor saved loads");
            break;
        case 2:
        case 3:
            presets.buildPresetMenu();
            which == 2 ? presets.loadNextPreset() : presets.loadPreviousPreset();
            break;
        default:
            saveOnFullDisk(hash);
            break;
        }
    }

    void saveOnFullDisk(std::uint64_t hash)
    {
        const auto file = presetFile(0);
        juce::MemoryBlock before;
        file.loadFileAsData(before);
        const auto values = parameterValues(processor);
        const auto properties = processor.properties.createCopy();
        const auto room = static_cast<rlim_t>((hash >> 16) % (before.getSize() + 65536));

        bool saved = false;
        {
            const test::FileSizeLimit limit(room);
            saved = presets.savePreset(file);
        }

        if (saved)
            fuzz::require(presets.loadPreset(file), "a preset saved on a filling disk loads");
        else
        {
            juce::MemoryBlock after;
            file.loadFileAsData(after);
            fuzz::require(fuzz::sameBytes(after, before), "a save the disk refused leaves the preset file as it was");
            fuzz::require(parameterValues(processor) == values && processor.properties.isEquivalentTo(properties),
                          "a save the disk refused leaves the state as it was");
        }
    }

    /** Every kind of tab action once, and one of the preset actions, the input's hash choosing which
        (each reads and writes the whole state, seconds for one at the size limit): a click on the
        selected tab, a drag, a removal, a colour change, a preset saved and loaded, saved on a
        full disk or stepped to, and a click on the tab then selected. */
    void actInTurn(std::uint64_t hash)
    {
        const auto slotByte = [&](int kind, int shift)
        { return static_cast<unsigned>(kind) | (static_cast<unsigned>((hash >> shift) % 25) << 3); };
        const auto selected = [&] { return static_cast<unsigned>(getSelectedProcessor(processor)) << 3; };
        static constexpr unsigned presetActions[] = {0, 2, 4};
        act(0 | selected(), hash);
        act(slotByte(2, 0), hash);
        act(slotByte(4, 8), hash);
        act(slotByte(5, 16), hash);
        act(7 | presetActions[(hash >> 24) % 3] << 3, hash);
        act(0 | selected(), hash);
    }
};

Editing& editing()
{
    static auto* processor = []
    {
        // A write past the file size limit then fails as on a full disk instead of ending the run.
        std::signal(SIGXFSZ, SIG_IGN);
        const auto folder = fuzz::scratchFolder();
        vnt::ui::Platform::setPresetFolders(folder.getChildFile("factory"), folder.getChildFile("user"));
        return new QuorlinthAudioProcessor();
    }();
    static auto* editor = dynamic_cast<QuorlinthAudioProcessorEditor*>(processor->createEditorIfNeeded());
    static auto* state = new Editing{*processor, *editor};
    return *state;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::initialiseJuce();
    auto& edits = editing();
    auto* processor = &edits.processor;
    static const auto fresh = fuzz::savedState(*processor);

    const auto input = fuzz::splitAtLastZero(data, size);
    if (!apply(*processor, test::hostBlock(input.state, input.stateSize)))
        return 0;
    const auto values = parameterValues(*processor);
    const auto properties = processor->properties.createCopy();
    const auto first = fuzz::savedState(*processor);

    fuzz::require(apply(*processor, first), "the state written after a load is accepted again");
    fuzz::require(parameterValues(*processor) == values, "it applies the same parameter values");
    fuzz::require(processor->properties.isEquivalentTo(properties) ||
                      processor->properties.createXml()->toString() == properties.createXml()->toString(),
                  "it applies the same properties");
    fuzz::require(fuzz::savedState(*processor) == first, "it writes itself byte for byte");

    const auto hash = fuzz::hashOf(data, size);
    if (input.numActions == 0)
        edits.actInTurn(hash);
    for (size_t i = 0; i < input.numActions; ++i)
        edits.act(input.actions[i], hash);

    // A new instance has no editor: the editor's own trees in "Attributes" come with the editor, not
    // with the state, so what the new instance writes is compared with itself.
    const auto edited = fuzz::savedState(*processor);
    {
        QuorlinthAudioProcessor reader;
        fuzz::require(apply(reader, edited),
                      "the state written after the editor's actions is accepted by a new instance");
        fuzz::require(parameterValues(reader) == parameterValues(*processor),
                      "the new instance applies the same parameter values");
        fuzz::require(reader.properties.isEquivalentTo(processor->properties),
                      "the new instance applies the same properties");
        const auto again = fuzz::savedState(reader);
        fuzz::require(apply(reader, again), "the new instance accepts what it wrote");
        fuzz::require(fuzz::savedState(reader) == again, "the new instance writes it again byte for byte");
    }

    apply(*processor, fresh);
    return 0;
}
