#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vnt::ui
{
/** A label whose open inline editor holds back input from its own window only.

    The framework makes a label modal while its editor is open, and its modal state is one for the
    whole process: every other window of the process would wait on the edit, including the window
    of another instance of the plug-in in the same host, whose presses would only close this edit.
    Within its own window the label keeps the framework's rules (a press elsewhere ends the edit
    before it arrives, the wheel goes nowhere else); input for any other window passes as if no
    edit were open, and the label's `LabelEditGuard` ends the edit when a press lands there. */
class WindowModalLabel : public juce::Label
{
public:
    using juce::Label::Label;

    /** True when `target` lies in another window than `component`: under another top-level
        component, such as another instance's editor or a popup window. */
    static bool isInAnotherWindow(const juce::Component& component, const juce::Component* target);

    bool canModalEventBeSentToComponent(const juce::Component* target) override;

private:
    JUCE_DECLARE_NON_COPYABLE(WindowModalLabel)
};
} // namespace vnt::ui
