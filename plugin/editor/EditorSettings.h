#pragma once

#include "framework/state/AudioProcessorStateHolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// The colour and selection settings that the whole editor shares, kept in the state holder's
// "Properties" (travelling with presets and projects) and, for the accent, copied into "Attributes"
// (which only the host's project keeps), and the small pieces of look and menus that the editor's
// parts share. All of them run on the message thread.
//
// Colours are stored as juce::Colour::toString text ("ff0000ff"), the selections as integers.

/** "colour" of "Properties": the accent, the colour of the selected stage slot. */
juce::Colour getAccentColour(vnt::AudioProcessorStateHolder& holder);
/** Writes the accent into "Properties", then into "Attributes". */
void setAccentColour(vnt::AudioProcessorStateHolder& holder, juce::Colour colour);

/** The colour of stage slot `slot` (0 … 4, in chain order); the default accent when none is stored
    or the slot does not exist. */
juce::Colour getStoredColour(vnt::AudioProcessorStateHolder& holder, int slot);
/** Stores a slot's colour; the accent follows when the slot is the selected one. Slots outside
    0 … 4 are ignored. */
void setStoredColour(vnt::AudioProcessorStateHolder& holder, int slot, juce::Colour colour);
/** Selects a slot: "sel_pro" becomes `slot`, and its stored colour, as drawn, becomes the accent
    (written as `juce::Colour::toString` text, whatever text the slot holds). */
void selectStoredColour(vnt::AudioProcessorStateHolder& holder, int slot);
/** Moves slot `from`'s colour to slot `to`; the slots between shift by one towards `from`. */
void moveStoredColour(vnt::AudioProcessorStateHolder& holder, int from, int to);

/** "sel_pro": the selected stage as its slot in chain order, 0 … 4 (0 when missing or not a number;
    a foreign state's value outside the slots is limited to them). */
int getSelectedProcessor(vnt::AudioProcessorStateHolder& holder);
/** "sel_cur" = `curve`. */
void setSelectedCurve(vnt::AudioProcessorStateHolder& holder, int curve);
/** "sel_cur": the selected curve, 0 ("Input") … 6 ("Output"); 3 ("Threshold") when missing or not
    a number, and limited to that range. */
int getSelectedCurve(vnt::AudioProcessorStateHolder& holder);

/** A colour per node index: the accent's hue turned half a circle on every other index and
    drifting by a sixteenth of a turn per index, at full brightness. */
juce::Colour getIndexedColour(vnt::AudioProcessorStateHolder& holder, int index);

/** Thin white separators on the left and/or right edge of a tab's bounds (in the tab's own
    coordinates), covering the middle half of its height; `amount` 1 draws them at alpha 0.35. */
void drawInsertionMarkers(juce::Graphics& g, juce::Rectangle<int> bounds, float amount, bool left, bool right);

/** A fade value as an alpha byte, limited to 0 … 1 first. */
juce::uint8 fadeAlpha(float fade);

/** Appends the editing tips, disabled, that the title menu and the curve menus show. */
void addEditingTips(juce::PopupMenu& menu);

/** A fresh stage slot colour: a random hue from the process's randomly seeded generator,
    saturation 0.75, brightness 0.5, opaque. */
juce::Colour makeRandomSlotColour();

/** A fresh colour for stage slot `slot`, as `makeRandomSlotColour` makes them, but with its hue near
    the middle of the widest hue gap that the other slots' stored colours leave (a random hue when
    no other slot has one): colours made one after another, as for a fresh instance's five slots,
    stay at least a tenth of a turn apart. */
juce::Colour makeDistinctSlotColour(vnt::AudioProcessorStateHolder& holder, int slot);

/** A hue (0 … 1) in the widest gap between `hues` on the colour circle, at `where` (0 … 1) across
    its middle tenth; `where` itself when there are no hues. */
float hueInWidestGap(std::vector<float> hues, float where);

/** "blur" of the settings values: the opacity of the display's glow, 0 … 1. A missing value, or one
    that is not a finite number within 0 … 1, gives 0.25. */
float getBlurAmount(vnt::AudioProcessorStateHolder& holder);
