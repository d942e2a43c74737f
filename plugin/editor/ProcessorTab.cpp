/*
 * A stage tab that draws through its face button but handles the pointer itself: the face ignores
 * clicks, so the tab receives them, replays each to the face in the face's coordinates, and
 * forwards press, drag and release to its parent.
 */
#include "plugin/editor/ProcessorTab.h"

ProcessorTab::ProcessorTab()
{
    animator.setComponent(*this);
    face.setInterceptsMouseClicks(false, false);
    addAndMakeVisible(face);
    addAndMakeVisible(powerButton);
    addAndMakeVisible(menuButton);
}

ProcessorTab::~ProcessorTab() = default;

void ProcessorTab::mouseEnter(const juce::MouseEvent& event)
{
    face.mouseEnter(event.getEventRelativeTo(&face));
}

void ProcessorTab::mouseExit(const juce::MouseEvent& event)
{
    face.mouseExit(event.getEventRelativeTo(&face));
}

void ProcessorTab::mouseDown(const juce::MouseEvent& event)
{
    // The face's press may delete this tab; the checker notices this, so the parent is never
    // reached through a deleted tab.
    const juce::Component::BailOutChecker checker(this);
    face.mouseDown(event.getEventRelativeTo(&face));
    if (checker.shouldBailOut())
        return;
    if (auto* parent = getParentComponent())
        parent->mouseDown(event.getEventRelativeTo(parent));
}

void ProcessorTab::mouseDrag(const juce::MouseEvent& event)
{
    if (auto* parent = getParentComponent())
        parent->mouseDrag(event.getEventRelativeTo(parent));
}

void ProcessorTab::mouseUp(const juce::MouseEvent& event)
{
    face.mouseUp(event.getEventRelativeTo(&face));
    if (auto* parent = getParentComponent())
        parent->mouseUp(event.getEventRelativeTo(parent));
}

void ProcessorTab::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    face.setBounds(0, 0, w, h);
    const int s = std::min(w, h);
    // Example: a 120 by 30 tab gives s = 30, a 22-pixel menu button at x = 94 and a 22-pixel power
    // button at x = 4.
    menuButton.setBounds(w - s + 4, 4, std::max(0, s - 8), std::max(0, h - 8));
    powerButton.setBounds(4, 4, std::max(0, std::min(w - s, h) - 8), std::max(0, h - 8));
}
