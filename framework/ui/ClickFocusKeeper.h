#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vnt::ui
{
/** Keeps the display's keyboard focus in a window that has just been clicked.

    A host on X11 answers a click in the plug-in's window by focusing its own window (the window
    manager asks it to), while the framework focuses the plug-in's window. When the host's request
    comes last, the plug-in's window loses the focus a moment after the click: the framework then
    closes an open popup menu within 10 ms, an open text field commits what it has, and typed keys
    go to the host. A keeper takes the focus back when that happens within `graceMs` of a press in
    the window while the pointer is still over it (a click in any other window moves the pointer
    away first), a few times at most per press, so that it never fights a host for long.

    The window wants keyboard focus, so that some component in it always has the framework's focus
    while the window has the display's, and it calls `focusOfWindowChanged` from its
    `focusOfChildComponentChanged`: the framework reports a lost focus there while it handles the
    display's event, before a menu's timer can see the loss. For the same reason a menu opened by
    the press does not keep the display's focus in its own window (where nothing would report its
    loss): the focus comes back to the window, and keys still reach the menu through it. A short
    timer after each press covers the orders of events that the framework reports to no
    component. The window is expected to sit inside the native window's own component, as a
    plug-in's editor does. Elsewhere than on X11 a keeper does nothing. */
class ClickFocusKeeper : private juce::MouseListener, private juce::Timer
{
public:
    explicit ClickFocusKeeper(juce::Component& window);
    ~ClickFocusKeeper() override;

    /** Takes the display's focus back if the window has just lost it to a click's focus exchange.
        Message thread only. */
    void focusOfWindowChanged();

    static constexpr int graceMs = 500;
    static constexpr int takesPerPress = 3;
    static constexpr int checkIntervalMs = 10;

    /** How often the focus was taken back since the keeper was made. */
    int getNumTakenBack() const noexcept { return takenBack; }

private:
    void mouseDown(const juce::MouseEvent& event) override;
    void timerCallback() override;
    /** True when it took the focus back. */
    bool keepFocus();
    void disarm();

    juce::Component& window;
    juce::uint32 pressedAt = 0;
    int takesLeft = 0;
    int takenBack = 0;

    JUCE_DECLARE_NON_COPYABLE(ClickFocusKeeper)
};
} // namespace vnt::ui
