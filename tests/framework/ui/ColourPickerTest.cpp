/*
 * Tests that ColourPicker paints a hue strip shifted by hueOffset inside a rounded box and reports
 * an ideal height of 14. Also checks that colourAt maps a position across a width to a hue at
 * saturation 0.75 and brightness 0.5.
 */
#include "framework/ui/ColourPicker.h"

#include <gtest/gtest.h>

namespace
{
TEST(ColourPicker, StripShowsEachHueBrighterInsideItsRoundedBox)
{
    vnt::ui::ColourPicker picker;
    picker.hueOffset = 0.15f;
    picker.setSize(200, 14);
    juce::Image image(juce::Image::ARGB, 200, 14, true);
    {
        juce::Graphics g(image);
        picker.paintEntireComponent(g, true);
    }

    // c = 198 columns from x = 1; column x shows hue x / 198 + 0.15 at brightness 0.85.
    for (const int x : {10, 99, 150, 190})
    {
        // For x = 99 the hue is 99 / 198 + 0.15 = 0.65. The strip shows each hue at brightness
        // 0.85, not the 0.5 that a pick stores.
        const auto expected =
            juce::Colour::fromHSV(static_cast<float>(x) / 198.0f + 0.15f, 0.75f, 0.5f, 1.0f).withBrightness(0.85f);
        const auto pixel = image.getPixelAt(x, 7);
        EXPECT_NEAR(pixel.getRed(), expected.getRed(), 1) << x;
        EXPECT_NEAR(pixel.getGreen(), expected.getGreen(), 1) << x;
        EXPECT_NEAR(pixel.getBlue(), expected.getBlue(), 1) << x;
    }
    // Outside the box (1, 2, 198, 10): the top rows, the bottom rows and the outer columns.
    for (const auto& p : {juce::Point<int>(100, 0), juce::Point<int>(100, 1), juce::Point<int>(100, 12),
                          juce::Point<int>(0, 7), juce::Point<int>(199, 7), juce::Point<int>(1, 2)})
        EXPECT_EQ(image.getPixelAt(p.x, p.y).getAlpha(), 0) << p.toString();

    // The width passed in comes back unchanged, and only the height is set.
    int width = 123, height = 0;
    picker.getIdealSize(width, height);
    EXPECT_EQ(width, 123);
    EXPECT_EQ(height, 14);
}

TEST(ColourPicker, APickStoresTheHueUnderTheMouseAtHalfBrightness)
{
    vnt::ui::ColourPicker picker;
    picker.hueOffset = 0.15f;
    // The hue is x / 200 + 0.15, wrapped into [0, 1). So 100 gives 0.65, and 170 gives 1.0, which
    // wraps to 0.
    for (const auto& [x, hue] : {std::pair(0, 0.15f), std::pair(100, 0.65f), std::pair(170, 0.0f)})
    {
        const auto colour = picker.colourAt(x, 200);
        EXPECT_NEAR(colour.getHue(), hue, 0.002f) << x;
        EXPECT_NEAR(colour.getSaturation(), 0.75f, 0.01f);
        EXPECT_NEAR(colour.getBrightness(), 0.5f, 0.01f);
        EXPECT_EQ(colour.getAlpha(), 255);
    }
}
} // namespace
