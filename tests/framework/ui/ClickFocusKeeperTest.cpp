#include "framework/ui/ClickFocusKeeper.h"
#include "plugin/editor/RealInput.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
/** A press opens a popup menu, as the stage and curve menus do. */
struct MenuOpener : juce::Component
{
    void mouseDown(const juce::MouseEvent&) override
    {
        juce::PopupMenu menu;
        menu.addItem(1, "One");
        menu.addItem(2, "Two");
        menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this),
                           [this](int result) { chosen = result; });
    }
    int chosen = -1;
};

/** An editor as the plug-in's sets itself up: with a keeper (or without one, as before), a text
    field that opens on a click, and a component whose press opens a menu. A host's window holds it,
    as a plug-in's wrapper does. */
struct KeptEditor : juce::Component
{
    explicit KeptEditor(bool keeping)
    {
        if (keeping)
            keeper.emplace(*this);
        field.setEditable(true, false, false);
        field.setBounds(10, 10, 120, 30);
        opener.setBounds(150, 10, 120, 30);
        addAndMakeVisible(field);
        addAndMakeVisible(opener);
        setSize(300, 120);
        host.setBounds(300, 300, 300, 120);
        host.addAndMakeVisible(this);
        host.addToDesktop(0);
        host.setVisible(true);
    }
    ~KeptEditor() override
    {
        host.removeFromDesktop();
        host.removeChildComponent(this);
    }

    void focusOfChildComponentChanged(FocusChangeType) override
    {
        if (keeper)
            keeper->focusOfWindowChanged();
    }
    bool hasDisplayFocus() const { return getPeer() != nullptr && getPeer()->isFocused(); }
    juce::Point<int> centreOf(const juce::Component& c) const { return c.getScreenBounds().getCentre(); }

    juce::Component host;
    std::optional<vnt::ui::ClickFocusKeeper> keeper;
    juce::Label field;
    MenuOpener opener;
};

int openMenus()
{

    int n = 0;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent(i); c->getName() == "menu" && c->isVisible())
            ++n;
    return n;
}

struct ClickFocusKeeperOnScreen : ::testing::Test
{
    void SetUp() override
    {
        if (!input.isAvailable())
            GTEST_SKIP() << "needs an X display with the test extension (run under Xvfb)";
    }
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        input.settle(50);
    }
    /** Clicks `target`, then the display's focus goes elsewhere at once, as a host takes it. */
    void clickAndLoseFocus(KeptEditor& w, const juce::Component& target)
    {
        input.watch(w);
        input.moveTo(w.centreOf(target), 100);
        input.click();
        input.takeFocus(150);
    }
    test::RealInput input;
};

// After a click, a host's own focus request can come after the window's: without a keeper an open
// text field commits and closes and typed keys miss the window; with one the window has the focus
// again, the field is still open, and typing and Return land in it.
TEST_F(ClickFocusKeeperOnScreen, TheFieldAClickOpenedKeepsTheKeys)
{
    for (const bool keeping : {false, true})
    {
        SCOPED_TRACE(keeping ? "with a keeper" : "without a keeper");
        KeptEditor w(keeping);
        input.settle(150);
        clickAndLoseFocus(w, w.field);
        EXPECT_EQ(w.hasDisplayFocus(), keeping);
        EXPECT_EQ(w.field.isBeingEdited(), keeping);
        input.type("42");
        input.keyDown("Return", 5);
        input.keyUp("Return", 50);
        EXPECT_EQ(w.field.getText(), keeping ? "42" : "");
    }
}

// The framework closes an open popup menu as soon as none of the process's windows has the focus.
// Kept open, the menu still takes its keys.
TEST_F(ClickFocusKeeperOnScreen, AMenuAClickOpenedStaysOpen)
{
    for (const bool keeping : {false, true})
    {
        SCOPED_TRACE(keeping ? "with a keeper" : "without a keeper");
        KeptEditor w(keeping);
        input.settle(150);
        clickAndLoseFocus(w, w.opener);
        input.settle(200);
        EXPECT_EQ(openMenus(), keeping ? 1 : 0);
        for (const auto* key : {"Down", "Return"})
        {
            input.keyDown(key, 5);
            input.keyUp(key, 50);
        }
        EXPECT_EQ(w.opener.chosen, keeping ? 1 : 0);
        juce::PopupMenu::dismissAllActiveMenus();
        input.settle(50);
    }
}

// The focus that goes elsewhere once the pointer has left the window, or long after the click, is
// the user's doing: it stays where it went.
TEST_F(ClickFocusKeeperOnScreen, FocusTakenByTheUserStaysAway)
{
    for (const bool pointerLeft : {true, false})
    {
        SCOPED_TRACE(pointerLeft ? "pointer outside the window" : "well after the click");
        KeptEditor w(true);
        input.watch(w);
        input.settle(150);
        input.moveTo(w.centreOf(w.opener), 100);
        input.click();
        juce::PopupMenu::dismissAllActiveMenus();
        input.settle(50);
        ASSERT_TRUE(w.hasDisplayFocus());
        const int takenBefore = w.keeper->getNumTakenBack();
        if (pointerLeft)
            input.moveTo(w.getScreenBounds().getBottomRight() + juce::Point<int>(40, 40), 30);
        else
            input.settle(vnt::ui::ClickFocusKeeper::graceMs + 100);
        input.takeFocus(150);
        EXPECT_FALSE(w.hasDisplayFocus());
        EXPECT_EQ(w.keeper->getNumTakenBack(), takenBefore);
    }
}
} // namespace
