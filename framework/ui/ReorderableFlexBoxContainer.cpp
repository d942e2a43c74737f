#include "framework/ui/ReorderableFlexBoxContainer.h"

#include <algorithm>

namespace
{
constexpr int dragRepeatMs = 2;
constexpr float dragImageScale = 4.0f;
} // namespace

ReorderableFlexBoxContainer::Item::Item(ReorderableFlexBoxContainer& ownerToUse, Model& modelToUse, int itemIndex)
    : owner(&ownerToUse), model(&modelToUse), index(itemIndex), order(itemIndex)
{
    setRepaintsOnMouseActivity(true);
}

ReorderableFlexBoxContainer::Item::~Item() = default;

void ReorderableFlexBoxContainer::Item::mouseDown(const juce::MouseEvent&)
{
    model->pressedIndex = (index >= 0 && index < model->getNumItems()) ? index : -1;
}

void ReorderableFlexBoxContainer::Item::mouseDrag(const juce::MouseEvent& event)
{
    if (auto* parent = getParentComponent())
        owner->mouseDrag(event.getEventRelativeTo(parent));
}

void ReorderableFlexBoxContainer::Item::mouseUp(const juce::MouseEvent& event)
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return;
    owner->mouseUp(event.getEventRelativeTo(parent));
    // This item is gone once the release has ended the drag.
    owner->handleItemRelease(event.getScreenPosition());
}

void ReorderableFlexBoxContainer::Item::resized()
{
    if (content != nullptr)
        content->setBounds(getLocalBounds());
}

ReorderableFlexBoxContainer::ReorderableFlexBoxContainer(Model& modelToUse, juce::FlexBox layout) : model(modelToUse)
{
    flexBox.flexDirection = layout.flexDirection;
    flexBox.flexWrap = layout.flexWrap;
    flexBox.alignContent = layout.alignContent;
    flexBox.alignItems = layout.alignItems;
    flexBox.justifyContent = layout.justifyContent;

    itemHolder.setInterceptsMouseClicks(false, true);
    viewport.setViewedComponent(&itemHolder, false);
    addAndMakeVisible(viewport);
    rebuild();
}

ReorderableFlexBoxContainer::~ReorderableFlexBoxContainer()
{
    cancelSlides();
}

void ReorderableFlexBoxContainer::cancelSlides()
{
    auto& animator = juce::Desktop::getInstance().getAnimator();
    for (auto& item : items)
        animator.cancelAnimation(item.get(), false);
}

void ReorderableFlexBoxContainer::rebuild()
{
    // A rebuild during a drag (the model changed under it, for instance a state loaded by the
    // host) deletes the dragged item: the drag ends here, and the framework's drag image, whose
    // source is gone, removes itself.
    if (draggedItem != nullptr)
        endDragState();

    const int n = std::max(0, model.getNumItems());
    cancelSlides();
    orderedItems.clear();
    items.clear();
    placeholders.clear();

    for (int i = 0; i < n; ++i)
    {
        auto placeholder = std::make_unique<juce::Component>();
        itemHolder.addAndMakeVisible(*placeholder);
        placeholders.push_back(std::move(placeholder));

        auto item = std::make_unique<Item>(*this, model, i);
        item->content = model.createItemComponent(i);
        if (item->content != nullptr)
        {
            item->contentBounds = {0, 0, item->content->getWidth(), item->content->getHeight()};
            item->addAndMakeVisible(*item->content);
            item->setBounds(item->contentBounds);
        }
        itemHolder.addAndMakeVisible(*item);
        orderedItems.push_back(item.get());
        items.push_back(std::move(item));
    }
    layoutItems();
}

void ReorderableFlexBoxContainer::performFlexLayout()
{
    flexBox.items.clear();
    for (size_t i = 0; i < orderedItems.size() && i < placeholders.size(); ++i)
    {
        const auto* item = orderedItems[i];
        juce::FlexItem defaults(*placeholders[i]);
        defaults.order = static_cast<int>(i);
        if (item->contentBounds.getWidth() > 0)
            defaults.width = static_cast<float>(item->contentBounds.getWidth());
        if (item->contentBounds.getHeight() > 0)
            defaults.height = static_cast<float>(item->contentBounds.getHeight());
        flexBox.items.add(model.getFlexItem(item->index, defaults));
    }

    const auto area = juce::Rectangle<int>(margin, margin, std::max(0, getWidth() - 2 * margin),
                                           std::max(0, getHeight() - 2 * margin));
    flexBox.performLayout(area.toFloat());

    auto extent = getLocalBounds();
    for (auto& placeholder : placeholders)
        extent = extent.getUnion(placeholder->getBounds());
    itemHolder.setSize(extent.getWidth(), extent.getHeight());
    flexBox.items.clear();
}

void ReorderableFlexBoxContainer::layoutItems()
{
    performFlexLayout();
    for (size_t i = 0; i < orderedItems.size() && i < placeholders.size(); ++i)
        orderedItems[i]->setBounds(placeholders[i]->getBounds());
}

