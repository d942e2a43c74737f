/*
 * Tracks hover and press in `state`, runs the click action on press or on release as
 * `triggerOnMouseDown` chooses, and leaves all drawing to `onPaint`; the animator follows this
 * same component for its hover fade.
 */
#include "framework/ui/Button.h"

namespace vnt::ui
{
Button::Button()
{
    animator.setComponent(*this);
    setRepaintsOnMouseActivity(true);
}

Button::~Button() = default;

void Button::mouseEnter(const juce::MouseEvent&)
{
    state = 1;
}

void Button::mouseExit(const juce::MouseEvent&)
{
    state = 0;
}

void Button::mouseDown(const juce::MouseEvent& event)
{
    state = 2;
    rightClick = event.mods.isRightButtonDown() || event.mods.isCtrlDown();
    if (triggerOnMouseDown)
        runClickAction();
}

void Button::mouseUp(const juce::MouseEvent&)
{
    if (!triggerOnMouseDown)
    {
        // The action may delete or hide this button (a close button, a menu that rebuilds).
        const juce::Component::BailOutChecker checker(this);
        runClickAction();
        if (checker.shouldBailOut())
            return;
    }
    // After a release the state goes back to hover or normal, depending on whether the pointer is
    // still over this component itself, not its children.
    state = isMouseOver(false) ? 1 : 0;
}

void Button::paint(juce::Graphics& g)
{
    if (onPaint)
        onPaint(g, *this);
}

void Button::runClickAction()
{
    // The kind of click is fixed at press time, so an action run on release still follows the
    // button that was pressed.
    if (rightClick)
    {
        if (onRightClick)
            onRightClick();
    }
    else if (onClick)
        onClick();
}
} // namespace vnt::ui
