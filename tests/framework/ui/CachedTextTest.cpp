/*
 * Checks that one reused CachedText draws the same pixels as Graphics::drawText with the same
 * font, colour, area and justification, to within one level per channel. Each row is drawn both
 * ways over the same gradient, so blending and position errors show. Because the same object
 * serves every row, any image it keeps must follow each change.
 */
#include "framework/ui/CachedText.h"

#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
/** A background with detail under the text, so that a wrong blend or a stale image shows. */
juce::Image background(int w, int h)
{
    // Builds an opaque RGB image filled with a diagonal gradient from the top-left to the
    // bottom-right corner.
    juce::Image image(juce::Image::RGB, w, h, true);
    juce::Graphics g(image);
    g.setGradientFill(juce::ColourGradient(juce::Colours::darkblue, 0.0f, 0.0f, juce::Colours::orange,
                                           static_cast<float>(w), static_cast<float>(h), false));
    g.fillAll();
    return image;
}

TEST(CachedText, DrawsWhatDirectDrawingDrawsAfterEveryChange)
{
    struct Case
    {
        const char* text;
        float height;
        juce::uint32 colour;
        juce::Rectangle<float> area;
        juce::Justification justification;
    };
    const auto centred = juce::Justification(juce::Justification::centred);
    // Each row changes one thing of the row before (or nothing): the image must follow every change.
    const Case cases[] = {
        {"Threshold", 20.0f, 0xffffffffu, {10, 10, 120, 30}, centred},
        {"Threshold", 20.0f, 0xffffffffu, {10, 10, 120, 30}, centred},
        {"Attack", 20.0f, 0xffffffffu, {10, 10, 120, 30}, centred},
        {"Attack", 20.0f, 0xff000000u, {10, 10, 120, 30}, centred},
        {"Attack", 20.0f, 0x80ff8040u, {10, 10, 120, 30}, centred},
        {"Attack", 14.0f, 0x80ff8040u, {10, 10, 120, 30}, centred},
        {"Attack", 14.0f, 0x80ff8040u, {10, 10, 60, 30}, centred},
        {"Attack", 14.0f, 0x80ff8040u, {40, 25, 60, 30}, centred},
        {"Attack", 14.0f, 0x80ff8040u, {40, 25, 60, 30}, juce::Justification(juce::Justification::centredLeft)},
        {"A label far too long for its area", 14.0f, 0xffccccccu, {40, 25, 60, 30}, centred},
        {"", 14.0f, 0xffccccccu, {40, 25, 60, 30}, centred},
        {"1k", 16.0f, 0xffccccccu, {-300, 2, 800, 20}, centred},
        {"Quorlinth", 22.0f, 0xffffffffu, {34.3f, 0.0f, 120.0f, 30.0f}, juce::Justification::centredLeft},
        {"Quorlinth", 22.0f, 0xffffffffu, {34.7f, 0.25f, 120.0f, 30.0f}, juce::Justification::centredLeft},
    };
    vnt::ui::CachedText cached;
    for (const auto& c : cases)
    {
        // The font is built from the row's height alone and passed unchanged to both ways of
        // drawing.
        const juce::Font font(c.height);
        auto direct = background(200, 80);
        {
            juce::Graphics g(direct);
            g.setColour(juce::Colour(c.colour));
            g.setFont(font);
            // The final true lets drawText shorten text that does not fit, which the long label
            // row must match.
            g.drawText(c.text, c.area, c.justification, true);
        }
        auto fromImage = background(200, 80);
        {
            juce::Graphics g(fromImage);
            cached.draw(g, c.text, font, juce::Colour(c.colour), c.area, c.justification);
        }
        // A difference of 1 allows for rounding, and the message names the failing row by its text
        // and area.
        EXPECT_LE(test::largestDifference(direct, fromImage), 1) << c.text << " " << c.area.toString();
    }
}
} // namespace
