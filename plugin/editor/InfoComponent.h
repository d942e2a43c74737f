#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class NodeComponent;

/** The small read-out (80 x 40) that shows the texts of the position and value under the mouse,
    or of the handle it is attached to, 10 px up and left of that point. */
class InfoComponent : public juce::Component
{
public:
    InfoComponent();

    void paint(juce::Graphics& g) override;

    /** Sets both texts (an x below 0 gives no position text) and moves the read-out next to the
        attached handle's centre, or next to the point (x, y) when attached to none. */
    void setValues(float x, float y);

    juce::String xText, yText;
    std::function<juce::String(float)> xFormatter, yFormatter;
    std::function<void(juce::Graphics&, const InfoComponent&)> onPaint;
    /** The handle the read-out belongs to, or none. */
    juce::Component::SafePointer<NodeComponent> attachedNode;

private:
    JUCE_DECLARE_NON_COPYABLE(InfoComponent)
};
