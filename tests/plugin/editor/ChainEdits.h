#pragma once

#include "plugin/processor/QuorlinthAudioProcessor.h"

namespace test
{
/** Applies the processor's own state with its chain record's "enabled" and the selections
    "sel_pro" and "sel_cur" replaced; a void value leaves the property out. */
inline void applySelections(QuorlinthAudioProcessor& processor, const juce::var& enabled,
                            const juce::var& selectedStage, const juce::var& selectedCurve)
{
    auto state = processor.getState();
    auto properties = state.getChildWithName("Properties");
    const auto set = [](juce::ValueTree tree, const juce::Identifier& id, const juce::var& v)
    {
        if (v.isVoid())
            tree.removeProperty(id, nullptr);
        else
            tree.setProperty(id, v, nullptr);
    };
    set(state.getChildWithName("Serialized").getChildWithName("p"), "enabled", enabled);
    set(properties, "sel_pro", selectedStage);
    set(properties, "sel_cur", selectedCurve);
    processor.setState(state);
}

/** Makes the stage in the last slot active, as the stage tabs' add does. */
inline void addStage(QuorlinthAudioProcessor& processor)
{
    auto& chain = processor.engine;
    {
        const juce::SpinLock::ScopedLockType sl(chain.lock);
        chain.processors.back()->position = static_cast<float>(chain.enabled) - 0.5f;
        ++chain.enabled;
        chain.sortProcessors();
    }
    chain.listeners.call([](auto& l) { l.chainChanged(); });
}

/** Makes the last active stage inactive, as the stage tabs' delete of that stage does. */
inline void removeLastStage(QuorlinthAudioProcessor& processor)
{
    auto& chain = processor.engine;
    {
        const juce::SpinLock::ScopedLockType sl(chain.lock);
        if (chain.enabled == 0)
            return;
        --chain.enabled;
        chain.processors[static_cast<size_t>(chain.enabled)]->position += static_cast<float>(chain.processors.size());
        chain.sortProcessors();
    }
    chain.listeners.call([](auto& l) { l.chainChanged(); });
}

/** Moves the active stage at `from` behind the other active ones, as a tab drag does. */
inline void moveToEnd(QuorlinthAudioProcessor& processor, int from)
{
    auto& chain = processor.engine;
    {
        const juce::SpinLock::ScopedLockType sl(chain.lock);
        chain.processors[static_cast<size_t>(from)]->position = static_cast<float>(chain.enabled) - 0.5f;
        chain.sortProcessors();
    }
    chain.listeners.call([](auto& l) { l.chainChanged(); });
}
} // namespace test
