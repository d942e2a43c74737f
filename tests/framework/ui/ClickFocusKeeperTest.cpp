#include "framework/ui/ClickFocusKeeper.h"
#include "plugin/editor/RealInput.h"
#include "support/OnScreen.h"

#include <gtest/gtest.h>

#include <functional>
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
        onScreen = test::putOnScreen(host);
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
    bool onScreen = false;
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
    bool settleUntil(const std::function<bool()>& condition, int deadlineMs = 10000)
    {
        return input.settleUntil(condition, deadlineMs);
    }

    /** Clicks `target` and waits for what the click opens (`opened`), then the display's focus goes
        elsewhere at once, as a host takes it; waits until the window has handled that: lost the
        focus, or, with a keeper, taken it back. */
    void clickAndLoseFocus(KeptEditor& w, const juce::Component& target, const std::function<bool()>& opened)
    {
        input.watch(w);
        input.moveTo(w.centreOf(target));
        input.click();
        ASSERT_TRUE(settleUntil(opened)) << "the click opened nothing";
        const int takenBefore = w.keeper ? w.keeper->getNumTakenBack() : 0;
        input.takeFocus(0);
        if (w.keeper)
            EXPECT_TRUE(settleUntil([&] { return w.keeper->getNumTakenBack() > takenBefore && w.hasDisplayFocus(); }))
                << "the keeper did not take the focus back";
        else
            EXPECT_TRUE(settleUntil([&] { return !w.hasDisplayFocus(); })) << "the window kept the focus";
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
        ASSERT_TRUE(w.onScreen);
        clickAndLoseFocus(w, w.field, [&] { return w.field.isBeingEdited(); });
        EXPECT_EQ(w.hasDisplayFocus(), keeping);
        // Without the focus the field commits and closes.
        settleUntil([&] { return w.field.isBeingEdited() == keeping; });
        EXPECT_EQ(w.field.isBeingEdited(), keeping);
        input.type("42");
        input.keyDown("Return", 5);
        input.keyUp("Return", 5);
        // Keys that went elsewhere change nothing: then only the wait's deadline passes.
        if (keeping)
            settleUntil([&] { return w.field.getText() == "42"; });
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
        ASSERT_TRUE(w.onScreen);
        clickAndLoseFocus(w, w.opener, [] { return openMenus() == 1; });
        // Without the focus the framework closes the menu, and its callback says so with 0.
        if (!keeping)
            settleUntil([&] { return openMenus() == 0 && w.opener.chosen == 0; });
        EXPECT_EQ(openMenus(), keeping ? 1 : 0);
        for (const auto* key : {"Down", "Return"})
        {
            input.keyDown(key, 5);
            input.keyUp(key, 5);
        }
        settleUntil([&] { return w.opener.chosen == (keeping ? 1 : 0); });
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
        ASSERT_TRUE(w.onScreen);
        input.watch(w);
        input.moveTo(w.centreOf(w.opener));
        input.click();
        ASSERT_TRUE(settleUntil([] { return openMenus() == 1; }));
        const auto clicked = juce::Time::getMillisecondCounter();
        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE(settleUntil([&] { return openMenus() == 0 && w.hasDisplayFocus(); }));
        const int takenBefore = w.keeper->getNumTakenBack();
        if (pointerLeft)
            input.moveTo(w.getScreenBounds().getBottomRight() + juce::Point<int>(40, 40));
        else // the grace after a press is clock time: this wait is what the case is about
            settleUntil(
                [&]
                { return juce::Time::getMillisecondCounter() - clicked > vnt::ui::ClickFocusKeeper::graceMs + 100; });
        input.takeFocus(0);
        EXPECT_TRUE(settleUntil([&] { return !w.hasDisplayFocus(); }));
        EXPECT_EQ(w.keeper->getNumTakenBack(), takenBefore);
    }
}
} // namespace
