#pragma once

#include "framework/parameters/ModulationSource.h"
#include "framework/parameters/ModulatorConnection.h"
#include "framework/state/Serializable.h"

#include <atomic>
#include <functional>
#include <memory>
#include <unordered_map>

namespace vnt
{
/** Adds modulation from registered sources to host parameters. Connections arrive only from a
    loaded state, which is outside input: a connection whose source is not registered or whose
    target is no parameter is dropped at load. Kept, it would cost every parameter refresh the
    modulated path while the written state showed nothing of it. */
class ModulatorMatrix : public Serializable
{
public:
    using SourceConnections = std::unordered_map<juce::String, std::shared_ptr<ModulatorConnection>>;
    using ConnectionMap = std::unordered_map<juce::String, SourceConnections>;

    ModulatorMatrix();

    /** Sum of the terms of the target's connections, in normalised units; runs on the audio thread. */
    float sumModulation(const juce::String& targetId) const;
    static float applyModulationCurve(const ModulationSource& source, const ModulatorConnection& connection);
    void removeTarget(const juce::String& targetId);

    void serialize(juce::ValueTree& tree) override;
    void deserialize(const juce::ValueTree& tree) override;
    /** The "Modulators" record that `serialize` would write after `deserialize(incoming)`, without
        loading it: what a state about to be applied will carry. */
    juce::ValueTree recordAfterLoading(const juce::ValueTree& incoming) const;

    bool hasSources() const;
    /** Number of connections held, for inspection. */
    size_t getNumConnections() const;
    std::shared_ptr<ModulatorConnection> getConnection(const juce::String& targetId,
                                                       const juce::String& sourceId) const;

    mutable juce::ReadWriteLock lock;
    /** Whether any connection exists: every parameter update asks, and almost always the answer
        is no, so the common case costs one atomic load instead of the read lock. */
    std::atomic<bool> anyConnections{false};
    /** Counts changes of the connections, so that parameters that are refreshed only when touched
        also drop a modulation whose connection went away. */
    std::atomic<unsigned> connectionChanges{0};
    std::unordered_map<juce::String, ModulationSource*> sources;
    ConnectionMap connections;
    /** Whether a target id names a parameter; asked at load, on the message thread. The matrix
        cannot see the parameters itself: unset, every target id is taken. */
    std::function<bool(const juce::String&)> isTarget;

private:
    /** The connections `incoming` holds that have a registered source and an existing target. */
    ConnectionMap readConnections(const juce::ValueTree& incoming) const;
    static void writeConnections(const ConnectionMap& map, juce::ValueTree& tree);
};
} // namespace vnt
