#include "plugin/editor/NodeComponent.h"

#include "framework/ui/DisplayEventPump.h"
#include "plugin/editor/InfoComponent.h"
#include "plugin/editor/LargeInfoComponent.h"

#include <utility>

NodeComponent::NodeComponent(InfoComponent* infoToUse, LargeInfoComponent* inspectorToUse)
    : info(infoToUse), inspector(inspectorToUse)
{
    setRepaintsOnMouseActivity(true);
}

NodeComponent::~NodeComponent()
{
    stopTimer();
}

void NodeComponent::mouseEnter(const juce::MouseEvent&)
{
    toFront(false);
    if (info != nullptr && inspector != nullptr && !inspector->isOpen())
    {
        info->attachedNode = this;
        info->setVisible(true);
    }
}

void NodeComponent::mouseExit(const juce::MouseEvent&)
{
    if (info != nullptr && info->attachedNode == this)
    {
        info->attachedNode = nullptr;
        info->setVisible(false);
    }
}

void NodeComponent::mouseDown(const juce::MouseEvent&)
{
    pressStartedDrag = false;
    dragEndedBeforeRelease = false;
}

void NodeComponent::mouseDrag(const juce::MouseEvent& event)
{
    // Drag events still queued from before a release that ended the drag early start nothing.
    if (getParentComponent() == nullptr || dragEndedBeforeRelease)
        return;
    lastDragPoint = getPosition() + event.getPosition();
    if (!isDragging())
    {
        // A press that moved less than this is a click: it opens the inspector on release. The
        // event gives the press relative to where the handle is now, hence the press point in the
        // parent is the handle's position plus that.
        if (juce::roundToInt(event.getDistanceFromDragStart()) >= 3 && onDrag)
        {
            // Touch and pen drags hold no mouse button that a drag step could look for.
            pressStartedDrag = event.source.isMouse();
            // The rule is applied with these modifiers now: a change is measured from them, not
            // from the end of the previous drag.
            lastModifiers = event.mods.getRawFlags();
            onDrag(getPosition() + event.getMouseDownPosition().roundToInt(), event.mods);
        }
        return;
    }

    applyRuleIfModifiersChanged(event.mods);
}

void NodeComponent::modifierKeysChanged(const juce::ModifierKeys& modifiers)
{
    // The framework sends no drag event for a key alone, so a key pressed or released while the
    // mouse rests takes effect at once rather than at the next movement.
    if (isDragging() && getParentComponent() != nullptr)
        applyRuleIfModifiersChanged(modifiers);
}

void NodeComponent::applyRuleIfModifiersChanged(const juce::ModifierKeys& modifiers)
{
    // Shift or Ctrl pressed or released mid-drag: the curve editor applies its rule anew from the
    // mouse's place now. Handles that keep being dragged keep their offsets and handles that join
    // follow from where they are, so nothing jumps by the distance dragged so far.
    const int modifierFlags = modifiers.getRawFlags();
    if (modifierFlags == lastModifiers)
        return;
    lastModifiers = modifierFlags;
    if (onDrag)
        onDrag(getParentComponent()->getMouseXYRelative(), modifiers);
}

void NodeComponent::mouseUp(const juce::MouseEvent& event)
{
    if (std::exchange(dragEndedBeforeRelease, false))
        return;
    if (isDragging())
    {
        endDrag(getPosition() + event.getPosition(), event.mods);
        return;
    }
    if (inspector != nullptr)
        inspector->open();
    if (onMouseUp)
        onMouseUp(event.mods);
}

void NodeComponent::timerCallback()
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return;
    // The handle whose press started the drag watches the button for all that follow it.
    if (pressStartedDrag && !juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown())
    {
        // The display shows the button up, so the release has come or is on its way; a pointer
        // query may have read it into Xlib's queue, where a host's run loop would leave it. Let
        // the queued events through first: the release then ends the drag where it happened.
        const juce::Component::SafePointer<NodeComponent> self(this);
        vnt::ui::DisplayEventPump::dispatchQueuedEvents();
        if (self != nullptr && isDragging())
            endDragWithoutRelease();
        return;
    }
    followMouse(parent->getMouseXYRelative());
    // The pointer query read the moves and presses that came before its reply into Xlib's queue:
    // they reach the window with this step rather than with the window's next frame.
    vnt::ui::DisplayEventPump::dispatchQueuedEvents();
}

void NodeComponent::endDrag(juce::Point<int> releasePoint, juce::ModifierKeys modifiers)
{
    // The last step of each dragged handle may have read the pointer before it got to the release
    // point, or after it had left it: the values are those at the release.
    if (auto* parent = getParentComponent())
        for (auto* child : parent->getChildren())
            if (auto* handle = dynamic_cast<NodeComponent*>(child); handle != nullptr && handle->isDragging())
                handle->followMouse(releasePoint);
    pressStartedDrag = false;
    if (onMouseUp)
        onMouseUp(modifiers);
}

void NodeComponent::endDragWithoutRelease()
{
    dragEndedBeforeRelease = true;
    endDrag(lastDragPoint, juce::ModifierKeys::currentModifiers.withoutMouseButtons());
}

void NodeComponent::startDrag(juce::Point<int> pressPoint, int mode)
{
    dragMode = static_cast<juce::uint8>(mode);
    if (isDragging())
        return;
    dragOffset = pressPoint - getCentre();
    startTimer(8);
}

void NodeComponent::stopDrag()
{
    stopTimer();
    dragMode = 0;
}

juce::Point<int> NodeComponent::getCentre() const
{
    return {getX() + getWidth() / 2, getY() + getHeight() / 2};
}

bool NodeComponent::isHighlighted() const
{
    return isMouseOverOrDragging() || isDragging();
}
