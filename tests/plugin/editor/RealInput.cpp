/*
 * Drives real pointer and keyboard events on Linux by loading Xlib and the XTest extension at run
 * time and calling them through function pointers held in Impl. On other platforms every input
 * call does nothing, and settle only runs the message loop. Each input step sends its fake event,
 * syncs the connection so the server has handled it, records held keys and buttons, then settles.
 * settle runs the message loop in 2 ms slices and, while nudging is on, sends an empty client
 * message to a framework window before each slice. Impl's destructor releases whatever is still
 * held and destroys the focus window before closing the connection.
 */
#include "RealInput.h"

#if JUCE_LINUX
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <dlfcn.h>
#endif

#include <cstdlib>
#include <set>
#include <string>
#include <type_traits>

namespace test
{
#if JUCE_LINUX
// Xlib and the test extension are reached by loading them, as the framework reaches Xlib, so the
// test binary needs neither at link time.
struct RealInput::Impl
{
    Impl()
    {
        x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL);
        xtst = dlopen("libXtst.so.6", RTLD_LAZY | RTLD_GLOBAL);
        // If either library is missing, display stays null, so isAvailable is false and every step
        // only settles.
        if (x11 == nullptr || xtst == nullptr)
            return;
        // Casts dlsym's result to the type of the member it is given, so each member's declared
        // signature must match the function whose name is paired with it.
        const auto load = [](void* lib, const char* name, auto& fn)
        { fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name)); };
        load(x11, "XOpenDisplay", openDisplay);
        load(x11, "XCloseDisplay", closeDisplay);
        load(x11, "XSync", sync);
        load(x11, "XFlush", flush);
        load(x11, "XSendEvent", sendEvent);
        load(x11, "XStringToKeysym", stringToKeysym);
        load(x11, "XKeysymToKeycode", keysymToKeycode);
        load(x11, "XCreateWindow", createWindow);
        load(x11, "XDestroyWindow", destroyWindow);
        load(x11, "XMapRaised", mapRaised);
        load(x11, "XSetInputFocus", setInputFocus);
        load(xtst, "XTestQueryExtension", queryExtension);
        load(xtst, "XTestFakeMotionEvent", fakeMotion);
        load(xtst, "XTestFakeButtonEvent", fakeButton);
        load(xtst, "XTestFakeKeyEvent", fakeKey);
        // A missing symbol also leaves display null; because of this check, no later call can go
        // through a null function pointer.
        if (openDisplay == nullptr || closeDisplay == nullptr || sync == nullptr || flush == nullptr ||
            sendEvent == nullptr || stringToKeysym == nullptr || keysymToKeycode == nullptr ||
            createWindow == nullptr || destroyWindow == nullptr || mapRaised == nullptr || setInputFocus == nullptr ||
            queryExtension == nullptr || fakeMotion == nullptr || fakeButton == nullptr || fakeKey == nullptr)
            return;
        // A null name opens the display that the DISPLAY environment variable names.
        display = openDisplay(nullptr);
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        // Without the test extension the connection is closed and dropped, exactly as if there
        // were no display.
        if (display != nullptr && !queryExtension(display, &eventBase, &errorBase, &major, &minor))
        {
            closeDisplay(display);
            display = nullptr;
        }
    }

    ~Impl()
    {
        if (display != nullptr)
        {
            // Releases everything still recorded as held, so a test that stops between press and
            // release leaves no button or key down on the server for the next one.
            for (auto key : heldKeys)
                fakeKey(display, key, False, CurrentTime);
            for (auto button : heldButtons)
                fakeButton(display, static_cast<unsigned>(button), False, CurrentTime);
            if (focusWindow != 0)
                destroyWindow(display, focusWindow);
            sync(display, False);
            closeDisplay(display);
        }
        // The libraries stay loaded: the framework holds Xlib as well.
    }

    unsigned keycodeOf(const char* keysym) const { return keysymToKeycode(display, stringToKeysym(keysym)); }

    void nudge()
    {
        // Any of the framework's windows will do; the watched one while it is there.
        auto* peer = window != nullptr ? window->getPeer() : nullptr;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; peer == nullptr && i < desktop.getNumComponents(); ++i)
            peer = desktop.getComponent(i)->getPeer();
        if (peer == nullptr)
            return;
        // An empty client message gives the framework's event handling something new to read,
        // which makes it dispatch events already pulled into its queue.
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = reinterpret_cast<Window>(peer->getNativeHandle());
        event.xclient.message_type = 0;
        event.xclient.format = 32;
        // With an empty event mask, the event goes to the client that created the window, and
        // flush sends it without waiting for a reply.
        sendEvent(display, event.xclient.window, False, NoEventMask, &event);
        flush(display);
    }

    void* x11 = nullptr;
    void* xtst = nullptr;
    Display* display = nullptr;
    // Becomes null if the watched component is deleted; nudge then falls back to any desktop
    // component's peer.
    juce::Component::SafePointer<juce::Component> window;
    Window focusWindow = 0;
    // Sets of keycodes and button numbers: pressing twice records one entry, and one release
    // clears it.
    std::set<unsigned> heldKeys;
    std::set<int> heldButtons;
    bool nudging = true;

    Display* (*openDisplay)(const char*) = nullptr;
    int (*closeDisplay)(Display*) = nullptr;
    int (*sync)(Display*, Bool) = nullptr;
    int (*flush)(Display*) = nullptr;
    Status (*sendEvent)(Display*, Window, Bool, long, XEvent*) = nullptr;
    KeySym (*stringToKeysym)(const char*) = nullptr;
    KeyCode (*keysymToKeycode)(Display*, KeySym) = nullptr;
    Bool (*queryExtension)(Display*, int*, int*, int*, int*) = nullptr;
    int (*fakeMotion)(Display*, int, int, int, unsigned long) = nullptr;
    int (*fakeButton)(Display*, unsigned, Bool, unsigned long) = nullptr;
    int (*fakeKey)(Display*, unsigned, Bool, unsigned long) = nullptr;
    Window (*createWindow)(Display*, Window, int, int, unsigned, unsigned, unsigned, int, unsigned, Visual*,
                           unsigned long, XSetWindowAttributes*) = nullptr;
    int (*destroyWindow)(Display*, Window) = nullptr;
    int (*mapRaised)(Display*, Window) = nullptr;
    int (*setInputFocus)(Display*, Window, int, Time) = nullptr;
};

