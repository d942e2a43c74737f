#pragma once

#include "framework/state/OwnKeys.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

// The plug-in's stored settings: the names it writes into "Properties", "Attributes" and the
// settings file, and the one reading of each that the processor, the menus and the display share.
namespace storedSettings
{
/** Every name the plug-in writes, with its longest text, for the framework's state holder. */
vnt::OwnKeys ownKeys();

inline constexpr int defaultFftOrder = 11;
inline constexpr int defaultOverlap = 8;
/** The menu's blur for a missing value: 0.35 in single precision. */
inline constexpr float defaultMenuBlur = 0.35f;
/** The display's blur for a missing value, and the blur of a value that is no blur at all. */
inline constexpr float defaultDisplayBlur = 0.25f;

/** "limiter" of "Properties": on unless it holds off. */
bool readLimiter(const juce::ValueTree& properties);
/** "fftlock" of "Attributes": off unless it holds on. */
bool readFftLock(const juce::ValueTree& attributes);
/** "fftorder" of "Properties" as stored, not limited to what the engine runs; 11 when it holds no
    whole number. */
int readStoredFftOrder(const juce::ValueTree& properties);
/** "overlaporder" of "Properties" as stored, not limited; 8 when it holds no whole number. */
int readStoredOverlap(const juce::ValueTree& properties);
/** A stored transform setting as `readStoredFftOrder` or `readStoredOverlap` reads it, by key. */
int readStoredTransform(const juce::ValueTree& properties, const juce::Identifier& key);
/** An integer setting ("sel_pro", "sel_cur") limited to low … high; `fallback` when it holds no
    whole number. */
int readSelection(const juce::ValueTree& tree, const juce::Identifier& key, int fallback, int low, int high);
/** "blur" of the settings values, 0 … 1: nothing when missing (each reader then keeps its own
    default), 0.25 when present but no number within 0 … 1. */
std::optional<float> readBlur(const juce::var* stored);
} // namespace storedSettings
