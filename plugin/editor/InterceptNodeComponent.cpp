/*
 * Drives one end-value handle: updatePosition sets it on the left or right edge at its modulated
 * value's height, followMouse turns a vertical drag into a gesture write of "l" or "r", and
 * hovering feeds the read-out and the inspector.
 */
#include "plugin/editor/InterceptNodeComponent.h"

#include "plugin/editor/InfoComponent.h"
#include "plugin/editor/LargeInfoComponent.h"
#include "plugin/processor/InterceptNode.h"

InterceptNodeComponent::InterceptNodeComponent(InfoComponent* infoToUse, LargeInfoComponent* inspectorToUse,
                                               InterceptNode* nodeToUse, bool left)
    : NodeComponent(infoToUse, inspectorToUse), node(nodeToUse), isLeft(left)
{
}

float InterceptNodeComponent::getValue() const
{
    return isLeft ? node->l.typedModulatedValue : node->r.typedModulatedValue;
}

void InterceptNodeComponent::updatePosition()
{
    const auto* parent = getParentComponent();
    if (parent == nullptr)
        return;
    const int x = isLeft ? 0 : parent->getWidth();
    // Value 1 sits at the top and 0 at the bottom; e.g. value 0.25 in a 200 px high parent gives y
    // 150.
    const int y = static_cast<int>((1.0f - getValue()) * static_cast<float>(parent->getHeight()));
    setCentrePosition(x, y);
}

void InterceptNodeComponent::mouseEnter(const juce::MouseEvent& event)
{
    NodeComponent::mouseEnter(event);
    const auto* parent = getParentComponent();
    if (parent == nullptr || parent->getHeight() <= 0)
        return;
    // An x of -1 leaves the read-out without a position text; the value comes from the handle's
    // centre, not from the parameter.
    if (info != nullptr)
        info->setValues(-1.0f, 1.0f - static_cast<float>(getCentre().y) / static_cast<float>(parent->getHeight()));
    if (inspector != nullptr)
        inspector->showInterceptNode(*node);
}

void InterceptNodeComponent::mouseDoubleClick(const juce::MouseEvent&)
{
    node->reset();
}

void InterceptNodeComponent::paint(juce::Graphics& g)
{
    const bool highlighted = isHighlighted();
    if (onPaint)
    {
        onPaint(g, getLocalBounds().toFloat(), highlighted);
        return;
    }
    g.setColour(highlighted ? juce::Colours::white : juce::Colours::white.withMultipliedBrightness(0.75f));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 4.0f);
}

void InterceptNodeComponent::followMouse(juce::Point<int> mouse)
{
    const auto* parent = getParentComponent();
    if (parent == nullptr || parent->getHeight() <= 0)
        return;
    const int height = parent->getHeight();
    // End values only ever move vertically, whatever the drag mode says.
    setCentrePosition(getCentre().x, juce::jlimit(0, height, mouse.y - dragOffset.y));
    // The value is read back from where the handle sits after clamping, so a drag past an edge
    // writes that edge's value: a centre at 0 gives 1, one at the full height gives 0.
    const float v =
        1.0f - (static_cast<float>(getY()) + static_cast<float>(getHeight()) * 0.5f) / static_cast<float>(height);
    (isLeft ? node->l : node->r).setValueWithGesture(v);
    if (info != nullptr && info->attachedNode == this)
        info->setValues(-1.0f, v);
}
