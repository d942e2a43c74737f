#include "framework/ui/ReorderableFlexBoxContainer.h"

#include "support/OnScreen.h"
#include "support/PeerMouse.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

// Drags run through a real window on the display (run the binary under Xvfb): the framework's
// drag-and-drop decides what reaches the container, as it does for a user.
namespace
{
/** Three items 100 px wide with 10 px margins: slots at x 10, 130 and 250, with gaps between. */
struct FakeModel : ReorderableFlexBoxContainer::Model
{
    int getNumItems() override { return count; }
    void moveItem(int from, int to) override { moves.emplace_back(from, to); }
    std::unique_ptr<juce::Component> createItemComponent(int) override
    {
        auto content = std::make_unique<juce::Component>();
        content->setInterceptsMouseClicks(false, false);
        content->setSize(100, 40);
        return content;
    }
    juce::FlexItem getFlexItem(int, juce::FlexItem defaults) override
    {
        auto item = defaults.withMargin(juce::FlexItem::Margin(0.0f, 10.0f, 0.0f, 10.0f));
        if (rigid)
            item.flexShrink = 0.0f;
        return item;
    }
    juce::var getDragSourceDescription(int) override { return "fake"; }
    bool isInterestedInDragSource(const juce::DragAndDropTarget::SourceDetails& details) override
    {
        return details.description == juce::var("fake");
    }

    int count = 3;
    bool rigid = false;
    std::vector<std::pair<int, int>> moves;
};

bool takesClicks(const juce::Component& c)
{
    bool self = false, children = false;
    c.getInterceptsMouseClicks(self, children);
    return self && children;
}

struct Window : juce::Component, juce::DragAndDropContainer
{
    Window() : container(model, juce::FlexBox())
    {
        container.margin = 0;
        addAndMakeVisible(container);
        setBounds(100, 100, 400, 60);
        container.setBounds(getLocalBounds());
        onScreen = test::putOnScreen(*this);
    }
    ~Window() override
    {
        removeFromDesktop();
        test::PeerMouse::settleAnimations();
    }

    juce::Point<int> slotCentre(int place) const
    {
        return container.placeholders[static_cast<size_t>(place)]->getScreenBounds().getCentre();
    }
    /** The gap between slots `place` and `place` + 1. */
    juce::Point<int> gapAfter(int place) const
    {
        const auto left = container.placeholders[static_cast<size_t>(place)]->getScreenBounds();
        return {left.getRight() + 5, left.getCentreY()};
    }
    std::vector<int> orders() const
    {
        std::vector<int> result;
        for (const auto& item : container.items)
            result.push_back(item->order);
        return result;
    }
    /** Idle and clickable: no drag, every item visible in its own slot, clicks reach the items. */
    void expectUsable() const
    {
        EXPECT_FALSE(container.isDragging());
        EXPECT_EQ(container.lastHoveredItem, nullptr);
        EXPECT_TRUE(takesClicks(container.viewport));
        ASSERT_EQ(container.items.size(), static_cast<size_t>(model.count));
        for (size_t i = 0; i < container.items.size(); ++i)
        {
            EXPECT_TRUE(container.items[i]->isVisible()) << i;
            EXPECT_EQ(container.items[i]->order, static_cast<int>(i));
            EXPECT_EQ(container.orderedItems[i], container.items[i].get());
            EXPECT_EQ(container.items[i]->getBounds(), container.placeholders[i]->getBounds()) << i;
        }
    }

    FakeModel model;
    ReorderableFlexBoxContainer container;
    bool onScreen = false;
};

/** The framework's drag image: the one desktop window that is not `window`. */
juce::Component* findDragImage(const juce::Component& window)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent(i); c != &window && c->isVisible())
            return c;
    return nullptr;
}

struct DragCase
{
    const char* name;
    int pressed;
    /** Where the mouse goes, in turn: a slot's place, or -1 - k for the gap after slot k. */
    std::vector<int> path;
    std::vector<int> orders;
    std::pair<int, int> move;
};

