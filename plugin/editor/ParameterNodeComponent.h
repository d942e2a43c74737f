#pragma once

#include "plugin/editor/NodeComponent.h"

class ParameterNode;

/** The round handle of one node of a curve, centred on the node's position and value, visible
    while the node is on. The wheel changes its width, or with Ctrl its steepness. */
class ParameterNodeComponent : public NodeComponent
{
public:
    ParameterNodeComponent(InfoComponent* info, LargeInfoComponent* inspector, ParameterNode* node);

    void mouseEnter(const juce::MouseEvent& event) override;
    /** Switches the node off and closes the inspector. */
    void mouseDoubleClick(const juce::MouseEvent& event) override;
    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void paint(juce::Graphics& g) override;
    /** The drag step: writes "x" and "y" when the handle's place changed. */
    void followMouse(juce::Point<int> mouse) override;

    /** Places the handle at the node's current values and shows it while the node is on. */
    void updatePosition();

    ParameterNode* const node;

    JUCE_DECLARE_NON_COPYABLE(ParameterNodeComponent)
};
