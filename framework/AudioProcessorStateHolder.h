#pragma once

#include "framework/ModulatorMatrix.h"
#include "framework/VersionManager.h"
#include "framework/cache/ValueFile.h"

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
    AudioProcessorStateHolder(juce::AudioProcessor& processor,
                              juce::AudioProcessorValueTreeState::ParameterLayout layout);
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

    /** Reads a host state block (magic, length, XML text). Refuses blocks that are too short, text
        longer than `maxStateTextBytes`, text that `XmlTextCheck` refuses and text that does not
        parse. */
    static std::unique_ptr<juce::XmlElement> readStateBlock(const void* data, int sizeInBytes);
    /** Parses preset text with the same refusals. */
    static std::unique_ptr<juce::XmlElement> parseStateText(const juce::String& text);

    /** State text longer than this is refused unread: a real state is about a hundredth of it. */
    static constexpr int maxStateTextBytes = 8 * 1024 * 1024;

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
    juce::ValueTree sanitiseParameters(const juce::ValueTree& incoming);
    void reportAppliedValues(const juce::ValueTree& applied);

    JUCE_DECLARE_NON_COPYABLE(AudioProcessorStateHolder)
};
} // namespace vnt