void ReorderableFlexBoxContainer::startItemDrag(juce::DragAndDropContainer& dragContainer, juce::Point<int> position)
{
    juce::Desktop::getInstance().beginDragAutoRepeat(dragRepeatMs);

    const int pressed = model.pressedIndex;
    if (pressed < 0 || pressed >= static_cast<int>(items.size()) || draggedItem != nullptr)
        return;

    auto* item = items[static_cast<size_t>(pressed)].get();
    dragImageOffset = item->getPosition() - position;
    draggedItem = item;
    ++dragSerial;

    for (auto* child : getChildren())
        child->setInterceptsMouseClicks(false, false);
    item->setVisible(false);

    const auto snapshot = item->createComponentSnapshot(item->getLocalBounds(), true, dragImageScale);
    dragContainer.startDragging(model.getDragSourceDescription(pressed), item,
                                juce::ScaledImage(snapshot, static_cast<double>(dragImageScale)), true,
                                &dragImageOffset, nullptr);

    // The framework refuses a drag that no held mouse button backs; nothing would ever end it.
    if (!dragContainer.isDragAndDropActive())
    {
        item->setVisible(true);
        endDragState();
    }
}

void ReorderableFlexBoxContainer::endDragState()
{
    for (auto* child : getChildren())
        child->setInterceptsMouseClicks(true, true);
    draggedItem = nullptr;
    lastHoveredItem = nullptr;
    ++dragSerial;
}

void ReorderableFlexBoxContainer::finishDrag()
{
    if (draggedItem == nullptr)
        return;
    const int from = draggedItem->index;
    const int to = draggedItem->order;
    // Out of the dragging state before the model hears of the move: a model whose move rebuilds
    // this container (the stage tabs' does) must find no drag in progress.
    endDragState();
    model.moveItem(from, to);
    rebuild();
}

void ReorderableFlexBoxContainer::cancelDrag()
{
    if (draggedItem == nullptr)
        return;
    endDragState();
    rebuild();
}

void ReorderableFlexBoxContainer::handleItemRelease(juce::Point<int> screenPosition)
{
    if (draggedItem == nullptr)
        return;

    // The framework's drag already ended without a drop (Escape): the drag is cancelled, wherever
    // the mouse comes up.
    auto* dragContainer = findDragContainer();
    if (dragContainer == nullptr || !dragContainer->isDragAndDropActive())
    {
        cancelDrag();
        return;
    }

    // Released where the row takes no drop, outside its visible part (items that overflow the
    // view are hidden): the order last shown is committed.
    const auto dropArea = itemHolder.getScreenBounds().getIntersection(viewport.getScreenBounds());
    if (!dropArea.contains(screenPosition))
    {
        finishDrag();
        return;
    }

    // The drop follows in the same event. Should it not reach this container (something covers
    // it), the drag ends once the event is over, with the order last shown.
    juce::Component::SafePointer<ReorderableFlexBoxContainer> safeThis(this);
    const auto serial = dragSerial;
    juce::MessageManager::callAsync(
        [safeThis, serial]
        {
            if (safeThis != nullptr && safeThis->dragSerial == serial)
                safeThis->finishDrag();
        });
}

juce::DragAndDropContainer* ReorderableFlexBoxContainer::findDragContainer()
{
    return juce::DragAndDropContainer::findParentDragContainerFor(this);
}

void ReorderableFlexBoxContainer::mouseDrag(const juce::MouseEvent& event)
{
    auto* dragContainer = findDragContainer();
    if (dragContainer != nullptr && !dragContainer->isDragAndDropActive())
        startItemDrag(*dragContainer, event.getPosition());
}

void ReorderableFlexBoxContainer::resized()
{
    viewport.setBounds(getLocalBounds());
    layoutItems();
}

bool ReorderableFlexBoxContainer::isInterestedInDragSource(const SourceDetails& details)
{
    return model.isInterestedInDragSource(details);
}

void ReorderableFlexBoxContainer::itemDragMove(const SourceDetails& details)
{
    // A drag of ours that a rebuild ended still moves its image until it notices.
    if (draggedItem == nullptr)
        return;

    viewport.autoScroll(details.localPosition.x, details.localPosition.y, autoScrollBorder, 1);
    const auto point = itemHolder.getLocalPoint(this, details.localPosition);

    const int count = static_cast<int>(orderedItems.size());
    const int current = draggedItem->order;
    // Outside every slot (a gap, the margin) the dragged item counts as hovered: once it has been,
    // further moves there change nothing and must not lay out and restart the slides each time.
    int target = current;
    for (int i = 0; i < count && i < static_cast<int>(placeholders.size()); ++i)
    {
        if (placeholders[static_cast<size_t>(i)]->getBounds().contains(point))
        {
            target = i;
            break;
        }
    }

    auto* hovered = orderedItems[static_cast<size_t>(target)];
    if (hovered == lastHoveredItem)
        return;
    lastHoveredItem = hovered;

    // Every item's order is its position in orderedItems: the dragged one moves to the target slot
    // and those in between shift by one towards the slot it left.
    const auto first = orderedItems.begin();
    if (target < current)
        std::rotate(first + target, first + current, first + current + 1);
    else if (target > current)
        std::rotate(first + current, first + current + 1, first + target + 1);
    for (int i = 0; i < count; ++i)
        orderedItems[static_cast<size_t>(i)]->order = i;

    performFlexLayout();
    auto& animator = juce::Desktop::getInstance().getAnimator();
    for (size_t j = 0; j < orderedItems.size() && j < placeholders.size(); ++j)
        if (orderedItems[j]->isVisible())
            animator.animateComponent(orderedItems[j], placeholders[j]->getBounds(), 1.0f, animationMs, false, 0.0,
                                      0.0);
}

void ReorderableFlexBoxContainer::itemDropped(const SourceDetails&)
{
    finishDrag();
}
