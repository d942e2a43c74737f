#pragma once

#include "framework/ui/Animator.h"
#include "framework/ui/Button.h"
#include "framework/ui/CachedText.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** One stage tab: a face that shows the stage and selects it, a power button and a menu button.
    The face takes no clicks of its own: the tab hands it the pointer's events and passes the press,
    drag and release on to its parent, the reorderable row's item, so that the tab can be dragged.
    What the tab shows and does is set by the row's model. */
class ProcessorTab : public juce::Component
{
public:
    ProcessorTab();
    ~ProcessorTab() override;

    void mouseEnter(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    /** The release may end a drag, which deletes this tab: nothing touches it afterwards. */
    void mouseUp(const juce::MouseEvent& event) override;
    void resized() override;

    vnt::ui::Button face;
    vnt::ui::Button powerButton;
    vnt::ui::Button menuButton;
    /** The hover fade of the whole tab. */
    vnt::Animator animator;
    /** The stage's name on the face, drawn from an image while it looks the same. */
    vnt::ui::CachedText name;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ProcessorTab)
};
