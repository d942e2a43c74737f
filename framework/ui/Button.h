#pragma once

#include "framework/ui/Animator.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vnt::ui
{
/** A flat button whose whole look comes from `onPaint` and whose actions are `onClick` and
    `onRightClick`. No text, no toggle state, no keyboard handling. */
class Button : public juce::Component
{
public:
    Button();
    ~Button() override;

    void mouseEnter(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;

    Animator animator;
    /** Run the actions on press (true) or on release (false). */
    bool triggerOnMouseDown = true;
    std::function<void()> onClick;
    /** Right button, or Ctrl with any button. A right click never falls back to `onClick`. */
    std::function<void()> onRightClick;
    std::function<void(juce::Graphics&, Button&)> onPaint;
    /** 0 normal, 1 mouse over, 2 pressed. */
    int state = 0;
    /** The last press was a right click. */
    bool rightClick = false;

private:
    void runClickAction();

    JUCE_DECLARE_NON_COPYABLE(Button)
};
} // namespace vnt::ui
