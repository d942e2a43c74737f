/*
 * Checks that each stored font accessor hands out a face built from its own embedded file and that
 * the face is really drawn. A table pairs each accessor with the names its typeface must report.
 * The first test compares those names and the default height of 14. The second checks that a
 * resized copy shares the typeface and that an accessor always returns the same object. The last
 * renders sample text into small images and compares them with the default font, using
 * `renderText` to draw and `countInkedPixels` to measure.
 */
#include "resources/StoredFonts.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// One row per stored font: the accessor, and the names its typeface must report, with `fullName`
// checked on Windows and `family` and `style` everywhere else.
struct StoredFace
{
    const juce::Font& (*font)();
    const char* fullName;
    const char* family;
    const char* style;
};

// The first test walks this table in order, so a newly stored font needs a row here with the names
// its file declares.
const StoredFace storedFaces[] = {
    {vnt::fonts::robotoMonoExtraLight, "Roboto Mono ExtraLight", "Roboto Mono", "ExtraLight"},
    {vnt::fonts::robotoMonoThin, "Roboto Mono Thin", "Roboto Mono", "Thin"},
    {vnt::fonts::robotoMonoSemiBold, "Roboto Mono SemiBold", "Roboto Mono", "SemiBold"},
    {vnt::fonts::montserratBlack, "Montserrat Black", "Montserrat", "Black"},
    {vnt::fonts::montserratBlackItalic, "Montserrat Black Italic", "Montserrat", "Black Italic"},
    {vnt::fonts::montserratBold, "Montserrat Bold", "Montserrat", "Bold"},
    {vnt::fonts::montserratBoldItalic, "Montserrat Bold Italic", "Montserrat", "Bold Italic"},
    {vnt::fonts::montserratExtraBold, "Montserrat ExtraBold", "Montserrat", "ExtraBold"},
    {vnt::fonts::montserratExtraBoldItalic, "Montserrat ExtraBold Italic", "Montserrat", "ExtraBold Italic"},
    {vnt::fonts::montserratExtraLight, "Montserrat ExtraLight", "Montserrat", "ExtraLight"},
    {vnt::fonts::montserratExtraLightItalic, "Montserrat ExtraLight Italic", "Montserrat", "ExtraLight Italic"},
    {vnt::fonts::montserratItalic, "Montserrat Italic", "Montserrat", "Italic"},
    {vnt::fonts::montserratLight, "Montserrat Light", "Montserrat", "Light"},
    {vnt::fonts::montserratLightItalic, "Montserrat Light Italic", "Montserrat", "Light Italic"},
    {vnt::fonts::montserratMedium, "Montserrat Medium", "Montserrat", "Medium"},
    {vnt::fonts::montserratMediumItalic, "Montserrat Medium Italic", "Montserrat", "Medium Italic"},
    {vnt::fonts::montserratRegular, "Montserrat Regular", "Montserrat", "Regular"},
    {vnt::fonts::montserratSemiBold, "Montserrat SemiBold", "Montserrat", "SemiBold"},
    {vnt::fonts::montserratSemiBoldItalic, "Montserrat SemiBold Italic", "Montserrat", "SemiBold Italic"},
    {vnt::fonts::montserratThin, "Montserrat Thin", "Montserrat", "Thin"},
    {vnt::fonts::montserratThinItalic, "Montserrat Thin Italic", "Montserrat", "Thin Italic"},
};

// Draws white text on a black 400 by 60 image, so any pixel brighter than black is ink from the
// glyphs.
juce::Image renderText(const juce::Font& font, const juce::String& text)
{
    juce::Image image(juce::Image::RGB, 400, 60, true);
    juce::Graphics g(image);
    g.fillAll(juce::Colours::black);
    g.setColour(juce::Colours::white);
    g.setFont(font);
    g.drawText(text, image.getBounds(), juce::Justification::centredLeft, false);
    return image;
}

// A pixel counts only above brightness 0.1, so faint anti-aliased edges are treated as background;
// the count grows with stroke weight, which lets bold be told from light.
int countInkedPixels(const juce::Image& image)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += image.getPixelAt(x, y).getBrightness() > 0.1f ? 1 : 0;
    return count;
}

} // namespace

// Each font must come from its own file: a swapped entry would show one face under another's name.
TEST(StoredFonts, EachFontReportsTheFamilyAndStyleOfItsFile)
{
    for (const auto& face : storedFaces)
    {
        SCOPED_TRACE(face.fullName);
        // A reference to the module's stored font, not a copy, so the height checked below is the
        // stored one.
        const auto& font = face.font();
        const auto typeface = font.getTypefacePtr();
        ASSERT_NE(typeface, nullptr);
#if JUCE_WINDOWS
        // GDI knows a memory font by its full name and has no style of its own.
        EXPECT_EQ(typeface->getName(), face.fullName);
#else
        EXPECT_EQ(typeface->getName(), face.family);
        EXPECT_EQ(typeface->getStyle(), face.style);
#endif
        // Every stored font is handed out at height 14, which the next test relies on when it
        // checks that resizing leaves the original alone.
        EXPECT_FLOAT_EQ(font.getHeight(), 14.0f);
    }
}

TEST(StoredFonts, CopiesWithTheirOwnHeightKeepTheStoredTypefaceAndLeaveTheOriginalAlone)
{
    const auto& stored = vnt::fonts::montserratBold();
    // `withHeight` builds a new font; the stored one must stay at 14, or every later user of the
    // accessor would get the changed height.
    const auto copy = stored.withHeight(20.0f);
    EXPECT_FLOAT_EQ(copy.getHeight(), 20.0f);
    EXPECT_FLOAT_EQ(stored.getHeight(), 14.0f);
    EXPECT_EQ(copy.getTypefacePtr(), stored.getTypefacePtr());
    // One set for the module: every call hands out the same font.
    EXPECT_EQ(&vnt::fonts::montserratBold(), &stored);
}

// The test machines have no Montserrat installed: text that looked like the default font would mean
// the stored face was never used.
TEST(StoredFonts, TextInAStoredFaceDiffersFromTheDefaultFont)
{
    // Letters, digits, a point and a sign give many glyph shapes in which two faces can differ.
    const juce::String text = "Quorlinth 1k5 -12.0 dB";
    const auto light = renderText(vnt::fonts::montserratLight().withHeight(28.0f), text);
    const auto bold = renderText(vnt::fonts::montserratBold().withHeight(28.0f), text);
    // Same text and height in the default typeface, so pixel differences come from the face alone.
    const auto fallback = renderText(juce::Font(28.0f), text);

    EXPECT_GT(countInkedPixels(light), 500);
    // Both the ink check and the difference check are needed: an empty image would also differ
    // from the fallback.
    EXPECT_GT(test::countDifferingPixels(light, fallback), 500);
    // Two weights of the same family are told apart too.
    EXPECT_GT(countInkedPixels(bold), countInkedPixels(light));
}
