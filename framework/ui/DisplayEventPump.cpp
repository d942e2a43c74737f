#include <juce_core/juce_core.h>

#if JUCE_LINUX || JUCE_BSD
// The framework's display classes are declared only with the X headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "framework/ui/DisplayEventPump.h"

#if JUCE_LINUX || JUCE_BSD
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace vnt::ui
{
bool DisplayEventPump::dispatchQueuedEvents()
{
#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr)
        return false;
    auto* display = windowSystem->getDisplay();
    if (display == nullptr)
        return false;
    auto* x = juce::X11Symbols::getInstance();
    int queued = 0;
    {
        // Only what is already in Xlib's queue: this neither reads from the connection nor waits.
        juce::XWindowSystemUtilities::ScopedXLock lock;
        queued = x->xEventsQueued(display, QueuedAlready);
    }
    if (queued <= 0)
        return false;
    // The same callback the run loop calls when the connection is readable: it dispatches
    // everything pending.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(x->xConnectionNumber(display));
    return true;
#else
    return false;
#endif
}
} // namespace vnt::ui
