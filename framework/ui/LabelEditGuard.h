#pragma once

#include "framework/ui/WindowModalLabel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vnt::ui
{
/** Keeps a label's open text editor in charge while it shows.

    In a host, a click sets the display's input focus twice (the host's window through the window
    manager, and the framework itself), and the framework's late handling of the focus it gains
    hands the keyboard focus back to whatever component had it before the click: typed keys then
    miss the editor. So while the editor shows, focus that moves to another component of the same
    window comes back to it; focus that leaves the window is left alone.

    A label is modal while it is being edited, and a modal label lets no wheel through to other
    components of its window: a wheel turned over anything but the editor ends the edit the way a
    click elsewhere does (committing it, unless the label discards changes on focus loss).

    Other windows get their input while the label is modal (another instance's window in the same
    host among them): a press or a wheel there ends the edit in the same way, after the press has
    been handled there. */
class LabelEditGuard : private juce::Label::Listener, private juce::FocusChangeListener, private juce::MouseListener
{
public:
    explicit LabelEditGuard(WindowModalLabel& labelToGuard);
    ~LabelEditGuard() override;

private:
    void labelTextChanged(juce::Label*) override {}
    void editorShown(juce::Label*, juce::TextEditor&) override;
    void editorHidden(juce::Label*, juce::TextEditor&) override;
    void globalFocusChanged(juce::Component* focused) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void stopWatching();
    /** What a click on another component of the window makes of the modal label. */
    void endEditAsClickElsewhere();

    WindowModalLabel& label;
    bool watching = false;

    JUCE_DECLARE_NON_COPYABLE(LabelEditGuard)
};
} // namespace vnt::ui
