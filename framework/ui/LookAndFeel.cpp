/*
 * Draws popup menus, tooltips and sliders for the framework's editors, reading the accent and
 * interface scale from the state holder at each call, so a change shows at the next repaint. A
 * menu item's text is split at its first '@' into a left label and a right-aligned, accent-tinted
 * part. Tooltip sizing and drawing go through the same text layout, so the box measured by
 * getTooltipBounds is the one drawTooltip fills. The logo is decoded from the embedded SVG once
 * per process.
 */
#include "framework/ui/LookAndFeel.h"

#include "framework/state/AudioProcessorStateHolder.h"
#include "framework/state/Keys.h"
#include "framework/state/StoredValue.h"
#include "framework/ui/AccentColour.h"
#include "resources/StoredFonts.h"

#include <cmath>

namespace vnt::style
{
namespace
{
// A single-colour mark on a square view box: a ring, and a wave clipped to the ring's inside.
const char logoSvg[] = R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="720" height="720" viewBox="0 0 720 720">
  <defs>
    <clipPath id="inside">
      <circle cx="360" cy="360" r="236"/>
    </clipPath>
  </defs>
  <path fill="#000000" fill-rule="evenodd"
        d="M40 360A320 320 0 1 1 680 360A320 320 0 1 1 40 360Z M104 360A256 256 0 1 0 616 360A256 256 0 1 0 104 360Z"/>
  <path fill="none" stroke="#000000" stroke-width="56" stroke-linecap="round" clip-path="url(#inside)"
        d="M110 500C210 500 240 220 335 220S430 430 500 430S570 330 610 330"/>
</svg>
)svg";

// Unscaled heights: both are multiplied by the interface scale, and the menu font is further
// capped by the item's height.
constexpr float menuItemFontHeight = 20.0f;
constexpr float tooltipFontHeight = 26.0f;
} // namespace

LookAndFeel::LookAndFeel(AudioProcessorStateHolder* holder) : stateHolder(holder) {}

LookAndFeel::~LookAndFeel() = default;

juce::Colour LookAndFeel::getAccent() const
{
    return getAttributesAccentColour(stateHolder);
}

float LookAndFeel::getInterfaceScale() const
{
    return stateHolder != nullptr ? limitScale(stateHolder->attributes.getProperty(keys::scale)) : 1.0f;
}

float LookAndFeel::limitScale(const juce::var& stored)
{
    // A switch is no scale: only numbers, or text as a number is written, count.
    const auto value = stored::readNumber(stored);
    if (!value)
        return 1.0f;
    // A stored 6 becomes 4, and 0.2 becomes 0.5.
    return static_cast<float>(juce::jlimit(0.5, 4.0, *value));
}

void LookAndFeel::drawPopupMenuBackgroundWithOptions(juce::Graphics& g, int width, int height,
                                                     const juce::PopupMenu::Options&)
{
    g.setColour(juce::Colours::black);
    g.fillRect(0, 0, width, height);
}

void LookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                    bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                    const juce::String& text, const juce::String&, const juce::Drawable* icon,
                                    const juce::Colour*)
{
    const auto accent = getAccent();

    if (isSeparator)
    {
        auto r = area.reduced(5, 0);
        // Moves a 1-pixel line to the middle row: an item 11 pixels high drops 5 rows, leaving the
        // line on row 5 of rows 0 to 10.
        r.removeFromTop(juce::roundToInt(static_cast<float>(r.getHeight()) * 0.5f - 0.5f));
        g.setColour(accent.withBrightness(0.4f));
        g.fillRect(r.removeFromTop(1));
        return;
    }

    // Only the first '@' splits: "Reverb@Ctrl@R" shows "Reverb" on the left and "Ctrl@R" on the
    // right; without an '@', the right part stays empty.
    const auto at = text.indexOfChar('@');
    const auto left = at < 0 ? text : text.substring(0, at);
    const auto right = at < 0 ? juce::String{} : text.substring(at + 1);

    auto r = area.reduced(1);

    // An inactive item never shows a highlight, even when the menu reports one.
    if (isActive && isHighlighted)
    {
        g.setColour(juce::Colours::white.withAlpha(static_cast<juce::uint8>(204)));
        g.fillRoundedRectangle(r.toFloat(), 4.0f);
        g.setColour(juce::Colours::black);
    }
    else
    {
        g.setColour(isActive ? juce::Colours::white : accent.withBrightness(0.85f));
    }

    // At most 5 pixels, less for narrow items: a 60-pixel item gets 3.
    const auto margin = juce::jmin(5, area.getWidth() / 20);
    r.reduce(margin, 0);

    // At scale 2 the font asks for 40, but an item whose inner height is 26 caps it at 20.
    const auto maxHeight = static_cast<float>(r.getHeight()) / 1.3f;
    auto font = fonts::montserratRegular().withHeight(menuItemFontHeight * getInterfaceScale());
    if (font.getHeight() > maxHeight)
        font.setHeight(maxHeight);
    g.setFont(font);

    // A square column of maxHeight is kept on the left even with no icon or tick, so every item's
    // text starts at the same x.
    const auto iconArea = r.removeFromLeft(juce::roundToInt(maxHeight));

    if (icon != nullptr)
    {
        icon->drawWithin(g, iconArea.toFloat(),
                         juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
        r.removeFromLeft(juce::roundToInt(maxHeight * 0.5f));
    }
    else if (isTicked)
    {
        const juce::Graphics::ScopedSaveState saved(g);
        // The tick is a dot 40 percent of the column's smaller side, in the accent.
        const auto diameter = 0.4f * static_cast<float>(juce::jmin(iconArea.getWidth(), iconArea.getHeight()));
        g.setColour(accent.withBrightness(0.85f));
        g.fillEllipse(juce::Rectangle<float>(diameter, diameter).withCentre(iconArea.toFloat().getCentre()));
    }

    if (hasSubMenu)
    {
        // The arrow's size follows the stock menu font's ascent, not the scaled item font, and it
        // is stroked in the colour already set for the text.
        const auto arrowH = 0.6f * getPopupMenuFont().getAscent();
        const auto x = static_cast<float>(r.removeFromRight(static_cast<int>(arrowH)).getX());
        const auto cy = static_cast<float>(r.getY() + r.getHeight() / 2);

        juce::Path arrow;
        arrow.startNewSubPath(x, cy - arrowH * 0.5f);
        arrow.lineTo(x + 0.6f * arrowH, cy);
        arrow.lineTo(x, cy + arrowH * 0.5f);
        g.strokePath(arrow, juce::PathStrokeType(1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        r.removeFromRight(3);
    }

    r.removeFromRight(3);

    if (right.isEmpty())
    {
        g.drawFittedText(left, r, juce::Justification::centredLeft, 1);
        return;
    }

    const auto rightFont = fonts::montserratSemiBold().withHeight(0.8f * font.getHeight()).withHorizontalScale(0.95f);
    // The right part is measured in its own smaller semibold font and gets at most the remaining
    // width, so a long one can leave the left part no room.
    const auto rightWidth = juce::jmin(static_cast<int>(std::ceil(rightFont.getStringWidthFloat(right))), r.getWidth());
    const auto rightArea = r.removeFromRight(rightWidth);

    g.drawFittedText(left, r, juce::Justification::centredLeft, 1);
    g.setFont(rightFont);
    g.setColour(accent.withBrightness(0.85f));
    g.drawText(right, rightArea, juce::Justification::centredRight, true);
}

int LookAndFeel::getMenuWindowFlags()
{
    return 0;
}

// Empty, so a slider drawn through this look shows nothing of its own.
void LookAndFeel::drawLinearSlider(juce::Graphics&, int, int, int, int, float, float, float,
                                   const juce::Slider::SliderStyle, juce::Slider&)
{
}

void LookAndFeel::drawRotarySlider(juce::Graphics&, int, int, int, int, float, float, float, juce::Slider&) {}

juce::TextLayout LookAndFeel::layoutTooltip(const juce::String& text, float scale)
{
    juce::AttributedString string;
    string.setJustification(juce::Justification::centred);
    string.append(text, juce::Font(tooltipFontHeight * scale, juce::Font::bold),
                  findColour(juce::TooltipWindow::textColourId));

    juce::TextLayout layout;
    // Lines are balanced within 800 pixels times the scale, cut to a whole number.
    layout.createLayoutWithBalancedLineLengths(string, static_cast<float>(static_cast<int>(800.0f * scale)));
    return layout;
}

juce::Rectangle<int> LookAndFeel::getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                                   juce::Rectangle<int> parentArea)
{
    const auto scale = getInterfaceScale();
    const auto layout = layoutTooltip(tipText, scale);

    // Padding around the layout: at scale 1, a 300 by 40 layout gives a 328 by 52 box.
    const auto w = static_cast<int>(28.0f * scale + layout.getWidth());
    const auto h = static_cast<int>(12.0f * scale + layout.getHeight());
    // A pointer right of the parent's centre puts the tip 12 pixels to its left, otherwise 24 to
    // its right; a pointer below the centre puts it 6 above, otherwise 6 below. The box is then
    // moved inside the parent area.
    const auto x = screenPos.x > parentArea.getCentreX() ? screenPos.x - w - 12 : screenPos.x + 24;
    const auto y = screenPos.y > parentArea.getCentreY() ? screenPos.y - h - 6 : screenPos.y + 6;

    return juce::Rectangle<int>(x, y, w, h).constrainedWithin(parentArea);
}

void LookAndFeel::drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height)
{
    const juce::Rectangle<int> box(width, height);

    g.setColour(juce::Colours::black);
    g.fillRect(box);
    g.setColour(findColour(juce::TooltipWindow::outlineColourId));
    g.drawRect(box, 1);

    layoutTooltip(text, getInterfaceScale()).draw(g, box.toFloat());
}

const std::unique_ptr<juce::Drawable>& LookAndFeel::getLogoSvg()
{
    static const std::unique_ptr<juce::Drawable> logo =
        juce::Drawable::createFromImageData(logoSvg, sizeof(logoSvg) - 1);
    return logo;
}
} // namespace vnt::style
