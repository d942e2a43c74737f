#pragma once

#include "framework/parameters/ModulationSource.h"
#include "framework/parameters/ModulatorConnection.h"
#include "framework/state/Serializable.h"

#include <atomic>
#include <memory>
#include <unordered_map>

namespace vnt
{
/** Adds modulation from registered sources to host parameters. Connections arrive only from a
    loaded state; a connection whose source is not registered contributes nothing. */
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
};
} // namespace vnt