class ContainerDrag : public ::testing::TestWithParam<DragCase>
{
};

TEST_P(ContainerDrag, ShowsTheOrderAndCommitsItOnRelease)
{
    if (!test::PeerMouse::haveDisplay())
        GTEST_SKIP() << "needs a display (run under Xvfb)";
    const auto& c = GetParam();
    Window w;
    ASSERT_TRUE(w.onScreen) << "the window never became viewable";
    test::PeerMouse mouse(w);
    const auto* firstItem = w.container.items[0].get();

    const auto start = w.slotCentre(c.pressed);
    mouse.press(start);
    EXPECT_EQ(w.model.pressedIndex, c.pressed);
    mouse.dragTo(start + juce::Point<int>(1, 0));
    ASSERT_TRUE(w.container.isDragging());
    EXPECT_FALSE(w.container.items[static_cast<size_t>(c.pressed)]->isVisible());
    EXPECT_FALSE(takesClicks(w.container.viewport));

    juce::Point<int> at = start;
    for (const int step : c.path)
    {
        const auto previous = at;
        at = step >= 0 ? w.slotCentre(step) : w.gapAfter(-1 - step);
        if (at == previous)
            at += juce::Point<int>(5, 0); // a move within the same slot
        mouse.dragTo(at);                 // straight there, passing over nothing in between
    }
    EXPECT_EQ(w.orders(), c.orders);

    // The others have slid into the slots of their places.
    test::PeerMouse::settleAnimations();
    for (const auto& item : w.container.items)
    {
        if (item->isVisible())
        {
            EXPECT_EQ(item->getBounds(), w.container.placeholders[static_cast<size_t>(item->order)]->getBounds());
        }
    }

    mouse.release(at);
    test::PeerMouse::settleUntil([&] { return w.model.moves.size() == 1u; });
    ASSERT_EQ(w.model.moves.size(), 1u);
    EXPECT_EQ(w.model.moves[0], c.move);
    EXPECT_NE(w.container.items[0].get(), firstItem); // rebuilt
    w.expectUsable();
}

