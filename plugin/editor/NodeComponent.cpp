#include "plugin/editor/NodeComponent.h"

#include "plugin/editor/InfoComponent.h"
#include "plugin/editor/LargeInfoComponent.h"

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

void NodeComponent::mouseDrag(const juce::MouseEvent& event)
{
    if (getParentComponent() == nullptr)
        return;
    if (!isDragging())
    {
        // A press that moved less than this is a click: it opens the inspector on release. The
        // event gives the press relative to where the handle is now, hence the press point in the
        // parent is the handle's position plus that.
        if (juce::roundToInt(event.getDistanceFromDragStart()) >= 3 && onDrag)
        {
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
    if (!isDragging() && inspector != nullptr)
        inspector->open();
    if (onMouseUp)
        onMouseUp(event.mods);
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
