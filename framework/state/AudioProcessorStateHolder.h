#pragma once

#include "framework/VersionManager.h"
#include "framework/cache/ValueFile.h"
#include "framework/parameters/ModulatorMatrix.h"
#include "framework/state/OwnKeys.h"
#include "framework/state/XmlTreeReader.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <map>
#include <memory>
#include <optional>

namespace vnt
{
class Serializable;
class Processor;

/** Everything that makes up one plug-in instance's state, and the saved-state format. */
class AudioProcessorStateHolder
{
public:
    /** `pluginKeys`: what the plug-in itself writes into "Properties", "Attributes" and the
        settings file, which the settings file is read with at once. */
    AudioProcessorStateHolder(juce::AudioProcessor& processor,
                              juce::AudioProcessorValueTreeState::ParameterLayout layout, OwnKeys pluginKeys = {});
    ~AudioProcessorStateHolder();

    /** Held while a state is read or applied. The trees belong to the message thread: the
        parameter state writes parameter values into its tree there on a timer, and the editor edits
        the others there. A host may call its state functions on a thread of its own (the VST3
        wrapper on Linux does while no editor is open), so such a call waits until the message
        thread is between two messages and keeps it there. On the message thread, or nested in
        another one, it costs nothing. */
    class TreeAccess
    {
    public:
        TreeAccess();

    private:
        std::optional<juce::MessageManagerLock> lock;
        JUCE_DECLARE_NON_COPYABLE(TreeAccess)
    };

    /** The preset tree: "Parameters", "Properties", "Serialized", "Modulators". */
    juce::ValueTree getState();
    /** The host's tree: the preset tree followed by "Attributes". */
    juce::ValueTree getStateWithAttributes();
    /** Applies a state or preset tree; the trees keep their identity and listeners. */
    void setState(juce::ValueTree tree);

    /** Where a tree read from outside comes from: a host's state carries "Attributes", which are
        applied too; a preset file's are not. */
    enum class Origin
    {
        hostState,
        presetFile
    };

    /** Reads a host state block (magic, length, XML text): an invalid tree for blocks that are too
        short and text that `XmlTreeReader` refuses under `readLimits`. */
    juce::ValueTree readStateBlock(const void* data, int sizeInBytes) const;
    /** Reads preset text the same way. */
    juce::ValueTree readStateText(const void* utf8, size_t numBytes) const;

    /** Applies a tree read from outside, unless the state the instance would then write, with any
        of its own values at their longest, could not be read back: then it returns false and
        changes nothing. */
    bool applyOutsideState(const juce::ValueTree& tree, Origin origin);

    /** The limits outside state text is read under, counting every name the instance writes. */
    XmlTreeReader::Limits readLimits() const;

    /** State text longer than this is refused unread: a real state is about a hundredth of it. */
    static constexpr int maxStateTextBytes = 8 * 1024 * 1024;
    /** The longest written "preset" path a preset load takes. */
    static constexpr size_t maxPresetPathBytes = 64 * 1024;

    /** Every name the instance writes, the framework's and the plug-in's, with its longest text. */
    const OwnKeys& getOwnKeys() const noexcept { return ownKeys; }

    juce::AudioProcessorValueTreeState parameterState;
    juce::ValueTree properties;
    juce::ValueTree attributes;
    cache::ValueFile settings;
    std::map<juce::String, Serializable*> serializables;
    std::map<juce::String, Processor*> processors;
    ModulatorMatrix modulators;
    std::atomic<double> ppqPosition{0.0};
    std::atomic<double> bpm{120.0};
    juce::int64 creationTimeMs;
    juce::ValueTree pendingState;
    juce::SpinLock pendingStateLock;
    std::shared_ptr<VersionManager> versionManager;

private:
    OwnKeys ownKeys;

    juce::ValueTree sanitiseParameters(const juce::ValueTree& incoming);
    void writeParameterValuesAsHeld();
    bool writesBackReadably(const juce::ValueTree& tree, Origin origin);
    void reportAppliedValues(const juce::ValueTree& applied);

    JUCE_DECLARE_NON_COPYABLE(AudioProcessorStateHolder)
};
} // namespace vnt
