#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** A row (or any flex layout) of components supplied by a model, inside a viewport, that the user
    reorders by dragging one of them: the others slide aside to open a gap where it would land, and
    on release the model is told to move the item and the container rebuilds itself from the model.

    The drag goes through the nearest enclosing juce::DragAndDropContainer; the model's drag
    description lets each container accept only its own items. */
class ReorderableFlexBoxContainer : public juce::Component, public juce::DragAndDropTarget
{
public:
    class Model
    {
    public:
        virtual ~Model() = default;
        virtual int getNumItems() = 0;
        /** Commits a reorder: the item at model index `from` now belongs at index `to`. */
        virtual void moveItem(int from, int to) = 0;
        /** A new content component for item `index`; the container owns it. Its size when made
            becomes the item's preferred size (0 means none). */
        virtual std::unique_ptr<juce::Component> createItemComponent(int index) = 0;
        virtual juce::FlexItem getFlexItem(int index, juce::FlexItem defaults) = 0;
        virtual juce::var getDragSourceDescription(int index) = 0;
        virtual bool isInterestedInDragSource(const juce::DragAndDropTarget::SourceDetails& details) = 0;

        /** The model index of the item last pressed, or -1; written by the items on every press. */
        int pressedIndex = -1;
    };

    /** The wrapper of one item. Content that wants to be draggable passes its mouse press, drag
        and release on to this item. */
    class Item : public juce::Component
    {
    public:
        Item(ReorderableFlexBoxContainer& owner, Model& model, int index);
        ~Item() override;

        void mouseDown(const juce::MouseEvent& event) override;
        void mouseDrag(const juce::MouseEvent& event) override;
        /** May end the drag, which deletes this item: nothing runs on it afterwards. */
        void mouseUp(const juce::MouseEvent& event) override;
        void resized() override;

        ReorderableFlexBoxContainer* const owner;
        Model* const model;
        std::unique_ptr<juce::Component> content;
        juce::Rectangle<int> contentBounds;
        const int index;
        int order;

    private:
        JUCE_DECLARE_NON_COPYABLE(Item)
    };

    ReorderableFlexBoxContainer(Model& model, juce::FlexBox layout);
    ~ReorderableFlexBoxContainer() override;

    /** Recreates every item from the model and lays them out. A drag in progress ends first,
        without a move: the model changed under it. */
    void rebuild();
    /** Runs the flex layout and puts every item into its slot at once. */
    void layoutItems();
    /** Positions the slots and sizes the item holder; leaves the items where they are. */
    void performFlexLayout();
    /** Starts dragging the pressed item; `position` is in the item holder's coordinates. */
    void startItemDrag(juce::DragAndDropContainer& dragContainer, juce::Point<int> position);
    /** Commits the drag in progress, if any: the model moves the item to the place last shown. */
    void finishDrag();
    /** Ends the drag in progress, if any, without a move, and restores the model's order. */
    void cancelDrag();
    /** An item's release (at `screenPosition`) during a drag: cancels it when the framework's drag
        has already ended without a drop (Escape), commits it when released outside the row's
        visible part, and otherwise leaves it to the drop that follows in the same event, with a
        commit once the event is over should no drop arrive. */
    void handleItemRelease(juce::Point<int> screenPosition);

    bool isDragging() const noexcept { return draggedItem != nullptr; }

    void mouseDrag(const juce::MouseEvent& event) override;
    void resized() override;

    bool isInterestedInDragSource(const SourceDetails& details) override;
    void itemDragMove(const SourceDetails& details) override;
    void itemDropped(const SourceDetails& details) override;

    Model& model;
    std::vector<std::unique_ptr<Item>> items;
    std::vector<Item*> orderedItems;
    std::vector<std::unique_ptr<juce::Component>> placeholders;
    Item* draggedItem = nullptr;
    Item* lastHoveredItem = nullptr;
    juce::Point<int> dragImageOffset;
    juce::FlexBox flexBox;
    juce::Viewport viewport;
    juce::Component itemHolder;
    int margin = 4;
    int animationMs = 100;
    int autoScrollBorder = 50;

private:
    /** Leaves the dragging state: clicks reach the items again and no pointer to an item is kept.
        A release check posted for the ended drag finds a different serial and does nothing. */
    void endDragState();
    void cancelSlides();
    juce::DragAndDropContainer* findDragContainer();

    /** Counts drags, so that a deferred release check can tell whether its drag still runs. */
    juce::uint32 dragSerial = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ReorderableFlexBoxContainer)
};
