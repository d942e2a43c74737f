#include "OnScreen.h"

#if JUCE_LINUX
#include <X11/Xlib.h>
#include <dlfcn.h>
#endif

namespace test
{
namespace
{
#if JUCE_LINUX
/** Whether the display server shows the window (mapped, its parents too), asked on a connection of
    its own so that the answer reflects what the server has done, not what the framework has sent. */
bool isViewable(juce::ComponentPeer& peer)
{
    // Xlib is reached by loading it, as the framework reaches it.
    static void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL);
    if (x11 == nullptr)
        return true;
    using Open = Display* (*)(const char*);
    using Close = int (*)(Display*);
    using Attributes = Status (*)(Display*, Window, XWindowAttributes*);
    static const auto open = reinterpret_cast<Open>(dlsym(x11, "XOpenDisplay"));
    static const auto close = reinterpret_cast<Close>(dlsym(x11, "XCloseDisplay"));
    static const auto attributes = reinterpret_cast<Attributes>(dlsym(x11, "XGetWindowAttributes"));
    if (open == nullptr || close == nullptr || attributes == nullptr)
        return true;
    auto* display = open(nullptr);
    if (display == nullptr)
        return true;
    XWindowAttributes a{};
    const auto ok = attributes(display, reinterpret_cast<Window>(peer.getNativeHandle()), &a) != 0;
    close(display);
    return ok && a.map_state == IsViewable;
}
#else
bool isViewable(juce::ComponentPeer&)
{
    return true;
}
#endif
} // namespace

bool runMessagesUntil(const std::function<bool()>& condition, int deadlineMs)
{
    const auto until = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(deadlineMs);
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > until)
            return condition();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    return true;
}

bool putOnScreen(juce::Component& window, int styleFlags, void* nativeParent, int deadlineMs)
{
    window.addToDesktop(styleFlags, nativeParent);
    window.setVisible(true);
    return runMessagesUntil(
        [&window]
        {
            auto* peer = window.getPeer();
            return peer != nullptr && window.isShowing() && isViewable(*peer);
        },
        deadlineMs);
}
} // namespace test
