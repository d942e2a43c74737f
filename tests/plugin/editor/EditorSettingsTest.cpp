/*
 * Tests the editor settings helpers against a `StateHolderProcessor`. They cover the accent
 * colour, which is kept as hex text in both the properties and attributes trees, and five colour
 * slots stored under `colour_0` … `colour_4`. They also cover the clamped processor and curve
 * selections, colours and markers derived for drawing, the blur amount read from `settings`, and
 * hue placement for new slot colours. The fixture helpers read the trees' raw text and write slots
 * directly, so each test can check exactly what a setter stored or set up state no setter would
 * write.
 */
#include "plugin/editor/EditorSettings.h"

#include "support/StateHolderProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
struct EditorSettingsTest : ::testing::Test
{
    test::StateHolderProcessor holder;

    juce::String propertyText(const char* name) { return holder.properties.getProperty(name).toString(); }
    juce::String attributeText(const char* name) { return holder.attributes.getProperty(name).toString(); }
    // Writes the slot's text straight into the properties tree, bypassing `setStoredColour`, so
    // the accent stays untouched and text that is no colour can be stored.
    void setSlot(int slot, const juce::String& text)
    {
        holder.properties.setProperty("colour_" + juce::String(slot), text, nullptr);
    }
};

TEST_F(EditorSettingsTest, DefaultsWhenNothingIsStored)
{
    // With no stored value the accent and every slot fall back to the same opaque colour.
    EXPECT_EQ(getAccentColour(holder), juce::Colour(0xff0000ffu));
    for (int slot = 0; slot < 5; ++slot)
        EXPECT_EQ(getStoredColour(holder, slot), juce::Colour(0xff0000ffu)) << slot;
    EXPECT_EQ(getSelectedProcessor(holder), 0);
    EXPECT_EQ(getSelectedCurve(holder), 3);
}

TEST_F(EditorSettingsTest, AccentIsWrittenIntoBothTrees)
{
    setAccentColour(holder, juce::Colour(0xff00ff00u));
    EXPECT_EQ(propertyText("colour"), "ff00ff00");
    EXPECT_EQ(attributeText("colour"), "ff00ff00");
    EXPECT_EQ(getAccentColour(holder), juce::Colour(0xff00ff00u));

    // A transparent black colour has an all-zero ARGB value, and `juce::Colour::toString` writes
    // it unpadded as "0".
    setAccentColour(holder, juce::Colour(0x00000000u));
    EXPECT_EQ(propertyText("colour"), "0");
}

TEST_F(EditorSettingsTest, SlotColourOfTheSelectedSlotBecomesTheAccent)
{
    // Slot 2 is made the selected one directly; only a write to the selected slot also changes the
    // accent.
    holder.properties.setProperty("sel_pro", 2, nullptr);
    setStoredColour(holder, 1, juce::Colour(0xff112233u));
    EXPECT_EQ(propertyText("colour_1"), "ff112233");
    EXPECT_FALSE(holder.properties.hasProperty("colour"));

    setStoredColour(holder, 2, juce::Colour(0xff445566u));
    EXPECT_EQ(propertyText("colour_2"), "ff445566");
    EXPECT_EQ(propertyText("colour"), "ff445566");
    EXPECT_EQ(attributeText("colour"), "ff445566");

    // Slots that do not exist are left alone.
    setStoredColour(holder, 5, juce::Colour(0xff778899u));
    setStoredColour(holder, -1, juce::Colour(0xff778899u));
    EXPECT_FALSE(holder.properties.hasProperty("colour_5"));
    EXPECT_FALSE(holder.properties.hasProperty("colour_-1"));
}

