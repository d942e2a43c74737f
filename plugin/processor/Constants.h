#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <array>

/** "colour_" followed by the slot number: the stage slot's colour property. */
juce::Identifier makeColourId(int index);

namespace constants
{
// Curve parameter suffixes.
inline const juce::String leftSuffix{"l"};
inline const juce::String rightSuffix{"r"};
inline const juce::String xSuffix{"x"};
inline const juce::String ySuffix{"y"};
inline const juce::String wSuffix{"w"};
inline const juce::String qSuffix{"q"};
inline const juce::String onSuffix{"on"};

/** Stage types; the index is the value of a stage's "Type". */
inline const juce::StringArray typeNames{"Downwards", "Upwards", "Gate", "Delay", "Resonator", "Morph"};
/** Curves; the index is the curve number. */
inline const juce::StringArray curveNames{"Input", "Smooth", "Amount", "Threshold", "Attack", "Release", "Output"};

inline constexpr int numStages = 5;
inline constexpr int numCurves = 7;
inline constexpr int numNodes = 16;

/** Stage slot colour properties, by slot. */
inline const std::array<juce::Identifier, numStages> colourIds{makeColourId(0), makeColourId(1), makeColourId(2),
                                                               makeColourId(3), makeColourId(4)};

/** Accent colour used when none is stored. */
inline const juce::Colour defaultAccentColour{0xff0000ffu};
} // namespace constants
