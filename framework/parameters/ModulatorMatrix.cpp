/*
 * Implements the modulation matrix: the audio thread sums, for one target, the curved terms of its
 * connections under the read lock, while state loads on the message thread build a fresh
 * connection map first and only swap it in under the write lock. Loading keeps a connection only
 * when its source is registered and its target passes `isTarget`, and unreadable numbers fall back
 * to the defaults. Each swap or removal also updates `anyConnections` and bumps
 * `connectionChanges`, so that readers can skip the lock and touched-only parameters notice the
 * change.
 */
#include "framework/parameters/ModulatorMatrix.h"

#include "framework/state/Keys.h"
#include "framework/state/StoredNumber.h"

#include <cmath>

namespace vnt
{
ModulatorMatrix::ModulatorMatrix() : Serializable(keys::Modulators.toString()) {}

float ModulatorMatrix::applyModulationCurve(const ModulationSource& source, const ModulatorConnection& connection)
{
    float p = std::pow(source.getOutput() * 0.5f + 0.5f, connection.curve.load());
    if (connection.bipolar.load())
        p = p * 2.0f - 1.0f;
    return p * source.getAmount() * connection.depth.load();
}

float ModulatorMatrix::sumModulation(const juce::String& targetId) const
{
    // One atomic load answers the common case of no connections without taking the lock.
    if (!anyConnections.load(std::memory_order_acquire))
        return 0.0f;
    const juce::ScopedReadLock sl(lock);
    const auto target = connections.find(targetId);
    if (target == connections.end())
        return 0.0f;

    float sum = 0.0f;
    for (const auto& [sourceId, connection] : target->second)
    {
        const auto source = sources.find(sourceId); // find, never operator[]: no entry is added
        // A source registered as null adds nothing rather than being dereferenced.
        if (source != sources.end() && source->second != nullptr)
            sum += applyModulationCurve(*source->second, *connection);
    }
    return sum;
}

void ModulatorMatrix::removeTarget(const juce::String& targetId)
{
    SourceConnections removed;
    {
        const juce::ScopedWriteLock sl(lock);
        const auto target = connections.find(targetId);
        if (target == connections.end())
            return;
        // The swap empties the map entry, so the connections' shared pointers are released after
        // the lock is gone rather than while the audio thread waits.
        removed.swap(target->second);
        connections.erase(target);
        anyConnections = !connections.empty();
        ++connectionChanges;
    }
    // `removed` is destroyed here, outside the lock.
}

namespace
{
/** A stored connection value, or `fallback` when it is missing, no number, or one that would
    make a term non-finite. */
float readConnectionValue(const juce::var& stored, float fallback, bool positive)
{
    double value = 0.0;
    if (stored.isVoid() || !readStoredNumber(stored, value))
        return fallback;
    const auto single = static_cast<float>(value);
    // A double too large for a float turns infinite here and falls back; for the curve, zero and
    // negatives fall back to 1, since a curve of -1 on output -1 would give pow(0, -1), which is
    // infinite.
    if (!std::isfinite(single) || (positive && !(single > 0.0f)))
        return fallback;
    return single;
}
} // namespace

void ModulatorMatrix::writeConnections(const ConnectionMap& map, juce::ValueTree& tree)
{
    for (const auto& [targetId, inner] : map)
    {
        // getOrCreate merges into children already present, so writing into a non-empty tree adds
        // or overwrites properties rather than duplicating targets.
        auto targetTree = tree.getOrCreateChildWithName(targetId, nullptr);
        for (const auto& [sourceId, connection] : inner)
        {
            auto sourceTree = targetTree.getOrCreateChildWithName(sourceId, nullptr);
            sourceTree.setProperty("Depth", static_cast<double>(connection->depth.load()), nullptr);
            sourceTree.setProperty("Bipolar", connection->bipolar.load(), nullptr);
            sourceTree.setProperty("Curve", static_cast<double>(connection->curve.load()), nullptr);
        }
    }
}

void ModulatorMatrix::serialize(juce::ValueTree& tree)
{
    const juce::ScopedReadLock sl(lock);
    writeConnections(connections, tree);
}

ModulatorMatrix::ConnectionMap ModulatorMatrix::readConnections(const juce::ValueTree& incoming) const
{
    ConnectionMap fresh;
    // `sources` changes only on the message thread, as loads do; the lock keeps a reader honest.
    const juce::ScopedReadLock sl(lock);
    // With no registered sources, every stored connection is dropped.
    if (sources.empty())
        return fresh;
    for (const auto& target : incoming)
    {
        const auto targetId = target.getType().toString();
        // An unset `isTarget` accepts every non-empty id.
        if (targetId.isEmpty() || (isTarget && !isTarget(targetId)))
            continue;
        for (const auto& source : target)
        {
            const auto sourceId = source.getType().toString();
            const auto registered = sources.find(sourceId);
            if (registered == sources.end() || registered->second == nullptr)
                continue;
            auto connection = std::make_shared<ModulatorConnection>();
            connection->depth = readConnectionValue(source.getProperty("Depth"), 0.25f, false);
            // A missing Bipolar property counts as bipolar, matching the connection's default.
            connection->bipolar = static_cast<bool>(source.getProperty("Bipolar", true));
            connection->curve = readConnectionValue(source.getProperty("Curve"), 1.0f, true);
            // When a target holds the same source twice, the later child wins.
            fresh[targetId][sourceId] = std::move(connection);
        }
    }
    return fresh;
}

juce::ValueTree ModulatorMatrix::recordAfterLoading(const juce::ValueTree& incoming) const
{
    juce::ValueTree record(id);
    writeConnections(readConnections(incoming), record);
    return record;
}

void ModulatorMatrix::deserialize(const juce::ValueTree& tree)
{
    // The map is read before the write lock is taken, so the audio thread's read lock waits only
    // for the swap.
    auto fresh = readConnections(tree);
    {
        const juce::ScopedWriteLock sl(lock);
        connections.swap(fresh);
        anyConnections = !connections.empty();
        ++connectionChanges;
    }
    // The previous map, now in `fresh`, is destroyed here, outside the lock.
}

bool ModulatorMatrix::hasSources() const
{
    const juce::ScopedReadLock sl(lock);
    return !sources.empty();
}

size_t ModulatorMatrix::getNumConnections() const
{
    const juce::ScopedReadLock sl(lock);
    size_t n = 0;
    for (const auto& entry : connections)
        n += entry.second.size();
    return n;
}

std::shared_ptr<ModulatorConnection> ModulatorMatrix::getConnection(const juce::String& targetId,
                                                                    const juce::String& sourceId) const
{
    const juce::ScopedReadLock sl(lock);
    const auto target = connections.find(targetId);
    if (target == connections.end())
        return {};
    const auto found = target->second.find(sourceId);
    // The returned shared pointer keeps the connection alive even if a later load or removal drops
    // it from the map.
    return found == target->second.end() ? nullptr : found->second;
}
} // namespace vnt