TEST_F(EditorSettingsTest, SelectingASlotCopiesItsColourIntoTheAccent)
{
    setSlot(3, "ff0a0b0c");
    selectStoredColour(holder, 3);
    EXPECT_EQ(getSelectedProcessor(holder), 3);
    EXPECT_EQ(propertyText("colour"), "ff0a0b0c");
    EXPECT_EQ(attributeText("colour"), "ff0a0b0c");

    // Text that is no colour is copied as the colour drawn from it; a missing slot gives the
    // default accent.
    setSlot(1, "not a colour");
    // The accent becomes whatever colour the slot's text reads as, not the default, which is why
    // it must equal `getStoredColour` for the same slot.
    selectStoredColour(holder, 1);
    EXPECT_EQ(propertyText("colour"), juce::Colour(0x000000acu).toString());
    EXPECT_EQ(getAccentColour(holder), getStoredColour(holder, 1));
    // Slot 4 was never written, so selecting it copies the default accent into both trees.
    selectStoredColour(holder, 4);
    EXPECT_EQ(propertyText("colour"), "ff0000ff");
    EXPECT_EQ(attributeText("colour"), "ff0000ff");
}

TEST_F(EditorSettingsTest, MovingASlotColourShiftsTheSlotsBetween)
{
    struct Case
    {
        int from, to;
        const char* expected[5];
    };
    // A move takes the `from` colour out and reinserts it at `to`, shifting the slots in between
    // by one. For {0, 3}, slots 1 to 3 move down to 0 to 2 and the old slot 0 lands in slot 3,
    // while slot 4 keeps its value. A `to` outside 0 to 4 leaves every slot as it was.
    const Case cases[] = {
        {0, 3, {"ff000001", "ff000002", "ff000003", "ff000000", "ff000004"}},
        {4, 1, {"ff000000", "ff000004", "ff000001", "ff000002", "ff000003"}},
        {2, 2, {"ff000000", "ff000001", "ff000002", "ff000003", "ff000004"}},
        {0, 4, {"ff000001", "ff000002", "ff000003", "ff000004", "ff000000"}},
        {3, 7, {"ff000000", "ff000001", "ff000002", "ff000003", "ff000004"}}, // no such slot
    };
    for (const auto& c : cases)
    {
        for (int slot = 0; slot < 5; ++slot)
            setSlot(slot, "ff00000" + juce::String(slot));
        moveStoredColour(holder, c.from, c.to);
        for (int slot = 0; slot < 5; ++slot)
            EXPECT_EQ(propertyText(("colour_" + juce::String(slot)).toRawUTF8()), c.expected[slot])
                << c.from << " -> " << c.to << ", slot " << slot;
    }
}

TEST_F(EditorSettingsTest, MovingAMissingSlotColourLeavesTheTargetTransparent)
{
    setSlot(1, "ff000001");
    // Slot 1 moves down to slot 0, and slot 2 (unset) moves down to slot 1, where its default
    // colour is written out as text. What lands in slot 2 comes from the empty slot 0 and reads
    // back as transparent black rather than the default.
    moveStoredColour(holder, 0, 2); // slot 2 missing, slot 0 missing
    EXPECT_EQ(propertyText("colour_0"), "ff000001");
    EXPECT_EQ(propertyText("colour_1"), "ff0000ff"); // slot 2's default moved down
    EXPECT_EQ(getStoredColour(holder, 2), juce::Colour(0x00000000u));
}

TEST_F(EditorSettingsTest, SelectionsFromAForeignStateAreLimited)
{
    struct Case
    {
        juce::var stored;
        int processor, curve;
    };
    // The processor selection is clamped to 0 to 4 and the curve selection to 0 to 6. Fractions
    // are cut towards zero (1.9 gives 1), and numeric text is read as a number. Non-numeric text,
    // NaN and infinity give the defaults 0 and 3, while a huge finite value clamps to the top.
    const Case cases[] = {
        {2, 2, 2},
        {"4", 4, 4},
        {7, 4, 6},
        {-3, 0, 0},
        {1.9, 1, 1},
        {"abc", 0, 3},
        {std::numeric_limits<double>::quiet_NaN(), 0, 3},
        {std::numeric_limits<double>::infinity(), 0, 3},
        {1.0e300, 4, 6},
    };
    for (const auto& c : cases)
    {
        holder.properties.setProperty("sel_pro", c.stored, nullptr);
        holder.properties.setProperty("sel_cur", c.stored, nullptr);
        EXPECT_EQ(getSelectedProcessor(holder), c.processor) << c.stored.toString();
        EXPECT_EQ(getSelectedCurve(holder), c.curve) << c.stored.toString();
    }

    // The setter stores a plain integer, checked by casting the raw property.
    setSelectedCurve(holder, 5);
    EXPECT_EQ(static_cast<int>(holder.properties.getProperty("sel_cur")), 5);
    EXPECT_EQ(getSelectedCurve(holder), 5);
}

