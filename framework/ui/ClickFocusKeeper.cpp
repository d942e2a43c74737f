#include "framework/ui/ClickFocusKeeper.h"

#include "framework/ui/DisplayEventPump.h"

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
    // Called while the framework handles the display's focus event: the event that the taking back
    // causes is read in before the reply to the focus query and handled next, in the same loop.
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
    if (peer == nullptr || !window.isShowing() || peer->isFocused())
        return false;
    if (!window.getScreenBounds().contains(juce::Desktop::getMousePosition()))
    {
        disarm();
        return false;
    }
    --takesLeft;
    ++takenBack;
    peer->grabFocus();
    peer->isFocused();
    return true;
}
} // namespace vnt::ui
