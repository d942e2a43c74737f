/*
 * Builds and runs the inspector panel: the constructor gives each field its formatting and
 * parsing, showInterceptNode or showParameterNode binds the fields to a node's parameters and lays
 * them out, and the timer that open starts copies changed modulated values into the fields. The
 * panel can be dragged within its parent and is clipped to the rounded outline that resized
 * rebuilds.
 */
#include "plugin/editor/LargeInfoComponent.h"

#include "plugin/editor/EditorSettings.h"
#include "plugin/processor/InterceptNode.h"
#include "plugin/processor/ParameterNode.h"

#include <cmath>
#include <limits>

namespace
{
/** The number a typed text starts with; NaN when it starts with none, so that nothing is written. */
float leadingNumber(const juce::String& text)
{
    // The sign and then a dot are skipped only for the check, while the whole text still goes to
    // getDoubleValue; so "-.5" gives -0.5, and "abc" or "-" gives NaN.
    auto t = text.trimStart();
    if (t.startsWithChar('-') || t.startsWithChar('+'))
        t = t.substring(1);
    if (t.startsWithChar('.'))
        t = t.substring(1);
    if (!juce::CharacterFunctions::isDigit(t[0]))
        return std::numeric_limits<float>::quiet_NaN();
    const double v = text.getDoubleValue();
    return std::isfinite(v) ? static_cast<float>(v) : std::numeric_limits<float>::quiet_NaN();
}
} // namespace

LargeInfoComponent::LargeInfoComponent()
{
    closeButton.onClick = [this] { close(); };
    closeButton.onPaint = [](juce::Graphics& g, vnt::ui::Button& button)
    {
        const auto bounds = button.getLocalBounds().toFloat();
        g.setColour(juce::Colours::black.withBrightness(0.4f));
        g.fillEllipse(bounds);
        // The red layer's alpha follows the button animator's value, drawn over the constant grey
        // disc.
        g.setColour(juce::Colours::red.withAlpha(fadeAlpha(button.animator.value)));
        g.fillEllipse(bounds);
    };
    closeButton.animator.enableFade(60.0f, 150.0f);
    addAndMakeVisible(closeButton);

    // The x and y entries look the function members up at each call, so later settings apply.
    xLabel.formatter = [this](float v)
    {
        // With end values bound, the first field takes the value formatter and parser, since both
        // fields then show end values.
        const auto& f = xShowsValue ? yFormatter : xFormatter;
        return f ? f(v) : juce::String(static_cast<double>(v), 2);
    };
    xLabel.parser = [this](const juce::String& text)
    {
        const auto& p = xShowsValue ? yParser : xParser;
        return p ? p(text) : leadingNumber(text);
    };
    yLabel.formatter = [this](float v) { return yFormatter ? yFormatter(v) : juce::String(static_cast<double>(v), 2); };
    yLabel.parser = [this](const juce::String& text) { return yParser ? yParser(text) : leadingNumber(text); };
    wLabel.formatter = [](float v) { return juce::String(100.0 * static_cast<double>(v), 1); };
    // The width field works in percent: 0.125 shows as 12.5, and typing 12.5 gives 0.125; NaN
    // stays NaN.
    wLabel.parser = [](const juce::String& text) { return leadingNumber(text) / 100.0f; };
    qLabel.formatter = [](float v) { return juce::String(static_cast<double>(v), 2); };
    qLabel.parser = [](const juce::String& text) { return leadingNumber(text); };
    for (auto* field : {&xLabel, &yLabel, &wLabel, &qLabel})
        addAndMakeVisible(*field);
}

LargeInfoComponent::~LargeInfoComponent()
{
    stopTimer();
}

void LargeInfoComponent::open()
{
    setVisible(true);
    startTimer(33);
}

void LargeInfoComponent::close()
{
    setVisible(false);
    stopTimer();
}

void LargeInfoComponent::showInterceptNode(InterceptNode& node)
{
    // An end value is a value, not a position: the first field takes the value texts.
    xShowsValue = true;
    xLabel.parameter = &node.l;
    xLabel.suffix = {};
    yLabel.parameter = &node.r;
    yLabel.suffix = {};
    xLabel.updateText();
    yLabel.updateText();
    // Hiding these fields also tells layoutLabels to give the x and y fields the whole area under
    // the title.
    wLabel.setVisible(false);
    qLabel.setVisible(false);
    nodeIndex = -1;
    layoutLabels();
}

