/*
 * Places and draws the hover read-out: setValues turns both values into texts through the optional
 * formatters and moves the read-out beside its attached handle or the given point, and paint draws
 * the texts or leaves all drawing to onPaint.
 */
#include "plugin/editor/InfoComponent.h"

#include "plugin/editor/NodeComponent.h"

InfoComponent::InfoComponent()
{
    // The read-out only shows; clicks go to what lies under it.
    setInterceptsMouseClicks(false, false);
}

void InfoComponent::setValues(float x, float y)
{
    const auto* parent = getParentComponent();
    if (parent == nullptr)
        return;

    const auto text = [](const std::function<juce::String(float)>& formatter, float v)
    { return formatter ? formatter(v) : juce::String(v); };
    // A negative value gives an empty text, and in paint an empty text lets the other one take the
    // full height.
    xText = x < 0.0f ? juce::String() : text(xFormatter, x);
    yText = y < 0.0f ? juce::String() : text(yFormatter, y);

    const auto anchor = attachedNode != nullptr
                            ? attachedNode->getCentre()
                            : juce::Point<int>(static_cast<int>(static_cast<float>(parent->getWidth()) * x),
                                               static_cast<int>(static_cast<float>(parent->getHeight()) * (1.0f - y)));
    // The read-out sits 10 px left of and above the anchor, and flips to the right or below where
    // it would leave the parent; e.g. 80 px wide at anchor x 50 gives left -40, so 60 instead.
    int left = anchor.x - getWidth() - 10;
    if (left < 0)
        left = anchor.x + 10;
    int top = anchor.y - getHeight() - 10;
    if (top < 0)
        top = anchor.y + 10;
    setTopLeftPosition(left, top);
    repaint();
}

void InfoComponent::paint(juce::Graphics& g)
{
    if (onPaint)
    {
        onPaint(g, *this);
        return;
    }
    const auto bounds = getLocalBounds();
    g.setColour(juce::Colours::white);
    g.fillRoundedRectangle(bounds.toFloat(), 6.0f);
    g.setColour(juce::Colours::black);
    g.setFont(juce::Font(0.4f * static_cast<float>(getHeight())));
    const auto top = xText.isEmpty() ? bounds : bounds.withHeight(bounds.getHeight() / 2);
    const auto bottom = yText.isEmpty() ? bounds : bounds.withTrimmedTop(bounds.getHeight() / 2);
    g.drawText(yText, top, juce::Justification::centred, true);
    g.drawText(xText, bottom, juce::Justification::centred, true);
}
