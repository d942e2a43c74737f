#include "framework/ui/TopBar.h"
#include "framework/state/Keys.h"
#include "framework/ui/Platform.h"
#include "support/StateHolderProcessor.h"

#include <gtest/gtest.h>

#include <vector>

using vnt::ui::Platform;
using vnt::ui::TopBar;

namespace
{
struct Row
{
    juce::String text;
    bool enabled, ticked;
};

// Separators carry no text, so they become "--" and their position can still be checked.
std::vector<Row> rowsOf(const juce::PopupMenu& menu)
{
    std::vector<Row> rows;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        rows.push_back({item.isSeparator ? "--" : item.text, item.isEnabled, item.isTicked});
    }
    return rows;
}

/** Sets the shared update flag for the life of the object. */
struct UpdateFlag
{
    // The earlier value is read before it is overwritten so the destructor can restore it; the
    // holder must outlive the flag.
    UpdateFlag(vnt::AudioProcessorStateHolder& h, bool value) : holder(h), previous(h.versionManager->updateAvailable)
    {
        holder.versionManager->updateAvailable = value;
    }
    ~UpdateFlag() { holder.versionManager->updateAvailable = previous; }
    vnt::AudioProcessorStateHolder& holder;
    bool previous;
};

struct BarWithExtras : TopBar
{
    using TopBar::TopBar;
    // An enabled, ticked item added through the hook, so the menu test can see custom items land
    // after the separator.
    void addCustomItems(juce::PopupMenu& menu) override { menu.addItem("Extra", true, true, nullptr); }
};

juce::Image paintTitle(TopBar& bar)
{
    // Cleared to transparent, so every pixel with alpha comes from the paint call; its size
    // follows the button's bounds, so the bar must be sized first.
    juce::Image image(juce::Image::ARGB, bar.titleButton.getWidth(), bar.titleButton.getHeight(), true);
    juce::Graphics g(image);
    bar.paintTitleButton(g, bar.titleButton);
    return image;
}
} // namespace

TEST(TopBar, MainMenuShowsTheVersionLinksAndThePluginsItems)
{
    test::StateHolderProcessor processor;
    BarWithExtras bar(&processor);
    std::vector<juce::String> opened;
    // Records each address instead of opening a browser; returning true reports that it opened.
    Platform::setBrowserStandIn(
        [&](const juce::URL& url)
        {
            opened.push_back(url.toString(true));
            return true;
        });

    struct Case
    {
        bool update;
        const char* website;
    };
    // The same checks run with the update flag off and then on; only the website row's text and
    // tick change with it.
    for (const auto& c : {Case{false, "Website"}, Case{true, "Website (New Version Available!)"}})
    {
        const UpdateFlag flag(processor, c.update);
        const auto menu = bar.buildMainMenu();
        const auto rows = rowsOf(menu);
        // Version, website, community link, separator, then the extra item.
        ASSERT_EQ(rows.size(), 5u);
        EXPECT_EQ(rows[0].text, "v" + juce::String(JucePlugin_VersionString));
        EXPECT_EQ(rows[0].text, "v1.0.1");
        EXPECT_FALSE(rows[0].enabled);
        EXPECT_EQ(rows[1].text, c.website);
        EXPECT_TRUE(rows[1].enabled);
        EXPECT_EQ(rows[1].ticked, c.update);
        EXPECT_EQ(rows[2].text, "Discord");
        EXPECT_FALSE(rows[2].ticked);
        EXPECT_EQ(rows[3].text, "--");
        EXPECT_EQ(rows[4].text, "Extra");

        // Every action of the menu opens one of the two constant pages, the first the maker's.
        opened.clear();
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
            if (it.getItem().action && it.getItem().text != "Extra")
                it.getItem().action();
        // Two actions in menu order: the website first, then the community page.
        ASSERT_EQ(opened.size(), 2u);
        EXPECT_EQ(opened[0], Platform::getAddress(Platform::WebPage::website));
        EXPECT_EQ(opened[1], Platform::getAddress(Platform::WebPage::community));
    }
    // Cleared so later tests do not record into this test's vector.
    Platform::setBrowserStandIn({});
}

