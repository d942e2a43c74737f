#pragma once

#include "framework/ui/Button.h"
#include "framework/ui/ParameterLabel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class InterceptNode;
class ParameterNode;

/** The inspector (180 x 80): a small panel, movable inside its curve editor, with editable fields
    for the values of one handle: both end values, or a node's position, value, width and
    steepness. While open it refreshes its fields every 33 ms. */
class LargeInfoComponent : public juce::Component, public juce::Timer
{
public:
    LargeInfoComponent();
    ~LargeInfoComponent() override;

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    /** The refresh step: fields whose parameter changed show its new value. */
    void timerCallback() override;

    /** Binds the fields to the end values: "l" in the first, "r" in the second. */
    void showInterceptNode(InterceptNode& node);
    /** Binds the fields to one node's "x", "y", "w" and "q". */
    void showParameterNode(ParameterNode& node);
    /** Places the fields under the title strip. */
    void layoutLabels();
    /** Shows the inspector and starts its refresh. */
    void open();
    /** Hides the inspector and stops its refresh. */
    void close();
    /** Shown and refreshing. */
    bool isOpen() const { return isVisible(); }

    /** The bound node's index, -1 for the end values (and until bound). */
    int nodeIndex = -1;
    vnt::ui::Button closeButton;
    vnt::ui::ParameterLabel xLabel, yLabel, wLabel, qLabel;
    std::function<float(const juce::String&)> xParser, yParser;
    std::function<juce::String(float)> xFormatter, yFormatter;
    juce::Point<int> dragAnchor;
    juce::Path outline;
    std::function<void(juce::Graphics&, const LargeInfoComponent&, int)> onPaint;

private:
    /** The first field shows an end value (value texts) rather than a position. */
    bool xShowsValue = false;

    JUCE_DECLARE_NON_COPYABLE(LargeInfoComponent)
};