RealInput::RealInput() : impl(std::make_unique<Impl>()) {}
RealInput::~RealInput() = default;

bool RealInput::isAvailable() const
{
    return impl->display != nullptr;
}

void RealInput::watch(juce::Component& window)
{
    impl->window = &window;
}

void RealInput::setNudging(bool nudge)
{
    impl->nudging = nudge;
}

void RealInput::settle(int ms)
{
    // With nudging off, a zero or negative time returns at once; with nudging on, the do-while
    // always runs at least one 2 ms slice.
    if (!impl->nudging && ms <= 0)
        return;
    // For example, counter 1000 and ms 30 give end 1030, so slices repeat until the counter
    // reaches 1030, about fifteen of them.
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(ms);
    do
    {
        if (isAvailable() && impl->nudging)
            impl->nudge();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
    } while (juce::Time::getMillisecondCounter() < end);
}

void RealInput::moveTo(juce::Point<int> screen, int settleMs)
{
    if (isAvailable())
    {
        // Screen -1 moves the pointer on the current screen, to absolute screen coordinates.
        impl->fakeMotion(impl->display, -1, screen.x, screen.y, CurrentTime);
        // Syncing makes the server process the fake event before the message loop looks for its
        // effects.
        impl->sync(impl->display, False);
    }
    settle(settleMs);
}

void RealInput::press(int button, int settleMs)
{
    if (isAvailable())
    {
        impl->fakeButton(impl->display, static_cast<unsigned>(button), True, CurrentTime);
        impl->sync(impl->display, False);
        impl->heldButtons.insert(button);
    }
    settle(settleMs);
}

void RealInput::release(int button, int settleMs)
{
    if (isAvailable())
    {
        impl->fakeButton(impl->display, static_cast<unsigned>(button), False, CurrentTime);
        impl->sync(impl->display, False);
        impl->heldButtons.erase(button);
    }
    settle(settleMs);
}

void RealInput::click(int button)
{
    // Each edge settles 20 ms, so a click takes about 40 ms.
    press(button, 20);
    release(button, 20);
}

