/*
 * Keeps a round on-screen handle in step with a node's normalised x, y and on values, with y
 * measured upwards from the parent's bottom edge. updatePosition maps the node's values to pixels.
 * mouseEnter, the wheel handler and followMouse go the other way, turning pixels or wheel steps
 * back into 0 … 1 values that they write to the node or show in the read-out.
 */
#include "plugin/editor/ParameterNodeComponent.h"

#include "plugin/editor/InfoComponent.h"
#include "plugin/editor/LargeInfoComponent.h"
#include "plugin/processor/ParameterNode.h"

#include <cmath>

ParameterNodeComponent::ParameterNodeComponent(InfoComponent* infoToUse, LargeInfoComponent* inspectorToUse,
                                               ParameterNode* nodeToUse)
    : NodeComponent(infoToUse, inspectorToUse), node(nodeToUse)
{
}

void ParameterNodeComponent::updatePosition()
{
    const auto* parent = getParentComponent();
    if (parent == nullptr)
        return;
    const float w = static_cast<float>(parent->getWidth()), h = static_cast<float>(parent->getHeight());
    const float r = static_cast<float>(radius);
    // Worked example: a 400 × 200 parent, x = 0.5, y = 0.25 and radius 6 give bounds (194, 144,
    // 12, 12), which centres the handle at (200, 150).
    setBounds(static_cast<int>(w * node->x.typedModulatedValue - r),
              static_cast<int>(h * (1.0f - node->y.typedModulatedValue) - r), 2 * radius, 2 * radius);
    setVisible(node->on.typedModulatedValue);
}

void ParameterNodeComponent::mouseEnter(const juce::MouseEvent& event)
{
    NodeComponent::mouseEnter(event);
    // With a button held the read-out and the inspector stay as they are.
    if (event.mods.isAnyMouseButtonDown())
        return;
    const auto* parent = getParentComponent();
    // A zero-sized parent would make the divisions below divide by zero.
    if (parent == nullptr || parent->getWidth() <= 0 || parent->getHeight() <= 0)
        return;
    const auto centre = getCentre();
    if (info != nullptr)
        info->setValues(static_cast<float>(centre.x) / static_cast<float>(parent->getWidth()),
                        1.0f - static_cast<float>(centre.y) / static_cast<float>(parent->getHeight()));
    if (inspector != nullptr)
        inspector->showParameterNode(*node);
}

void ParameterNodeComponent::mouseDoubleClick(const juce::MouseEvent&)
{
    setVisible(false);
    node->on.setValueWithGesture(0.0f);
    if (inspector != nullptr)
        inspector->close();
}

void ParameterNodeComponent::mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    // A sideways scroll is no edit: no gesture for it.
    if (wheel.deltaY == 0.0f || !std::isfinite(wheel.deltaY))
        return;
    // Command changes q by the whole wheel step; otherwise w moves by a tenth of it, so a deltaY
    // of 0.5 adds 0.05.
    if (event.mods.isCommandDown())
        node->q.setValueWithGesture(node->q.typedModulatedValue + wheel.deltaY);
    else
        node->w.setValueWithGesture(node->w.typedModulatedValue + 0.1f * wheel.deltaY);
}

void ParameterNodeComponent::paint(juce::Graphics& g)
{
    const bool highlighted = isHighlighted();
    // When a custom painter is set, it replaces the default ellipse entirely.
    if (onPaint)
    {
        onPaint(g, getLocalBounds().toFloat(), highlighted);
        return;
    }
    g.setColour(highlighted ? juce::Colours::white : juce::Colours::white.withMultipliedBrightness(0.75f));
    g.fillEllipse(getLocalBounds().toFloat());
}

void ParameterNodeComponent::followMouse(juce::Point<int> mouse)
{
    const auto* parent = getParentComponent();
    if (parent == nullptr || parent->getWidth() <= 0 || parent->getHeight() <= 0)
        return;
    const int width = parent->getWidth(), height = parent->getHeight();
    auto p = mouse - dragOffset;
    // Clamping to the parent keeps the normalised x and y below within 0 … 1.
    p = {juce::jlimit(0, width, p.x), juce::jlimit(0, height, p.y)};
    // In drag mode 1 the handle keeps its horizontal place and only y follows the mouse.
    if (dragMode == 1)
        p.x = getCentre().x;
    // An unchanged place writes nothing, so no repeated gestures reach the parameters.
    if (p == lastCentre)
        return;
    lastCentre = p;
    setCentrePosition(p);
    // For example, a 400 × 200 parent and p = (100, 50) give x = 0.25 and y = 0.75.
    const float x = static_cast<float>(p.x) / static_cast<float>(width);
    const float y = 1.0f - static_cast<float>(p.y) / static_cast<float>(height);
    node->x.setValueWithGesture(x);
    node->y.setValueWithGesture(y);
    // The read-out follows the drag only while it is attached to this handle.
    if (info != nullptr && info->attachedNode == this)
        info->setValues(x, y);
}
