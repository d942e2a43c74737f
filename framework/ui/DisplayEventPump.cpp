#include <juce_core/juce_core.h>

#if JUCE_LINUX || JUCE_BSD
// The framework's display classes are declared only with the X headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "framework/ui/DisplayEventPump.h"

#if JUCE_LINUX || JUCE_BSD
// The one place that reaches into the framework's internals for the display: an internal header
// of its event loop and its X11 window system classes.
#if JUCE_MAJOR_VERSION != 7 || JUCE_MINOR_VERSION != 0 || JUCE_BUILDNUMBER != 5
#error "DisplayEventPump reaches into JUCE 7.0.5's Linux event loop. Before allowing another version, verify \
juce_events/native/juce_linux_EventLoopInternal.h (LinuxEventLoopInternal::invokeEventLoopCallbackForFd), \
XWindowSystem::getInstanceWithoutCreating and getDisplay, X11Symbols (xEventsQueued, xConnectionNumber) and \
XWindowSystemUtilities::ScopedXLock against the new sources, and run the DisplayEventPump tests."
#endif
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
