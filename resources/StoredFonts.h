#pragma once

#include <juce_graphics/juce_graphics.h>

// The fonts the editor draws with, carried inside the module and registered from memory, so text
// keeps its look on machines that have none of them installed. The module holds one set, made on
// the first call of any of these functions and released when the module unloads.
//
// Each font holds the default height 14: take a copy and set its own height (withHeight) to draw.
// Draw text only through these fonts, never by family name (the system's font configuration never
// sees memory fonts), and never derive one with withStyle, boldened or italicised, which drop the
// stored typeface for a lookup by name.
namespace vnt::fonts
{
const juce::Font& robotoMonoExtraLight();
const juce::Font& robotoMonoThin();
const juce::Font& robotoMonoSemiBold();
const juce::Font& montserratBlack();
const juce::Font& montserratBlackItalic();
const juce::Font& montserratBold();
const juce::Font& montserratBoldItalic();
const juce::Font& montserratExtraBold();
const juce::Font& montserratExtraBoldItalic();
const juce::Font& montserratExtraLight();
const juce::Font& montserratExtraLightItalic();
const juce::Font& montserratItalic();
const juce::Font& montserratLight();
const juce::Font& montserratLightItalic();
const juce::Font& montserratMedium();
const juce::Font& montserratMediumItalic();
const juce::Font& montserratRegular();
const juce::Font& montserratSemiBold();
const juce::Font& montserratSemiBoldItalic();
const juce::Font& montserratThin();
const juce::Font& montserratThinItalic();
} // namespace vnt::fonts
