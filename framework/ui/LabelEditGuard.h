#pragma once

#include "framework/ui/ModelessLabel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vnt::ui
{
/** Keeps a label's open text editor in charge while it shows, and ends the edit as a click
    elsewhere ends it.

    In a host, a click sets the display's input focus twice (the host's window through the window
    manager, and the framework itself), and the framework's late handling of the focus it gains
    hands the keyboard focus back to whatever component had it before the click: typed keys then
    miss the editor. So while the editor shows, focus that moves to another component of the same
    window comes back to it; focus that leaves the window is left alone.

    The label's editor is not modal (see `ModelessLabel`), so nothing else ends the edit when the
    user turns to something else: any press other than the one that opened the editor, in whatever
    window of the process, and any wheel turned over anything but the editor, end it (committing
    it, unless the label discards changes on focus loss). The press or the wheel itself goes where
    it was made, as if no edit were open. */
class LabelEditGuard : private juce::Label::Listener, private juce::FocusChangeListener, private juce::MouseListener
{
public:
    explicit LabelEditGuard(ModelessLabel& labelToGuard);
    ~LabelEditGuard() override;

private:
    void labelTextChanged(juce::Label*) override {}
    void editorShown(juce::Label*, juce::TextEditor&) override;
    void editorHidden(juce::Label*, juce::TextEditor&) override;
    void globalFocusChanged(juce::Component* focused) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void stopWatching();
    bool isOnEditor(const juce::Component* component) const;

    ModelessLabel& label;
    bool watching = false;
    /** The desktop's press count when the editor opened: the press that opened it (if one did)
        still reaches the global listeners afterwards, and must not end the edit. */
    int pressesAtOpening = 0;

    JUCE_DECLARE_NON_COPYABLE(LabelEditGuard)
};
} // namespace vnt::ui