TEST_F(EditorSettingsTest, IndexedColoursTurnAroundTheAccent)
{
    const auto accent = juce::Colour::fromHSV(0.1f, 0.6f, 0.5f, 1.0f);
    setAccentColour(holder, accent);
    // Each index turns the accent's hue by its own offset, keeps its saturation, and is drawn at
    // full brightness and opacity.
    const float turns[] = {0.5625f, 0.125f, 0.6875f, 0.25f};
    for (int i = 0; i < 4; ++i)
    {
        const auto expected = juce::Colour(accent.getHue() + turns[i], accent.getSaturation(), 1.0f, 1.0f);
        const auto c = getIndexedColour(holder, i);
        EXPECT_NEAR(c.getFloatRed(), expected.getFloatRed(), 0.01f) << i;
        EXPECT_NEAR(c.getFloatGreen(), expected.getFloatGreen(), 0.01f) << i;
        EXPECT_NEAR(c.getFloatBlue(), expected.getFloatBlue(), 0.01f) << i;
        EXPECT_NEAR(c.getBrightness(), 1.0f, 0.01f) << i;
    }
}

TEST_F(EditorSettingsTest, InsertionMarkersAreOnePixelAtTheEdges)
{
    struct Case
    {
        int width, height;
        float amount;
        bool left, right;
        int alpha; // expected at the marked pixels; 0 means nothing drawn anywhere
    };
    // Each case gives bounds, marker amount, which edges get markers, and the expected alpha. An
    // amount of 1 gives alpha 89 and 0.5 gives 45. An amount of 5 saturates at 255, and zero,
    // negative and NaN amounts draw nothing.
    const Case cases[] = {
        {10, 8, 1.0f, true, true, 89},  {10, 8, 1.0f, true, false, 89},
        {10, 8, 1.0f, false, true, 89}, {10, 8, 0.5f, true, true, 45},
        {10, 8, 5.0f, true, true, 255}, {10, 8, 0.0f, true, true, 0},
        {10, 8, -1.0f, true, true, 0},  {10, 8, std::numeric_limits<float>::quiet_NaN(), true, true, 0},
        {10, 1, 1.0f, true, true, 0}, // no room between a quarter and three quarters
    };
    for (const auto& c : cases)
    {
        juce::Image image(juce::Image::ARGB, c.width, c.height, true);
        {
            juce::Graphics g(image);
            // Bounds carry a position, but the markers are drawn in the tab's own coordinates.
            drawInsertionMarkers(g, {30, 40, c.width, c.height}, c.amount, c.left, c.right);
        }
        // Markers fill the rows from a quarter to three quarters of the height: height 8 gives
        // rows 2 to 5. Height 1 gives top 0 and bottom 0, so there are no rows to mark.
        const int top = c.height / 4, bottom = c.height * 3 / 4;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
            {
                const bool inRows = y >= top && y < bottom;
                const bool marked = c.alpha > 0 && inRows && ((x == 0 && c.left) || (x == c.width - 1 && c.right));
                const auto pixel = image.getPixelAt(x, y);
                EXPECT_EQ(pixel.getAlpha(), marked ? c.alpha : 0) << c.amount << " at " << x << "," << y;
                if (marked)
                {
                    EXPECT_EQ(pixel.getRed(), 255) << x << "," << y; // white (not premultiplied here)
                }
            }
    }
}

TEST_F(EditorSettingsTest, BlurComesFromTheSettingsValues)
{
    struct Case
    {
        juce::var stored;
        float expected;
    };
    // The "blur" value must be a number or numeric text within 0 to 1. Values out of range,
    // non-numeric text, NaN and "inf" fall back to 0.25.
    const Case cases[] = {
        {"0.35", 0.35f}, {0.5, 0.5f},   {0, 0.0f},      {"1", 1.0f},
        {2.0, 0.25f},    {-0.1, 0.25f}, {"abc", 0.25f}, {std::numeric_limits<double>::quiet_NaN(), 0.25f},
        {"inf", 0.25f},
    };
    EXPECT_EQ(getBlurAmount(holder), 0.25f); // missing
    for (const auto& c : cases)
    {
        holder.settings.set("blur", c.stored);
        EXPECT_FLOAT_EQ(getBlurAmount(holder), c.expected) << c.stored.toString();
    }
}

