#pragma once

#include "plugin/editor/NodeComponent.h"

class InterceptNode;

/** The square handle of one end value of a curve: "l" on the left edge or "r" on the right one.
    It only ever moves vertically. */
class InterceptNodeComponent : public NodeComponent
{
public:
    InterceptNodeComponent(InfoComponent* info, LargeInfoComponent* inspector, InterceptNode* node, bool isLeft);

    void mouseEnter(const juce::MouseEvent& event) override;
    /** Both end values back to their defaults. */
    void mouseDoubleClick(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;
    /** The drag step: writes the value under the handle on every step. */
    void followMouse(juce::Point<int> mouse) override;

    /** Centres the handle on its edge at the height of its current value. */
    void updatePosition();
    /** The current "l" or "r". */
    float getValue() const;

    InterceptNode* const node;
    const bool isLeft;

    JUCE_DECLARE_NON_COPYABLE(InterceptNodeComponent)
};
