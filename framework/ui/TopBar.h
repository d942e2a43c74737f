#pragma once

#include "framework/ui/Button.h"
#include "framework/ui/CachedText.h"
#include "framework/ui/Component.h"
#include "framework/ui/PresetsMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vnt::ui
{
/** The strip along the top of the editor: the title button (a disc with the logo, the product
    name, and a dot while a newer version is available), whose menu shows the version, the web
    links and whatever a plug-in adds in `addCustomItems`; the rest is the preset browser.

    The bar repaints itself when the accent it draws with changes, whoever changed it; the update
    checker tells nobody, so `followState`, called every frame while the window is seen, repaints
    the title when its finding shows up. */
class TopBar : public vnt::Component, private juce::ValueTree::Listener
{
public:
    explicit TopBar(AudioProcessorStateHolder* holder);
    ~TopBar() override;

    /** The title button's action: the main menu, shown asynchronously below the bar. */
    void showMainMenu();
    /** The main menu: the version, "Website" and "Discord", a separator, then `addCustomItems`. */
    juce::PopupMenu buildMainMenu();
    void paintTitleButton(juce::Graphics& g, vnt::ui::Button& button);
    void resized() override;

    /** Lets a plug-in append its own items to the main menu; adds nothing here. */
    virtual void addCustomItems(juce::PopupMenu& menu);

    /** Whether the shared update checker found a newer version. */
    bool isUpdateAvailable() const;
    /** Repaints the title when the update checker's finding differs from when it was last looked at. */
    void followState();

    vnt::ui::Button titleButton;
    vnt::ui::PresetsMenu presetsMenu;

private:
    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;

    bool updateShown = false;
    /** The product name, and the logo as last drawn with the area it was drawn into: both are
        copied from images while they look the same. */
    vnt::ui::CachedText titleText;
    juce::Image logoImage;
    juce::Rectangle<float> logoArea;

    JUCE_DECLARE_NON_COPYABLE(TopBar)
};
} // namespace vnt::ui