void RealInput::doubleClick()
{
    // Two 40 ms clicks fall well inside a double-click time, and the last 30 ms let the second
    // click's handling run.
    click();
    click();
    settle(30);
}

void RealInput::wheel(int notches)
{
    // Buttons 4 and 5 are wheel up and down; for example, -3 gives three clicks of button 5, and 0
    // gives none.
    for (int i = 0; i < std::abs(notches); ++i)
        click(notches > 0 ? 4 : 5);
}

void RealInput::keyDown(const char* keysym, int settleMs)
{
    if (isAvailable())
    {
        const auto key = impl->keycodeOf(keysym);
        impl->fakeKey(impl->display, key, True, CurrentTime);
        impl->sync(impl->display, False);
        // The keycode is recorded, not the name, so a key pressed under one keysym is released by
        // any name that maps to the same key.
        impl->heldKeys.insert(key);
    }
    settle(settleMs);
}

void RealInput::keyUp(const char* keysym, int settleMs)
{
    if (isAvailable())
    {
        const auto key = impl->keycodeOf(keysym);
        impl->fakeKey(impl->display, key, False, CurrentTime);
        impl->sync(impl->display, False);
        impl->heldKeys.erase(key);
    }
    settle(settleMs);
}

void RealInput::takeFocus(int settleMs)
{
    if (isAvailable())
    {
        auto& i = *impl;
        // The focus window is created once and reused by later calls; only Impl's destructor
        // destroys it.
        if (i.focusWindow == 0)
        {
            // Outside the window manager's care, like a menu: it is viewable once mapped.
            XSetWindowAttributes attributes{};
            attributes.override_redirect = True;
            // A 4 by 4 window at the root's top-left corner; the mask selects only the
            // override_redirect attribute, so the window manager neither places nor decorates it.
            i.focusWindow = i.createWindow(i.display, DefaultRootWindow(i.display), 0, 0, 4, 4, 0, CopyFromParent,
                                           InputOutput, nullptr, CWOverrideRedirect, &attributes);
            i.mapRaised(i.display, i.focusWindow);
            i.sync(i.display, False);
        }
        // RevertToParent sends focus back to the parent (here the root) if the focus window stops
        // being viewable.
        i.setInputFocus(i.display, i.focusWindow, RevertToParent, CurrentTime);
        i.sync(i.display, False);
    }
    settle(settleMs);
}

void RealInput::type(const juce::String& text)
{
    for (const auto c : text)
    {
        // Only '.' and '-' are renamed; every other character is used as its own one-character
        // keysym name. For example, "1.5" types "1", "period", "5".
        const std::string name = c == '.' ? "period" : c == '-' ? "minus" : std::string(1, static_cast<char>(c));
        keyDown(name.c_str(), 5);
        keyUp(name.c_str(), 5);
    }
}
#else
// Without X11 there is no state to keep.
struct RealInput::Impl
{
};
RealInput::RealInput() : impl(std::make_unique<Impl>()) {}
RealInput::~RealInput() = default;
bool RealInput::isAvailable() const
{
    return false;
}
void RealInput::watch(juce::Component&) {}
void RealInput::setNudging(bool) {}
void RealInput::settle(int ms)
{
    // Only runs the message loop for ms, with no nudging.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}
void RealInput::moveTo(juce::Point<int>, int) {}
void RealInput::press(int, int) {}
void RealInput::release(int, int) {}
void RealInput::click(int) {}
void RealInput::doubleClick() {}
void RealInput::wheel(int) {}
void RealInput::keyDown(const char*, int) {}
void RealInput::keyUp(const char*, int) {}
void RealInput::takeFocus(int ms)
{
    settle(ms);
}
void RealInput::type(const juce::String&) {}
#endif

bool RealInput::settleUntil(const std::function<bool()>& condition, int deadlineMs)
{
    // Measured with the same millisecond counter as settle's slices.
    const auto until = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(deadlineMs);
    while (!condition())
    {
        // Past the deadline the condition is checked once more, so a state reached during the last
        // slice still counts as success.
        if (juce::Time::getMillisecondCounter() > until)
            return condition();
        settle(2);
    }
    return true;
}
} // namespace test
