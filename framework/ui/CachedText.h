#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vnt::ui
{
/** One line of text that a paint draws again and again, as `juce::Graphics::drawText` draws it
    (single line, ellipsis when too long), rendered once into an image and copied at later paints.

    Laying text out and scan-converting its glyphs costs far more than copying a small image: a
    window that repaints sixty times a second over unchanging labels spends its frames on them.
    The image is made again whenever anything it shows changes (text, font, colour, size,
    justification), so it never shows a stale look. A scaled context (a display scale other than
    1) draws the text directly, so that it stays sharp. */
class CachedText
{
public:
    /** Draws `text` with `font` and `colour` into `area`, as
        `g.setColour(colour); g.setFont(font); g.drawText(text, area, justification, true)` would,
        and leaves that colour and font set on `g`. */
    void draw(juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour,
              juce::Rectangle<int> area, juce::Justification justification);
    void draw(juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour,
              juce::Rectangle<float> area, juce::Justification justification);

    /** Glyphs that reach out of their area (accents, descenders) are kept in the image up to this
        many pixels around it; the context's clip applies as it would to direct drawing. */
    static constexpr int margin = 8;
    /** Larger areas are drawn directly rather than through an image of their size. */
    static constexpr float maxSize = 4096.0f;

private:
    /** The smallest area holding every pixel of `image` (ARGB) that is not fully transparent. */
    static juce::Rectangle<int> inkedBounds(const juce::Image& image);

    /** The inked part of the text's rendering, and where it lies from the area's top left. */
    juce::Image image;
    juce::Point<int> offset;
    juce::String cachedText;
    juce::Font cachedFont;
    juce::Colour cachedColour;
    /** The area as placed in the image before trimming: its size and its fraction of a pixel. */
    juce::Rectangle<float> cachedArea;
    juce::Justification cachedJustification{0};
};
} // namespace vnt::ui
