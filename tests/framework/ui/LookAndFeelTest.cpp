#include "framework/ui/LookAndFeel.h"
#include "framework/state/Keys.h"
#include "resources/StoredFonts.h"
#include "support/StateHolderProcessor.h"
#include "support/UiTestSupport.h"
#include "support/VarText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace
{
// A pure green accent keeps the tinted parts apart from the white text: the accent's ink has no red.
const juce::Colour accent{0xff00c000};

// Default item: 200 × 22. Its text box is the area less 1 pixel all round, a 5-pixel margin each
// side, the 15-pixel icon column on the left and 3 pixels on the right: x 21, width 170.
const juce::Rectangle<int> itemArea{0, 0, 200, 22};
const juce::Rectangle<int> itemTextBox{21, 1, 170, 20};
const float itemFontHeight = 20.0f / 1.3f;

struct ItemFlags
{
    bool active = true;
    bool highlighted = false;
    bool ticked = false;
    bool subMenu = false;
};

bool near(juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs(a.getBlue() - b.getBlue()) <= tolerance && std::abs(a.getAlpha() - b.getAlpha()) <= tolerance;
}

/** The leftmost and rightmost column holding a pixel that passes `isInk`, or {-1, -1}. */
template <typename IsInk> std::pair<int, int> inkColumns(const juce::Image& image, IsInk isInk)
{
    std::pair<int, int> columns{-1, -1};
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
            if (isInk(image.getPixelAt(x, y)))
            {
                if (columns.first < 0)
                    columns.first = x;
                columns.second = x;
                break;
            }
    return columns;
}

bool isWhiteInk(juce::Colour c)
{
    return c.getAlpha() > 100 && c.getRed() > 100;
}
bool isAccentInk(juce::Colour c)
{
    return c.getAlpha() > 100 && c.getRed() < 10 && c.getGreen() > 60;
}

class LookAndFeelTest : public ::testing::Test
{
protected:
    // One holder for the suite: building a processor costs far more than drawing an item.
    static void SetUpTestSuite() { processor = std::make_unique<test::StateHolderProcessor>(); }
    static void TearDownTestSuite() { processor.reset(); }

    void SetUp() override
    {
        holder.attributes.setProperty(vnt::keys::colour, accent.toString(), nullptr);
        holder.attributes.removeProperty(vnt::keys::scale, nullptr);
    }

    juce::Image drawItem(const juce::String& text, ItemFlags flags = {}, bool separator = false,
                         juce::Rectangle<int> area = itemArea)
    {
        juce::Image image(juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
        juce::Graphics g(image);
        lookAndFeel.drawPopupMenuItem(g, area, separator, flags.active, flags.highlighted, flags.ticked, flags.subMenu,
                                      text, {}, nullptr, nullptr);
        return image;
    }

    static inline std::unique_ptr<test::StateHolderProcessor> processor;
    vnt::AudioProcessorStateHolder& holder = *processor;
    vnt::style::LookAndFeel lookAndFeel{&holder};
};

/** What an item must look like: the left text in Montserrat Regular, the right part after the "@"
    right-aligned in Montserrat SemiBold at 0.8 of the height and 0.95 of the width in the accent at
    brightness 0.85. */
juce::Image expectedItem(const juce::String& left, const juce::String& right)
{
    juce::Image image(juce::Image::ARGB, itemArea.getWidth(), itemArea.getHeight(), true);
    juce::Graphics g(image);
    auto box = itemTextBox;
    const auto font = vnt::fonts::montserratRegular().withHeight(itemFontHeight);
    const auto rightFont =
        vnt::fonts::montserratSemiBold().withHeight(0.8f * itemFontHeight).withHorizontalScale(0.95f);
    const auto rightArea = box.removeFromRight((int)std::ceil(rightFont.getStringWidthFloat(right)));
    g.setColour(juce::Colours::white);
    g.setFont(font);
    g.drawFittedText(left, box, juce::Justification::centredLeft, 1);
    g.setFont(rightFont);
    g.setColour(accent.withBrightness(0.85f));
    g.drawText(right, rightArea, juce::Justification::centredRight, true);
    return image;
}
} // namespace

TEST(LookAndFeelScale, StoredScaleIsLimitedToASaneRange)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    const struct
    {
        juce::var stored;
        float expected;
    } cases[] = {
        {juce::var(), 1.0f},      {juce::var(2.0), 2.0f},    {juce::var(3), 3.0f},
        {juce::var(0.1), 0.5f},   {juce::var(-2.0), 0.5f},   {juce::var(10.0), 4.0f},
        {juce::var(nan), 1.0f},   {juce::var(inf), 1.0f},    {juce::var(-inf), 1.0f},
        {juce::var("1.5"), 1.5f}, {juce::var(" 2 "), 1.0f},  {juce::var("3e5"), 4.0f},
        {juce::var("nan"), 1.0f}, {juce::var("inf"), 1.0f},  {juce::var("abc"), 1.0f},
        {juce::var(""), 1.0f},    {juce::var("1.5x"), 1.0f}, {juce::var(juce::Array<juce::var>{2.0}), 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(test::textOf(c.stored));
        EXPECT_FLOAT_EQ(vnt::style::LookAndFeel::limitScale(c.stored), c.expected);
    }
}

TEST_F(LookAndFeelTest, InterfaceScaleComesFromAttributes)
{
    EXPECT_FLOAT_EQ(lookAndFeel.getInterfaceScale(), 1.0f);
    holder.attributes.setProperty(vnt::keys::scale, 8.0, nullptr);
    EXPECT_FLOAT_EQ(lookAndFeel.getInterfaceScale(), 4.0f);
    holder.attributes.setProperty(vnt::keys::scale, "1.25", nullptr);
    EXPECT_FLOAT_EQ(lookAndFeel.getInterfaceScale(), 1.25f);
    EXPECT_FLOAT_EQ(vnt::style::LookAndFeel(nullptr).getInterfaceScale(), 1.0f);
}

TEST_F(LookAndFeelTest, MenuBackgroundIsOpaqueBlackEverywhere)
{
    juce::Image image(juce::Image::ARGB, 60, 40, true);
    juce::Graphics g(image);
    lookAndFeel.drawPopupMenuBackgroundWithOptions(g, 60, 40, juce::PopupMenu::Options{});
    EXPECT_EQ(image.getPixelAt(0, 0), juce::Colours::black);
    EXPECT_EQ(image.getPixelAt(59, 39), juce::Colours::black);
    EXPECT_EQ(image.getPixelAt(30, 20), juce::Colours::black);
    EXPECT_EQ(lookAndFeel.getMenuWindowFlags(), 0);
}

TEST_F(LookAndFeelTest, SeparatorIsOneAccentLineAcrossTheMiddleInsideTheMargins)
{
    // Height 9: 4 rows skipped, so the line is row 4, from x 5 to x 194.
    const auto image = drawItem("ignored", {}, true, {0, 0, 200, 9});
    const auto line = accent.withBrightness(0.4f);
    for (const int x : {5, 100, 194})
        EXPECT_TRUE(near(image.getPixelAt(x, 4), line)) << x;
    for (const auto& p : {juce::Point<int>(4, 4), {195, 4}, {100, 3}, {100, 5}})
        EXPECT_EQ(image.getPixelAt(p.x, p.y).getAlpha(), 0) << p.toString();
}

TEST_F(LookAndFeelTest, WithoutAccentSeparatorsAndRightPartsAreInvisible)
{
    holder.attributes.removeProperty(vnt::keys::colour, nullptr);
    EXPECT_EQ(inkColumns(drawItem({}, {}, true), [](juce::Colour c) { return c.getAlpha() > 0; }).first, -1);
    EXPECT_EQ(test::countDifferingPixels(drawItem("1024@21.3 ms"), drawItem("1024@")), 0);
}

TEST_F(LookAndFeelTest, HighlightFillsOnlyActiveItemsInTranslucentWhite)
{
    const struct
    {
        ItemFlags flags;
        int alphaInside;
    } cases[] = {
        {{true, true}, 204},
        {{false, true}, 0},
        {{true, false}, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "active " << c.flags.active << " highlighted " << c.flags.highlighted);
        const auto image = drawItem("", c.flags);
        const auto inside = image.getPixelAt(190, 11);
        EXPECT_NEAR(inside.getAlpha(), c.alphaInside, 1);
        if (c.alphaInside > 0)
        {
            EXPECT_TRUE(near(inside, juce::Colours::white.withAlpha((juce::uint8)204)));
        }
        // The 1-pixel rim outside the fill stays clear, and the corners are rounded off.
        EXPECT_EQ(image.getPixelAt(0, 11).getAlpha(), 0);
        EXPECT_EQ(image.getPixelAt(100, 21).getAlpha(), 0);
        EXPECT_LT(image.getPixelAt(1, 1).getAlpha(), 100);
    }
}

TEST_F(LookAndFeelTest, ItemTextSplitsAtTheFirstAtSign)
{
    const struct
    {
        const char* text;
        const char* left;
        const char* right;
    } cases[] = {
        {"Menu item", "Menu item", ""}, {"1024@21.3 ms", "1024", "21.3 ms"}, {"1024@", "1024", ""},
        {"a@b@c", "a", "b@c"},          {"@right only", "", "right only"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(test::countDifferingPixels(drawItem(c.text), expectedItem(c.left, c.right)), 0);
    }
}

TEST_F(LookAndFeelTest, RightPartIsAccentTintedAndRightAlignedAfterTheWhiteLeftPart)
{
    const auto image = drawItem("1024@21.3 ms");
    const auto white = inkColumns(image, isWhiteInk);
    const auto tinted = inkColumns(image, isAccentInk);
    ASSERT_GE(white.first, itemTextBox.getX());
    ASSERT_GE(tinted.first, 0);
    EXPECT_LT(white.second, tinted.first);
    EXPECT_GE(tinted.second, itemTextBox.getRight() - 3);
    EXPECT_LT(tinted.second, itemTextBox.getRight());

    // The highlight turns the left text black; the right part keeps its tint.
    const auto highlighted = inkColumns(drawItem("1024@21.3 ms", {true, true}), isAccentInk);
    EXPECT_NEAR(highlighted.first, tinted.first, 1);
    EXPECT_NEAR(highlighted.second, tinted.second, 1);
}

TEST_F(LookAndFeelTest, InactiveItemsAreDrawnInTheAccent)
{
    const auto image = drawItem("Website", {false});
    EXPECT_EQ(inkColumns(image, isWhiteInk).first, -1);
    EXPECT_GE(inkColumns(image, isAccentInk).first, itemTextBox.getX());
}

TEST_F(LookAndFeelTest, TickIsAnAccentDotCentredInTheIconColumn)
{
    // Icon column: x 6 to 20, y 1 to 20; the dot is 6 pixels across around (13.5, 11).
    const auto ticked = drawItem("", {true, false, true});
    EXPECT_TRUE(near(ticked.getPixelAt(13, 11), accent.withBrightness(0.85f)));
    EXPECT_EQ(ticked.getPixelAt(13, 6).getAlpha(), 0);
    EXPECT_EQ(ticked.getPixelAt(8, 11).getAlpha(), 0);
    EXPECT_EQ(drawItem("", {true, false, false}).getPixelAt(13, 11).getAlpha(), 0);
}

TEST_F(LookAndFeelTest, SubMenuArrowSitsAtTheRightAndPushesTheRightPartLeft)
{
    const auto plain = drawItem("Size@1024");
    const auto withArrow = drawItem("Size@1024", {true, false, false, true});
    // The arrow is drawn in the text colour (white) at the right end of the text box.
    const auto arrowInk = inkColumns(withArrow.getClippedImage({150, 0, 50, 22}), isWhiteInk);
    ASSERT_GE(arrowInk.first, 0);
    EXPECT_GT(150 + arrowInk.second, inkColumns(withArrow, isAccentInk).second);
    EXPECT_LT(inkColumns(withArrow, isAccentInk).second, inkColumns(plain, isAccentInk).second - 6);
}

TEST_F(LookAndFeelTest, ItemFontFollowsTheScaleUpToTheItemHeight)
{
    // At scale 0.5 the 10-pixel font fits the default item and draws smaller than the capped one.
    const auto full = drawItem("Wide menu item");
    holder.attributes.setProperty(vnt::keys::scale, 0.5, nullptr);
    const auto half = drawItem("Wide menu item");
    EXPECT_LT(inkColumns(half, isWhiteInk).second, inkColumns(full, isWhiteInk).second);
    // Larger scales stay capped at the item height: the same image as at scale 1.
    holder.attributes.setProperty(vnt::keys::scale, 3.0, nullptr);
    EXPECT_EQ(test::countDifferingPixels(drawItem("Wide menu item"), full), 0);
}

TEST_F(LookAndFeelTest, TooltipIsPlacedAwayFromTheMouseAndKeptInsideItsParent)
{
    const juce::Rectangle<int> parent{0, 0, 800, 600};
    const auto lowerRight = lookAndFeel.getTooltipBounds("Transform size", {700, 500}, parent);
    EXPECT_EQ(lowerRight.getRight(), 700 - 12);
    EXPECT_EQ(lowerRight.getBottom(), 500 - 6);

    const auto upperLeft = lookAndFeel.getTooltipBounds("Transform size", {100, 100}, parent);
    EXPECT_EQ(upperLeft.getPosition(), juce::Point<int>(124, 106));
    EXPECT_EQ(upperLeft.getWidth(), lowerRight.getWidth());

    // Exactly at the centre counts as left of it and above it.
    EXPECT_EQ(lookAndFeel.getTooltipBounds("Tip", {400, 300}, parent).getPosition(), juce::Point<int>(424, 306));
    const auto upperRight = lookAndFeel.getTooltipBounds("Tip", {500, 100}, parent);
    EXPECT_EQ(upperRight.getRight(), 500 - 12);
    EXPECT_EQ(upperRight.getY(), 106);

    // One line of the 26-pixel bold font, plus 12 pixels; 28 pixels wider than the text.
    EXPECT_GE(upperLeft.getHeight(), 12 + 26);
    EXPECT_LE(upperLeft.getHeight(), 12 + 40);
    EXPECT_GT(upperLeft.getWidth(), 28 + 100);
}

TEST_F(LookAndFeelTest, TooltipGrowsWithTheScaleAndShrinksToANarrowParent)
{
    const juce::Rectangle<int> parent{0, 0, 800, 600};
    const auto plain = lookAndFeel.getTooltipBounds("Transform size", {100, 100}, parent);
    holder.attributes.setProperty(vnt::keys::scale, 2.0, nullptr);
    const auto doubled = lookAndFeel.getTooltipBounds("Transform size", {100, 100}, parent);
    EXPECT_NEAR(doubled.getWidth(), 2 * plain.getWidth(), 3);
    EXPECT_NEAR(doubled.getHeight(), 2 * plain.getHeight(), 3);

    holder.attributes.removeProperty(vnt::keys::scale, nullptr);
    const juce::Rectangle<int> narrow{50, 20, 120, 400};
    const auto wide = lookAndFeel.getTooltipBounds("A tip much wider than its parent", {60, 30}, narrow);
    EXPECT_EQ(wide.getX(), narrow.getX());
    EXPECT_EQ(wide.getWidth(), narrow.getWidth());
    EXPECT_TRUE(narrow.contains(wide));
}

TEST_F(LookAndFeelTest, TooltipIsWhiteTextOnOpaqueBlack)
{
    const auto bounds = lookAndFeel.getTooltipBounds("Tip text", {100, 100}, {0, 0, 800, 600});
    juce::Image image(juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true);
    juce::Graphics g(image);
    lookAndFeel.drawTooltip(g, "Tip text", bounds.getWidth(), bounds.getHeight());
    EXPECT_EQ(image.getPixelAt(0, 0), juce::Colours::black);
    EXPECT_EQ(image.getPixelAt(bounds.getWidth() - 1, bounds.getHeight() - 1), juce::Colours::black);
    const auto ink = inkColumns(image, [](juce::Colour c) { return c.getBrightness() > 0.9f; });
    ASSERT_GE(ink.first, 0);
    // Centred: the margins left and right of the text differ by at most a pixel or two.
    EXPECT_NEAR(ink.first, bounds.getWidth() - 1 - ink.second, 3);
}

TEST(LookAndFeelLogo, LogoIsOneSharedSquareDrawingThatDrawsInk)
{
    const auto& logo = vnt::style::LookAndFeel::getLogoSvg();
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(&vnt::style::LookAndFeel::getLogoSvg(), &logo);

    juce::Image image(juce::Image::ARGB, 64, 64, true);
    juce::Graphics g(image);
    logo->drawWithin(g, image.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
    // The ring fills the square: its top edge on the first rows, the corners outside it.
    EXPECT_EQ(image.getPixelAt(32, 2).getAlpha(), 255);
    EXPECT_EQ(image.getPixelAt(2, 2).getAlpha(), 0);
    EXPECT_EQ(image.getPixelAt(32, 2).getRed(), 0);
}
