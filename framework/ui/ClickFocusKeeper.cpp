#include "framework/ui/ClickFocusKeeper.h"

#include "framework/ui/DisplayEventPump.h"
#include "framework/ui/WindowVisibility.h"

namespace vnt::ui
{
ClickFocusKeeper::ClickFocusKeeper(juce::Component& windowToKeep) : window(windowToKeep)
{
#if JUCE_LINUX || JUCE_BSD
    window.setWantsKeyboardFocus(true);
    window.addMouseListener(this, true);
#endif
}

ClickFocusKeeper::~ClickFocusKeeper()
{
    stopTimer();
    window.removeMouseListener(this);
}

void ClickFocusKeeper::mouseDown(const juce::MouseEvent&)
{
    pressedAt = juce::Time::getMillisecondCounter();
    takesLeft = takesPerPress;
    startTimer(checkIntervalMs);
}

void ClickFocusKeeper::disarm()
{
    takesLeft = 0;
    stopTimer();
}

void ClickFocusKeeper::focusOfWindowChanged()
{
    // Called while the framework handles the display's focus event: the focus event that taking it
    // back causes is handled next in the same loop, before any timer of a menu can run.
    if (!window.hasKeyboardFocus(true))
        keepFocus();
}

void ClickFocusKeeper::timerCallback()
{
    if (keepFocus())
        DisplayEventPump::dispatchQueuedEvents();
}

bool ClickFocusKeeper::keepFocus()
{
    if (takesLeft <= 0)
        return false;
    if (juce::Time::getMillisecondCounter() - pressedAt > static_cast<juce::uint32>(graceMs))
    {
        disarm();
        return false;
    }
    auto* peer = window.getPeer();
    if (peer == nullptr || !WindowVisibility::isVisibleOnDesktop(window) || peer->isFocused())
        return false;
    if (!window.getScreenBounds().contains(juce::Desktop::getMousePosition()))
    {
        // The user has gone elsewhere: whatever took the focus did so for them.
        disarm();
        return false;
    }
    --takesLeft;
    ++takenBack;
    peer->grabFocus();
    // The reply to this query comes after the focus event the request caused, so that event is
    // already queued when the framework next looks at the display.
    peer->isFocused();
    return true;
}
} // namespace vnt::ui
