/*
 * Reads and writes the editor's shared colour and selection settings in the holder's properties,
 * plus small drawing and menu helpers that the editor's parts share. Each stage slot keeps its
 * colour as text under its own identifier. The accent is a copy of the selected slot's colour,
 * written to both properties and attributes by `writeAccentText`, so `setStoredColour` and
 * `selectStoredColour` keep it in step with the selection. New slot colours are spread apart by
 * `hueInWidestGap`, which works from the other slots' stored hues.
 */
#include "plugin/editor/EditorSettings.h"

#include "framework/state/Keys.h"
#include "framework/state/StoredValue.h"
#include "plugin/processor/Constants.h"
#include "plugin/processor/StoredSettings.h"

#include <algorithm>
#include <cmath>

namespace
{
// Serves as the fallback text for slots that do not exist and for missing neighbours during a
// move; its parsed colour is the fallback for `readColour`.
const juce::String defaultColourText{"ff0000ff"};
const juce::Colour defaultColour{juce::Colour::fromString(defaultColourText)};

bool isSlot(int slot)
{
    return slot >= 0 && slot < constants::numStages;
}

const juce::Identifier& slotId(int slot)
{
    return constants::colourIds[static_cast<size_t>(slot)];
}

// Both trees get the same text, properties first, so the accent read back from properties and the
// copy kept in attributes agree.
void writeAccentText(vnt::AudioProcessorStateHolder& holder, const juce::var& text)
{
    holder.properties.setProperty(vnt::keys::colour, text, nullptr);
    holder.attributes.setProperty(vnt::keys::colour, text, nullptr);
}
} // namespace

juce::Colour getAccentColour(vnt::AudioProcessorStateHolder& holder)
{
    return vnt::stored::readColour(holder.properties, vnt::keys::colour, defaultColour);
}

void setAccentColour(vnt::AudioProcessorStateHolder& holder, juce::Colour colour)
{
    writeAccentText(holder, colour.toString());
}

juce::Colour getStoredColour(vnt::AudioProcessorStateHolder& holder, int slot)
{
    if (!isSlot(slot))
        return juce::Colour::fromString(defaultColourText);
    return vnt::stored::readColour(holder.properties, slotId(slot), defaultColour);
}

void setStoredColour(vnt::AudioProcessorStateHolder& holder, int slot, juce::Colour colour)
{
    if (!isSlot(slot))
        return;
    holder.properties.setProperty(slotId(slot), colour.toString(), nullptr);
    // Only a change to the selected slot reaches the accent; recolouring any other slot leaves it
    // as it is.
    if (slot == getSelectedProcessor(holder))
        setAccentColour(holder, colour);
}

void selectStoredColour(vnt::AudioProcessorStateHolder& holder, int slot)
{
    if (!isSlot(slot))
        return;
    holder.properties.setProperty(vnt::keys::sel_pro, slot, nullptr);
    // The colour as drawn, not the stored text: a state may carry any text as a colour, and a copy
    // of it must not grow the next saved state beyond what can be read again.
    writeAccentText(holder, vnt::stored::colourText(holder.properties, slotId(slot), defaultColour));
}

void moveStoredColour(vnt::AudioProcessorStateHolder& holder, int from, int to)
{
    if (!isSlot(from) || !isSlot(to))
        return;

    auto& props = holder.properties;
    // A slot without a value moves as that missing value: the target then reads as transparent black.
    const juce::var saved = props.getProperty(slotId(from));
    // Shifts each slot between the two one step towards `from`, then puts the saved value at `to`.
    // With `from` 1 and `to` 3: slot 1 takes slot 2's value, slot 2 takes slot 3's, and slot 3
    // takes the old slot 1.
    if (from < to)
        for (int k = from; k < to; ++k)
            props.setProperty(slotId(k), props.getProperty(slotId(k + 1), defaultColourText), nullptr);
    else
        for (int k = from; k > to; --k)
            props.setProperty(slotId(k), props.getProperty(slotId(k - 1), defaultColourText), nullptr);
    props.setProperty(slotId(to), saved, nullptr);
}

int getSelectedProcessor(vnt::AudioProcessorStateHolder& holder)
{
    return storedSettings::readSelection(holder.properties, vnt::keys::sel_pro, 0, 0, constants::numStages - 1);
}

void setSelectedCurve(vnt::AudioProcessorStateHolder& holder, int curve)
{
    holder.properties.setProperty(vnt::keys::sel_cur, curve, nullptr);
}

int getSelectedCurve(vnt::AudioProcessorStateHolder& holder)
{
    return storedSettings::readSelection(holder.properties, vnt::keys::sel_cur, 3, 0, constants::numCurves - 1);
}

