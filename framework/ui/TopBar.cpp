/*
 * Draws the plug-in's top bar: a title button on the left and the preset browser filling the rest.
 * The title button paints a disc in the accent's complementary hue, the logo, the product name and
 * a dot when an update is available, and a click opens the main menu. The bar listens to the state
 * holder's attributes tree and repaints whenever the accent colour changes. `followState` compares
 * the version manager's update flag with the last value shown and repaints the title only when the
 * two differ.
 */
#include "framework/ui/TopBar.h"

#include "framework/state/AudioProcessorStateHolder.h"
#include "framework/state/Keys.h"
#include "framework/ui/AccentColour.h"
#include "framework/ui/LookAndFeel.h"
#include "framework/ui/Platform.h"
#include "resources/StoredFonts.h"

#include <cmath>

namespace vnt::ui
{
namespace
{
const juce::String productName{"Quorlinth"};
constexpr float titleFontHeight = 28.0f;

juce::Font titleFont()
{
    return fonts::montserratLight().withHeight(titleFontHeight);
}
} // namespace

TopBar::TopBar(AudioProcessorStateHolder* holder) : vnt::Component(holder, "TopBar"), presetsMenu(holder)
{
    titleButton.onClick = [this] { showMainMenu(); };
    titleButton.onPaint = [this](juce::Graphics& g, Button& b) { paintTitleButton(g, b); };
    titleButton.animator.enableFade(60.0f, 150.0f);

    addAndMakeVisible(titleButton);
    addAndMakeVisible(presetsMenu);

    // Starting from the current flag means `followState` repaints only on a later change, not on
    // its first call.
    updateShown = isUpdateAvailable();
    if (stateHolder != nullptr)
        stateHolder->attributes.addListener(this);
}

TopBar::~TopBar()
{
    if (stateHolder != nullptr)
        stateHolder->attributes.removeListener(this);
}

void TopBar::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property)
{
    // The title's disc and the preset browser's hover colours are drawn from this copy of the
    // accent; a selected stage, a recolouring or a restored project changes it.
    if (tree == stateHolder->attributes && property == keys::colour)
        repaint();
}

void TopBar::followState()
{
    // Polled rather than listened to: the flag is an atomic read here, and a repaint happens only
    // when it differs from what is on screen.
    if (const bool update = isUpdateAvailable(); update != updateShown)
    {
        updateShown = update;
        titleButton.repaint();
    }
}

bool TopBar::isUpdateAvailable() const
{
    return stateHolder != nullptr && stateHolder->versionManager != nullptr &&
           stateHolder->versionManager->updateAvailable.load();
}

juce::PopupMenu TopBar::buildMainMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel(&getLookAndFeel());

    const bool update = isUpdateAvailable();
    // A disabled item showing the version, followed by link items; the website item is ticked
    // while an update is available.
    menu.addItem("v" + juce::String(JucePlugin_VersionString), false, false, nullptr);
    menu.addItem(update ? "Website (New Version Available!)" : "Website", true, update,
                 [] { Platform::openWebPage(Platform::WebPage::website); });
    menu.addItem("Discord", true, false, [] { Platform::openWebPage(Platform::WebPage::community); });
    menu.addSeparator();

    // A hook for derived bars to append their own items after the separator; the base adds none.
    addCustomItems(menu);
    return menu;
}

void TopBar::showMainMenu()
{
    // The deletion check keeps the menu from acting on this bar if the bar is destroyed while the
    // menu is open.
    buildMainMenu().showMenuAsync(juce::PopupMenu::Options()
                                      .withPreferredPopupDirection(juce::PopupMenu::Options::PopupDirection::downwards)
                                      .withStandardItemHeight(28)
                                      .withMinimumWidth(getWidth() / 2)
                                      .withTargetComponent(this)
                                      .withDeletionCheck(*this));
}

void TopBar::addCustomItems(juce::PopupMenu&) {}

void TopBar::paintTitleButton(juce::Graphics& g, vnt::ui::Button& button)
{
    const auto w = static_cast<float>(button.getWidth());
    const auto h = static_cast<float>(button.getHeight());
    const auto accent = getAttributesAccentColour(stateHolder);
    const auto complement = accent.withRotatedHue(0.5f);

    // The disc is inset 2 px on each side; its width is limited by the smaller side, so a wide
    // button still gets a round-ish disc at its left.
    const auto d = std::min(w, h);
    const auto discWidth = std::max(d - 4.0f, 0.0f);
    const auto discHeight = std::max(h - 4.0f, 0.0f);
    g.setColour(complement.withBrightness(0.8f));
    g.fillEllipse(2.0f, 2.0f, discWidth, discHeight);

    if (const auto& logo = vnt::style::LookAndFeel::getLogoSvg())
    {
        const auto s = 0.85f * discHeight;
        const juce::Rectangle<float> area{(discWidth - s) * 0.5f + 2.0f, (discHeight - s) * 0.5f + 2.0f, s, s};
        // The logo is cached only at a physical scale of 1; the size limit also caps the cache
        // image at about 1027 px square.
        if (g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f || s <= 0.0f || s > 1024.0f)
        {
            logo->drawWithin(g, area, juce::RectanglePlacement::centred, 1.0f);
        }
        else
        {
            // Drawn into an image at the same fraction of a pixel, then copied at whole pixels.
            const auto origin = area.getPosition().toInt() - juce::Point<int>(2, 2);
            const auto placed = area - origin.toFloat();
            // The logo is redrawn into the cache only when its placement within the image changes.
            if (!logoImage.isValid() || placed != logoArea)
            {
                logoArea = placed;
                logoImage = juce::Image(juce::Image::ARGB, static_cast<int>(std::ceil(placed.getRight())) + 2,
                                        static_cast<int>(std::ceil(placed.getBottom())) + 2, true);
                juce::Graphics ig(logoImage);
                logo->drawWithin(ig, placed, juce::RectanglePlacement::centred, 1.0f);
            }
            g.setOpacity(1.0f);
            g.drawImageAt(logoImage, origin.x, origin.y);
        }
    }

    const auto textColour = PresetsMenu::hoverColour(accent, button.animator.value);
    titleText.draw(g, productName, titleFont(), textColour,
                   juce::Rectangle<float>(d + 0.1f * h, 0.0f, std::max(w - d - 0.1f * h, 0.0f), h),
                   juce::Justification::centredLeft);

    // A small dot in the top-left corner marks that an update is available.
    if (isUpdateAvailable())
        g.fillEllipse(0.0f, 0.0f, 6.0f, 6.0f);
}

void TopBar::resized()
{
    const int width = std::max(getWidth() - 10, 0);
    const int height = std::max(getHeight() - 10, 0);
    const auto nameWidth = std::ceil(titleFont().getStringWidthFloat(productName));
    // Title width is the text width plus 1.1 × height, room for the disc and a gap; e.g. text 100
    // px and height 30 give 133, capped at the inner width.
    const int title = std::min(width, static_cast<int>(nameWidth + 1.1f * static_cast<float>(height)));

    titleButton.setBounds(5, 5, title, height);
    // The browser starts where the title ends and runs to the right and bottom edges without the 5
    // px inset.
    presetsMenu.setBounds(title, 0, std::max(width - title + 10, 0), std::max(height + 10, 0));
}
} // namespace vnt::ui