INSTANTIATE_TEST_SUITE_P(Orders, ContainerDrag,
                         ::testing::Values(DragCase{"FirstOverLast", 0, {2}, {2, 0, 1}, {0, 2}},
                                           DragCase{"LastOverFirst", 2, {0}, {1, 2, 0}, {2, 0}},
                                           DragCase{"OwnSlot", 0, {0}, {0, 1, 2}, {0, 0}},
                                           DragCase{"Gap", 0, {-2}, {0, 1, 2}, {0, 0}},
                                           DragCase{"GapKeepsTheLastOrder", 1, {2, -1}, {0, 2, 1}, {1, 2}},
                                           // The neighbour that slid aside is still the last one hovered: no swap back.
                                           DragCase{"NeighbourStaysAside", 0, {1, 0}, {1, 0, 2}, {0, 1}},
                                           // Once the own slot was found, the neighbour swaps back.
                                           DragCase{"SwapBackAfterOwnSlot", 0, {1, 1, 0}, {0, 1, 2}, {0, 0}}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ContainerDrag, OnePixelCommitsTheItemToItsOwnPlace)
{
    if (!test::PeerMouse::haveDisplay())
        GTEST_SKIP() << "needs a display (run under Xvfb)";
    Window w;
    ASSERT_TRUE(w.onScreen) << "the window never became viewable";
    test::PeerMouse mouse(w);
    const auto* firstItem = w.container.items[0].get();
    const auto start = w.slotCentre(1);
    mouse.press(start);
    mouse.dragTo(start + juce::Point<int>(1, 0));
    mouse.release(start + juce::Point<int>(1, 0));
    test::PeerMouse::settleUntil([&] { return w.model.moves.size() == 1u; });
    ASSERT_EQ(w.model.moves.size(), 1u);
    EXPECT_EQ(w.model.moves[0], std::make_pair(1, 1));
    EXPECT_NE(w.container.items[0].get(), firstItem);
    w.expectUsable();
}

TEST(ContainerDrag, ReleaseFarOutsideCommitsTheOrderLastShown)
{
    if (!test::PeerMouse::haveDisplay())
        GTEST_SKIP() << "needs a display (run under Xvfb)";
    Window w;
    ASSERT_TRUE(w.onScreen) << "the window never became viewable";
    test::PeerMouse mouse(w);
    const auto start = w.slotCentre(0);
    mouse.press(start);
    mouse.dragTo(w.slotCentre(2), 4);
    EXPECT_EQ(w.orders(), (std::vector<int>{2, 0, 1}));
    const auto far = w.getScreenBounds().getBottomLeft() + juce::Point<int>(50, 300);
    mouse.dragTo(far, 4);
    mouse.release(far);
    test::PeerMouse::settleUntil([&] { return w.model.moves.size() == 1u; });
    ASSERT_EQ(w.model.moves.size(), 1u);
    EXPECT_EQ(w.model.moves[0], std::make_pair(0, 2));
    w.expectUsable();
}

TEST(ContainerDrag, PressWithoutAValidItemStartsNothing)
{
    if (!test::PeerMouse::haveDisplay())
        GTEST_SKIP() << "needs a display (run under Xvfb)";
    Window w;
    ASSERT_TRUE(w.onScreen) << "the window never became viewable";
    test::PeerMouse mouse(w);
    // The model shrank without telling the container: the pressed item names no model item.
    w.model.count = 2;
    const auto start = w.slotCentre(2);
    mouse.press(start);
    EXPECT_EQ(w.model.pressedIndex, -1);
    mouse.dragTo(w.slotCentre(0), 3);
    EXPECT_FALSE(w.container.isDragging());
    mouse.release(w.getScreenBounds().getBottomLeft() + juce::Point<int>(0, 200));
    test::PeerMouse::settle(50);
    EXPECT_TRUE(w.model.moves.empty());
}

TEST(ContainerDrag, ReleaseWhereTheDropCannotArriveStillCommits)
{
    if (!test::PeerMouse::haveDisplay())
        GTEST_SKIP() << "needs a display (run under Xvfb)";
    Window w;
    ASSERT_TRUE(w.onScreen) << "the window never became viewable";
    test::PeerMouse mouse(w);
    // Something over the last slot takes the pointer: the framework finds no target there.
    juce::Component cover;
    w.addAndMakeVisible(cover);
    cover.setBounds(w.getLocalArea(nullptr, w.container.placeholders[2]->getScreenBounds()));

    mouse.press(w.slotCentre(0));
    mouse.dragTo(w.slotCentre(1));
    EXPECT_EQ(w.orders(), (std::vector<int>{1, 0, 2}));
    mouse.dragTo(w.slotCentre(2));
    EXPECT_EQ(w.orders(), (std::vector<int>{1, 0, 2})); // the row is no target there
    mouse.release(w.slotCentre(2));
    test::PeerMouse::settleUntil([&] { return w.model.moves.size() == 1u; });
    ASSERT_EQ(w.model.moves.size(), 1u);
    EXPECT_EQ(w.model.moves[0], std::make_pair(0, 1));
    w.expectUsable();
}

/** A drag interrupted (Escape, or a rebuild while the model changes under it), then released over
    the row: no move, the row restored, and the next drag works as usual. */
struct InterruptCase
{
    const char* name;
    bool escape;
    int countAfterRebuild; // -1: no rebuild
    bool releaseOutside;
};

class ContainerInterruptedDrag : public ::testing::TestWithParam<InterruptCase>
{
};

TEST_P(ContainerInterruptedDrag, LeavesTheRowUsable)
{
    if (!test::PeerMouse::haveDisplay())
        GTEST_SKIP() << "needs a display (run under Xvfb)";
    const auto& c = GetParam();
    Window w;
    ASSERT_TRUE(w.onScreen) << "the window never became viewable";
    test::PeerMouse mouse(w);

    const auto start = w.slotCentre(0);
    mouse.press(start);
    mouse.dragTo(w.slotCentre(2), 4);
    ASSERT_TRUE(w.container.isDragging());
    ASSERT_TRUE(w.isDragAndDropActive());

    if (c.escape)
    {
        auto* image = findDragImage(w);
        ASSERT_NE(image, nullptr);
        ASSERT_NE(image->getPeer(), nullptr);
        // The image takes the keyboard focus while it shows; hand it the key as its window would.
        image->grabKeyboardFocus();
        image->getPeer()->handleKeyPress(juce::KeyPress(juce::KeyPress::escapeKey));
        EXPECT_FALSE(w.isDragAndDropActive());
    }
    if (c.countAfterRebuild >= 0)
    {
        w.model.count = c.countAfterRebuild;
        w.container.rebuild();
        EXPECT_FALSE(w.container.isDragging());
    }

    // The mouse goes on moving, then comes up over the row or far from it.
    const auto end =
        c.releaseOutside ? w.getScreenBounds().getBottomLeft() + juce::Point<int>(50, 300) : w.slotCentre(1);
    mouse.dragTo(end, 4);
    mouse.release(end);
    // The framework's drag image notices its source has gone, and goes; the release has arrived.
    test::PeerMouse::settleUntil(
        [&]
        {
            return !w.isDragAndDropActive() && findDragImage(w) == nullptr &&
                   !juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();
        });
    EXPECT_TRUE(w.model.moves.empty());
    EXPECT_FALSE(w.isDragAndDropActive());
    w.expectUsable();

    // A new drag reorders as usual.
    mouse.press(w.slotCentre(1));
    mouse.dragTo(w.slotCentre(0), 4);
    mouse.release(w.slotCentre(0));
    test::PeerMouse::settleUntil([&] { return w.model.moves.size() == 1u; });
    ASSERT_EQ(w.model.moves.size(), 1u);
    EXPECT_EQ(w.model.moves[0], std::make_pair(1, 0));
    w.expectUsable();
}

INSTANTIATE_TEST_SUITE_P(Interruptions, ContainerInterruptedDrag,
                         ::testing::Values(InterruptCase{"Escape", true, -1, false},
                                           InterruptCase{"EscapeReleasedOutside", true, -1, true},
                                           InterruptCase{"RebuildSameCount", false, 3, false},
                                           InterruptCase{"RebuildFewerItems", false, 2, false},
                                           InterruptCase{"RebuildReleasedOutside", false, 3, true},
                                           InterruptCase{"EscapeThenRebuild", true, 2, false}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ContainerLayout, MarginInsetsTheSlotsAndAnEmptyModelKeepsTheSize)
{
    FakeModel model;
    ReorderableFlexBoxContainer container(model, juce::FlexBox());
    container.setSize(400, 60);
    EXPECT_EQ(container.placeholders[0]->getX(), 4 + 10);
    EXPECT_EQ(container.itemHolder.getBounds(), juce::Rectangle<int>(0, 0, 400, 60));

    container.margin = 0;
    container.layoutItems();
    EXPECT_EQ(container.placeholders[0]->getX(), 10);
    EXPECT_EQ(container.items[2]->getBounds(), container.placeholders[2]->getBounds());

    // Slots beyond the width widen the held area; the view scrolls over it.
    model.count = 5;
    model.rigid = true;
    container.rebuild();
    EXPECT_EQ(container.itemHolder.getWidth(), 5 * 120 - 10); // to the last slot's edge

    model.count = 0;
    container.rebuild();
    EXPECT_TRUE(container.items.empty());
    EXPECT_EQ(container.itemHolder.getBounds(), juce::Rectangle<int>(0, 0, 400, 60));
}
} // namespace
