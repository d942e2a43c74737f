#pragma once

#include <juce_core/juce_core.h>

#if JUCE_LINUX
#include <dlfcn.h>
#endif

namespace test
{
/** Prepares Xlib for programs that put windows on an X display (Xvfb) without being a standalone
    app: JUCE prepares Xlib for threads only in a standalone app, and Xlib's default error handler
    ends the process on the first X error. Call it before JUCE touches the display. Xlib is reached
    the way JUCE reaches it, by loading it. Does nothing elsewhere than on Linux. */
inline void prepareXlib()
{
#if JUCE_LINUX
    auto* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL);
    if (xlib == nullptr)
        return;
    using InitThreads = int (*)();
    using ErrorHandler = int (*)(void*, void*);
    using SetErrorHandler = ErrorHandler (*)(ErrorHandler);
    if (auto initThreads = reinterpret_cast<InitThreads>(dlsym(xlib, "XInitThreads")))
        initThreads();
    if (auto setErrorHandler = reinterpret_cast<SetErrorHandler>(dlsym(xlib, "XSetErrorHandler")))
        setErrorHandler([](void*, void*) { return 0; });
#endif
}
} // namespace test