void LargeInfoComponent::showParameterNode(ParameterNode& node)
{
    xShowsValue = false;
    xLabel.parameter = &node.x;
    yLabel.parameter = &node.y;
    wLabel.parameter = &node.w;
    qLabel.parameter = &node.q;
    xLabel.suffix = {};
    yLabel.suffix = {};
    wLabel.suffix = " %";
    qLabel.suffix = {};
    for (auto* field : {&xLabel, &yLabel, &wLabel, &qLabel})
        field->updateText();
    wLabel.setVisible(true);
    qLabel.setVisible(true);
    nodeIndex = node.index;
    layoutLabels();
}

void LargeInfoComponent::layoutLabels()
{
    constexpr int titleHeight = 16;
    const int width = getWidth();
    const int h = std::max(0, getHeight() - titleHeight);
    // The left field takes half the width, rounded down; e.g. a width of 180 gives 90 and 90.
    const int leftWidth = std::min(width, static_cast<int>(static_cast<float>(width) * 0.5f));
    const auto split = [&](juce::Rectangle<int> row, vnt::ui::ParameterLabel& left, vnt::ui::ParameterLabel& right)
    {
        left.setBounds(row.removeFromLeft(leftWidth));
        right.setBounds(row);
    };

    juce::Rectangle<int> area(0, titleHeight, width, h);
    if (wLabel.isVisible())
    {
        // With four fields shown, width and steepness take the lower half, rounded down; e.g.
        // height 80 leaves 64 under the title, 32 per row.
        const int r = std::min(h, static_cast<int>(static_cast<float>(h) * 0.5f));
        split(area.removeFromBottom(r), wLabel, qLabel);
    }
    split(area, xLabel, yLabel);
}

void LargeInfoComponent::resized()
{
    outline.clear();
    outline.addRoundedRectangle(getLocalBounds().toFloat(), 6.0f);
    // The close button is a square of at most 16 px in the top-right corner, inset 2 px on each
    // side.
    const int side = std::min(getWidth(), 16);
    closeButton.setBounds(juce::Rectangle<int>(getWidth() - side, 0, side, side).reduced(2));
    layoutLabels();
}

void LargeInfoComponent::paint(juce::Graphics& g)
{
    if (onPaint)
    {
        onPaint(g, *this, nodeIndex);
        return;
    }
    g.reduceClipRegion(outline);
    g.fillAll(juce::Colours::black.withBrightness(0.1f));
    g.setColour(juce::Colours::black.withBrightness(0.25f));
    g.fillRect(0, 0, getWidth(), std::min(getHeight(), 16));
}

void LargeInfoComponent::mouseDown(const juce::MouseEvent& event)
{
    // The press point in the panel's own coordinates, kept so that the panel moves with the mouse
    // rather than jumping to it.
    dragAnchor = event.getPosition();
}

void LargeInfoComponent::mouseDrag(const juce::MouseEvent& event)
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return;
    const auto p = event.getEventRelativeTo(parent).getPosition() - dragAnchor;
    // Both axes are clamped so that the panel stays inside its parent; where the parent is smaller
    // than the panel, it stays at 0.
    setTopLeftPosition(juce::jlimit(0, std::max(0, parent->getWidth() - getWidth()), p.x),
                       juce::jlimit(0, std::max(0, parent->getHeight() - getHeight()), p.y));
}

void LargeInfoComponent::timerCallback()
{
    // Hidden fields keep their former parameter and are refreshed as well.
    for (auto* field : {&xLabel, &yLabel, &wLabel, &qLabel})
    {
        if (field->parameter == nullptr)
            continue;
        // Read, not refreshed: a refresh here would write the fields the audio thread writes.
        const float v = field->parameter->currentModulatedValue();
        if (v != field->shownValue || std::isnan(v) || std::isnan(field->shownValue))
            field->showValue(v);
    }
}