TEST_F(EditorSettingsTest, NewHuesGoInTheMiddleOfTheWidestGap)
{
    struct Case
    {
        std::vector<float> hues;
        float where, expected;
    };
    // Hues are wrapped into 0 to 1 and sorted, and the widest circular gap is chosen. `where`
    // picks a point within the middle tenth of that gap. For {0.1, 0.15, 0.8} the widest gap is
    // 0.15 to 0.8, width 0.65, with its middle at 0.475. Where 0 gives 0.475 − 0.0325 = 0.4425 and
    // where 1 gives 0.5075. Wrapped, {1.7, −0.1} becomes {0.7, 0.9}, and the widest gap runs from
    // 0.9 to 1.7, with its middle at 1.3, which wraps to 0.3.
    const Case cases[] = {
        {{}, 0.3f, 0.3f},                           // none in use: the random hue itself
        {{0.2f}, 0.5f, 0.7f},                       // one: opposite
        {{0.9f}, 0.5f, 0.4f},                       // across the top of the circle
        {{0.0f, 0.5f}, 0.5f, 0.75f},                // equal gaps: the one across the top
        {{0.1f, 0.15f, 0.8f}, 0.5f, 0.475f},        // the widest inside
        {{0.8f, 0.1f, 0.15f}, 0.0f, 0.4425f},       // the start of its middle tenth
        {{0.1f, 0.15f, 0.8f}, 1.0f, 0.5075f},       // its end
        {{0.0f, 0.25f, 0.5f, 0.75f}, 0.5f, 0.875f}, // four evenly spread
        {{1.7f, -0.1f}, 0.5f, 0.3f},                // hues outside 0 … 1 wrap around, and so does the new one
    };
    for (const auto& c : cases)
        EXPECT_NEAR(hueInWidestGap(c.hues, c.where), c.expected, 1.0e-5f)
            << c.hues.size() << " hues, where " << c.where;
}

TEST_F(EditorSettingsTest, DistinctSlotColoursKeepClearOfTheOtherSlots)
{
    // The slots sit at hues 0.1, 0.5 and 0.8 with saturation 0.75 and brightness 0.5.
    setSlot(0, juce::Colour(0.1f, 0.75f, 0.5f, 1.0f).toString());
    setSlot(2, juce::Colour(0.5f, 0.75f, 0.5f, 1.0f).toString());
    setSlot(3, juce::Colour(0.8f, 0.75f, 0.5f, 1.0f).toString());
    for (int draw = 0; draw < 50; ++draw)
    {
        // Slots 0 and 2 leave 0.5 … 1.1 as the widest gap; slot 3's own colour does not count, and
        // slots 1 and 4 have none.
        const auto c = makeDistinctSlotColour(holder, 3);
        // The gap from 0.5 to 1.1 has width 0.6 and its middle at 0.8; its middle tenth spans
        // ±0.03, which the tolerance of 0.035 covers for every random draw.
        EXPECT_NEAR(c.getHue(), 0.8f, 0.035f);
        EXPECT_EQ(c.getAlpha(), 255);
        EXPECT_NEAR(c.getSaturation(), 0.75f, 0.01f);
        EXPECT_NEAR(c.getBrightness(), 0.5f, 0.01f);
    }
}

TEST_F(EditorSettingsTest, RandomSlotColoursAreOpaqueMidBrightness)
{
    // Only the fixed parts are checked: the hue is random, but alpha, saturation and brightness
    // match those of the distinct slot colours.
    const auto c = makeRandomSlotColour();
    EXPECT_EQ(c.getAlpha(), 255);
    EXPECT_NEAR(c.getSaturation(), 0.75f, 0.01f);
    EXPECT_NEAR(c.getBrightness(), 0.5f, 0.01f);
}
} // namespace
