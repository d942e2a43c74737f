#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vnt::ui
{
/** A label whose inline editor leaves the rest of the process alone.

    The framework makes a label modal while its editor is open, and its modal state is one for the
    whole process: in a host it spans every instance's window. Whenever another window of the
    process comes to the front, the framework raises the modal component's window again; in a host
    that embeds the windows in its own, a press and drag in another instance's window then reached
    the editing window's components rather than the ones under the pointer. So the editor opened
    here leaves the label out of the modal state; what the modal state did within the window (a
    press elsewhere ends the edit) is the business of the label's `LabelEditGuard`. */
class ModelessLabel : public juce::Label
{
public:
    using juce::Label::Label;

    /** Opens the inline editor as `showEditor` does, without the label staying modal. */
    void openEditor();
    /** Ends an open edit as a click elsewhere does: committing the typed text, unless the label
        discards changes on focus loss. */
    void endEditAsClickElsewhere();

private:
    JUCE_DECLARE_NON_COPYABLE(ModelessLabel)
};
} // namespace vnt::ui
