#include "framework/ui/CachedText.h"

#include <cmath>

namespace vnt::ui
{
void CachedText::draw(juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour,
                      juce::Rectangle<int> area, juce::Justification justification)
{
    draw(g, text, font, colour, area.toFloat(), justification);
}

void CachedText::draw(juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour,
                      juce::Rectangle<float> area, juce::Justification justification)
{
    g.setColour(colour);
    g.setFont(font);
    if (g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f || area.isEmpty() || !area.isFinite() ||
        area.getWidth() > maxSize || area.getHeight() > maxSize)
    {
        g.drawText(text, area, justification, true);
        return;
    }

    // The image is placed at whole pixels; the area keeps its fraction inside it, so the glyphs
    // land on the same sub-pixel positions as when drawn directly.
    const int left = static_cast<int>(std::floor(area.getX()));
    const int top = static_cast<int>(std::floor(area.getY()));
    const auto placed = area.translated(static_cast<float>(margin - left), static_cast<float>(margin - top));
    if (!image.isValid() || text != cachedText || font != cachedFont || colour != cachedColour ||
        placed != cachedArea || justification.getFlags() != cachedJustification.getFlags())
    {
        cachedText = text;
        cachedFont = font;
        cachedColour = colour;
        cachedArea = placed;
        cachedJustification = justification;

        juce::Image full(juce::Image::ARGB, static_cast<int>(std::ceil(placed.getRight())) + margin,
                         static_cast<int>(std::ceil(placed.getBottom())) + margin, true);
        {
            juce::Graphics ig(full);
            ig.setColour(colour);
            ig.setFont(font);
            ig.drawText(text, placed, justification, true);
        }
        // Only the pixels the glyphs touch are kept: a label in a wide area is a small image.
        const auto inked = inkedBounds(full);
        offset = inked.getPosition() - juce::Point<int>(margin, margin);
        image = inked.isEmpty() ? juce::Image(juce::Image::ARGB, 1, 1, true) : full.getClippedImage(inked).createCopy();
    }

    // The image carries the colour's own alpha: it is copied at full opacity.
    g.setOpacity(1.0f);
    g.drawImageAt(image, left + offset.x, top + offset.y);
    g.setColour(colour);
}

juce::Rectangle<int> CachedText::inkedBounds(const juce::Image& image)
{
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    int left = data.width, right = -1, top = data.height, bottom = -1;
    for (int y = 0; y < data.height; ++y)
    {
        const juce::uint8* p = data.getLinePointer(y) + juce::PixelARGB::indexA;
        for (int x = 0; x < data.width; ++x, p += data.pixelStride)
        {
            if (*p == 0)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>(left, top, right + 1 - left, bottom + 1 - top);
}
} // namespace vnt::ui