juce::Colour getIndexedColour(vnt::AudioProcessorStateHolder& holder, int index)
{
    const auto accent = getAccentColour(holder);
    // `odd` is k's parity, kept at 0 or 1 even for a negative k. Index 0 gives k 1, turning the
    // hue by 0.5 + 0.0625. Index 1 gives k 2, turning it by only 0.125. The sum may exceed 1 and
    // is passed on unwrapped.
    const int k = index + 1;
    const int odd = ((k % 2) + 2) % 2;
    const float hue = accent.getHue() + 0.5f * static_cast<float>(odd) + 0.0625f * static_cast<float>(k);
    return juce::Colour(hue, accent.getSaturation(), accent.getBrightness(), accent.getAlpha()).withBrightness(1.0f);
}

void drawInsertionMarkers(juce::Graphics& g, juce::Rectangle<int> bounds, float amount, bool left, bool right)
{
    // `amount` 1 gives a = 0.35, which becomes alpha 89 (0.35 × 255 = 89.25, rounded). A product
    // at or above 1 is clamped to 255.
    const float a = amount * 0.35f;
    // NaN counts as no marker at all.
    const auto alpha = !(a > 0.0f) ? juce::uint8(0)
                       : a >= 1.0f ? juce::uint8(255)
                                   : static_cast<juce::uint8>(juce::roundToInt(a * 255.0f));
    // The rows run from a quarter to three quarters of the height, truncated. A height of 1 gives
    // top 0 and bottom 0, so nothing is drawn.
    const int top = static_cast<int>(static_cast<float>(bounds.getHeight()) * 0.25f);
    const int bottom = static_cast<int>(static_cast<float>(bounds.getHeight()) * 0.75f);
    if (bottom <= top)
        return;

    g.setColour(juce::Colours::white.withAlpha(alpha));
    if (left)
        g.fillRect(0, top, 1, bottom - top);
    if (right)
        g.fillRect(bounds.getWidth() - 1, top, 1, bottom - top);
}

juce::uint8 fadeAlpha(float fade)
{
    // For example, a fade of 0.25 gives 63.75, which rounds to 64.
    return static_cast<juce::uint8>(juce::roundToInt(juce::jlimit(0.0f, 1.0f, fade) * 255.0f));
}

void addEditingTips(juce::PopupMenu& menu)
{
    for (const auto* tip :
         {"Single-Click a node to edit!", "Double-Click to add/remove a node!",
          "Scroll on a node to adjust width! (Cmd/Ctrl for Q)", "Hold Shift to only drag one of the end nodes!",
          "Hold Cmd/Ctrl to drag all nodes at once!"})
        menu.addItem(tip, false, false, nullptr);
}

juce::Colour makeRandomSlotColour()
{
    // A generator seeded with the clock would give slots made within a second all but one hue.
    return juce::Colour(juce::Random::getSystemRandom().nextFloat(), 0.75f, 0.5f, 1.0f);
}

juce::Colour makeDistinctSlotColour(vnt::AudioProcessorStateHolder& holder, int slot)
{
    std::vector<float> hues;
    // Only slots that hold a property count. The slot being recoloured is skipped, so its old
    // colour does not push the new one away.
    for (int other = 0; other < constants::numStages; ++other)
        if (other != slot && holder.properties.hasProperty(slotId(other)))
            hues.push_back(getStoredColour(holder, other).getHue());
    if (hues.empty())
        return makeRandomSlotColour();
    const float hue = hueInWidestGap(std::move(hues), juce::Random::getSystemRandom().nextFloat());
    return juce::Colour(hue, 0.75f, 0.5f, 1.0f);
}

float hueInWidestGap(std::vector<float> hues, float where)
{
    if (hues.empty())
        return where;
    // Wraps each hue onto the circle 0 … 1, so 1.25 becomes 0.25; a non-finite hue becomes 0.
    for (auto& hue : hues)
        hue = std::isfinite(hue) ? hue - std::floor(hue) : 0.0f;
    std::sort(hues.begin(), hues.end());

    // The gap across the top of the circle first, so that a single hue gets the opposite one.
    float start = hues.back();
    // Hues 0.2 and 0.9 give a gap of 0.2 + 1 − 0.9 = 0.3 starting at 0.9. A single hue h gives a
    // gap of a full turn starting at h.
    float gap = hues.front() + 1.0f - hues.back();
    for (size_t i = 1; i < hues.size(); ++i)
    {
        // The comparison is strict, so among equal gaps the first one found is kept, with the gap
        // across the top checked first.
        if (hues[i] - hues[i - 1] > gap)
        {
            start = hues[i - 1];
            gap = hues[i] - hues[i - 1];
        }
    }
    // Within the gap's middle tenth: four hues leave a gap of at least a quarter turn, so the new
    // one stays at least 0.1 from each.
    const float hue = start + gap * (0.45f + 0.1f * juce::jlimit(0.0f, 1.0f, where));
    // A single hue 0.8 gives 0.8 + 0.5 = 1.3, which wraps to 0.3.
    return hue - std::floor(hue);
}

float getBlurAmount(vnt::AudioProcessorStateHolder& holder)
{
    // `readBlur` yields no value for an unusable setting, and the default takes its place.
    return storedSettings::readBlur(holder.settings.getVarPointer(vnt::keys::blur))
        .value_or(storedSettings::defaultDisplayBlur);
}