TEST(TopBar, TitleTakesTheNameAndTheDiscThePresetBrowserTheRest)
{
    test::StateHolderProcessor processor;
    TopBar bar(&processor);
    ASSERT_EQ(bar.getNumChildComponents(), 2);
    EXPECT_EQ(bar.getChildComponent(0), &bar.titleButton);
    EXPECT_EQ(bar.getChildComponent(1), &bar.presetsMenu);
    EXPECT_EQ(bar.getName(), "TopBar");
    EXPECT_EQ(bar.presetsMenu.getName(), "Presets");

    bar.setSize(800, 40);
    const auto title = bar.titleButton.getBounds();
    EXPECT_EQ(title.getPosition(), juce::Point<int>(5, 5));
    EXPECT_EQ(title.getHeight(), 30);
    // The name at 28 px plus 1.1 heights for the disc.
    EXPECT_GT(title.getWidth(), 33 + 100);
    EXPECT_LT(title.getWidth(), 33 + 200);
    // The presets menu starts at the title's width, not at its right edge, and takes the full 40
    // px height and the remaining 800 - width.
    EXPECT_EQ(bar.presetsMenu.getBounds(), juce::Rectangle<int>(title.getWidth(), 0, 800 - title.getWidth(), 40));

    bar.setSize(60, 8);
    // The title keeps its 5 px inset: width 60 - 10 = 50, and height 8 - 10 clamps to 0.
    EXPECT_EQ(bar.titleButton.getBounds(), juce::Rectangle<int>(5, 5, 50, 0));
    EXPECT_EQ(bar.presetsMenu.getBounds(), juce::Rectangle<int>(50, 0, 10, 10));
}

TEST(TopBar, TitleShowsTheUpdateDotAndTurnsTowardsTheComplement)
{
    test::StateHolderProcessor processor;
    processor.attributes.setProperty(vnt::keys::colour, "ffff0000", nullptr); // red: complement cyan
    TopBar bar(&processor);
    bar.setSize(800, 40);

    {
        const UpdateFlag flag(processor, false);
        // The update dot is drawn at the top-left corner; without the flag that pixel stays
        // transparent.
        EXPECT_EQ(paintTitle(bar).getPixelAt(1, 1).getAlpha(), 0);
    }
    {
        const UpdateFlag flag(processor, true);
        const auto dot = paintTitle(bar).getPixelAt(1, 1);
        EXPECT_GT(dot.getAlpha(), 100);
        EXPECT_GT(dot.getRed(), 200); // white text colour at rest
    }

    // The disc in the complement at brightness 0.8, the name white at rest and cyan when lit.
    const auto disc = paintTitle(bar).getPixelAt(6, 6); // inside the disc, outside the logo's ring
    // Cyan at brightness 0.8 is 0.8 * 255 = 204 in green and blue, with red near 0.
    EXPECT_EQ(disc.getAlpha(), 255);
    EXPECT_LE(disc.getRed(), 2);
    EXPECT_NEAR(disc.getGreen(), 204, 2);
    EXPECT_NEAR(disc.getBlue(), 204, 2);
    // Sets the animator's value directly, then scans right of x 40, past the disc, keeping the
    // last fully opaque pixel as the name's colour.
    auto nameInk = [&bar](float fade)
    {
        bar.titleButton.animator.value = fade;
        const auto image = paintTitle(bar);
        juce::Colour ink;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 40; x < image.getWidth(); ++x)
                if (image.getPixelAt(x, y).getAlpha() == 255)
                    ink = image.getPixelAt(x, y);
        return ink;
    };
    const auto rest = nameInk(0.0f);
    // At rest every channel is at least 254, so the name is white.
    EXPECT_GE(std::min({rest.getRed(), rest.getGreen(), rest.getBlue()}), 254);
    EXPECT_EQ(nameInk(1.0f), juce::Colour(0xff00ffffu));
}
