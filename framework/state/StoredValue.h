#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace vnt::stored
{
// The one reading of a value kept in a saved state, a preset or the settings file, shared by
// whoever reads it (the audio side's listener, the editor, the menus). A value holds either what
// JUCE makes of what the program wrote (in memory a bool, int or double; read back from XML the
// text JUCE wrote for it: "1"/"0", decimal digits, its text of a double) or anything at all from
// outside. Text the program never writes reads as missing, so that every reader falls back to the
// same default.

/** A switch: a bool, the number 0 or 1, or the text "0" or "1"; `fallback` for anything else. */
bool readSwitch(const juce::var& value, bool fallback);

/** A finite number: an int, int64 or double, or text in the form JUCE writes numbers (an optional
    '-', digits, an optional fraction and an optional exponent). Nothing for a bool, any other text
    or a value that is not finite. */
std::optional<double> readNumber(const juce::var& value);

/** A whole number: an int, int64 or finite double (in memory, as the program holds them; a double
    is cut towards zero, and any number limited to int's range), or text of decimal digits with an
    optional '-' within int's range. Nothing for anything else. */
std::optional<int> readInteger(const juce::var& value);

/** The colour the editor draws from `key` of `tree`: JUCE's reading of hexadecimal ARGB text, of
    whatever the property holds; `fallback` when the tree has no such property. */
juce::Colour readColour(const juce::ValueTree& tree, const juce::Identifier& key, juce::Colour fallback);

/** The text of the colour that `readColour` gives: what a copy of a stored colour writes, so that a
    copy is never longer than a colour's text however long the stored text was. */
juce::String colourText(const juce::ValueTree& tree, const juce::Identifier& key, juce::Colour fallback);

/** The longest text written for a colour ("ffffffff"). */
inline constexpr size_t longestColourText = 8;
/** The longest text written for a switch ("1"). */
inline constexpr size_t longestSwitchText = 1;
/** Longer than any text JUCE writes for an int or a double. */
inline constexpr size_t longestNumberText = 32;
} // namespace vnt::stored
