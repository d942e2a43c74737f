#pragma once

#include "framework/Processor.h"
#include "framework/state/StoredNumber.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace vnt
{
/** An ordered list of processing stages, of which the first `enabled` are active.

    Order is kept by the stages' positions: after every sort they are exactly 0 … n - 1. A writer
    expresses a move by giving a stage a key between or beyond the integers (k + 0.5, k - 0.5, n)
    and then sorts. Every change of order or active count takes `lock`, changes positions and
    `enabled`, calls `sortProcessors`, releases `lock` and then calls the listeners. */
template <typename T> class Chain : public Processor
{
public:
    /** Told, on the thread that made the change and after `lock` is released, about every change of
        order or active count. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void chainChanged() = 0;
    };

    Chain(AudioProcessorStateHolder* holderToUse, const juce::String& idToUse, const juce::String& nameToUse)
        : Processor(holderToUse, idToUse, nameToUse, nullptr)
    {
    }

    ~Chain() override
    {
        listeners.clear();
        for (auto& processor : processors)
            processor.reset();
    }

    /** Writes each stage's position under its id, then "enabled". The editor may be sorting, so the
        stage list is read under `lock`; the tree, which allocates and tells its listeners, is
        written only after the lock is released, so the audio thread never spins behind it. */
    void serialize(juce::ValueTree& tree) override
    {
        std::vector<std::pair<juce::String, float>> positions(processors.size()); // stages are never added later
        int active = 0;
        {
            const juce::SpinLock::ScopedLockType scope(lock);
            for (size_t i = 0; i < positions.size() && i < processors.size(); ++i)
                positions[i] = {processors[i]->id, processors[i]->position};
            active = enabled;
        }
        for (const auto& [stageId, stagePosition] : positions)
            tree.setProperty(juce::Identifier(stageId), static_cast<double>(stagePosition), nullptr);
        tree.setProperty(enabledId(), active, nullptr);
    }

    /** Restores positions and the active count. A missing, non-numeric or non-finite position puts
        the stage behind all others; an active count outside 0 … n is limited to that range. */
    void deserialize(const juce::ValueTree& tree) override
    {
        {
            const juce::SpinLock::ScopedLockType scope(lock);
            const auto count = static_cast<double>(processors.size());
            for (auto& processor : processors)
            {
                double stored = count;
                if (!readStoredNumber(tree.getProperty(juce::Identifier(processor->id)), stored))
                    stored = count;
                // Any finite key orders the same way once clamped into float range.
                processor->position = static_cast<float>(std::clamp(stored, -1.0e30, 1.0e30));
            }

            double active = 0.0;
            if (!readStoredNumber(tree.getProperty(enabledId()), active))
                active = 0.0;
            enabled = static_cast<int>(std::clamp(active, 0.0, count));
            sortProcessors();
        }
        listeners.call([](Listener& l) { l.chainChanged(); });
    }

    /** Prepares every stage, active or not, so that a stage can run the moment it is activated. */
    void prepare(ProcessSpec newSpec) override
    {
        const juce::SpinLock::ScopedLockType scope(lock);
        spec = newSpec;
        for (auto& processor : processors)
            processor->prepare(spec);
    }

    void process(ProcessContext& context) override
    {
        const juce::SpinLock::ScopedLockType scope(lock);
        for (int i = 0; i < enabled; ++i)
            processors[static_cast<size_t>(i)]->process(context);
    }

    int getSummedValue() override
    {
        const juce::SpinLock::ScopedLockType scope(lock);
        int sum = 0;
        for (int i = 0; i < enabled; ++i)
            sum += processors[static_cast<size_t>(i)]->getSummedValue();
        return sum;
    }

    /** Re-establishes the order from the positions: the active stages keep their relative order at
        the front, the inactive ones follow in name order; positions become 0 … n - 1. The caller
        holds `lock`. Stable and allocation-free (the list is short). */
    void sortProcessors()
    {
        stableSort([](const T& a, const T& b) { return a.position < b.position; });
        renumber();

        const auto active = static_cast<float>(enabled);
        stableSort(
            [active](const T& a, const T& b)
            {
                if (a.position >= active && b.position >= active)
                    return a.name < b.name;
                return a.position < b.position;
            });
        renumber();
    }

    /** Appends a stage, as the new last active stage when `enable` is set, and prepares it when the
        chain is already prepared. Used while the owner is being built. */
    void addProcessor(std::unique_ptr<T> processor, bool enable)
    {
        {
            const juce::SpinLock::ScopedLockType scope(lock);
            auto* added = processor.get();
            processors.push_back(std::move(processor));
            if (enable)
            {
                added->position = static_cast<float>(enabled) - 0.5f;
                ++enabled;
            }
            else
            {
                added->position = static_cast<float>(processors.size());
            }

            if (spec.isPrepared())
                added->prepare(spec);
            sortProcessors();
        }
        listeners.call([](Listener& l) { l.chainChanged(); });
    }

    ProcessSpec spec;
    std::vector<std::unique_ptr<T>> processors;
    int enabled = 0;
    juce::SpinLock lock;
    juce::ListenerList<Listener> listeners;

private:
    static const juce::Identifier& enabledId()
    {
        static const juce::Identifier identifier{"enabled"};
        return identifier;
    }

    template <typename Less> void stableSort(Less less)
    {
        for (size_t i = 1; i < processors.size(); ++i)
            for (size_t j = i; j > 0 && less(*processors[j], *processors[j - 1]); --j)
                std::swap(processors[j], processors[j - 1]);
    }

    void renumber()
    {
        for (size_t i = 0; i < processors.size(); ++i)
            processors[i]->position = static_cast<float>(i);
    }
};
} // namespace vnt
