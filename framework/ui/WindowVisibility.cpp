// Xlib's declarations and the framework's own X11 access come with the module header only when
// asked for, before it is first included.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "framework/ui/WindowVisibility.h"

namespace vnt::ui
{
bool WindowVisibility::isOnScreen(const juce::Component& component)
{
#if JUCE_LINUX || JUCE_BSD
    auto* peer = component.getPeer();
    if (peer == nullptr)
        return true;
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = system != nullptr ? system->getDisplay() : nullptr;
    if (display == nullptr)
        return true;
    const auto window = reinterpret_cast<::Window>(peer->getNativeHandle());
    const juce::XWindowSystemUtilities::ScopedXLock xLock;
    XWindowAttributes attributes{};
    if (juce::X11Symbols::getInstance()->xGetWindowAttributes(display, window, &attributes) == 0)
        return true;
    // Unviewable: mapped itself, but under an unmapped ancestor (the host's hidden window).
    return attributes.map_state == IsViewable;
#else
    juce::ignoreUnused(component);
    return true;
#endif
}

bool WindowVisibility::isVisibleOnDesktop(const juce::Component& component)
{
    for (auto* c = &component;; c = c->getParentComponent())
    {
        if (!c->isVisible())
            return false;
        if (c->getParentComponent() == nullptr)
            return c->isOnDesktop();
    }
}
} // namespace vnt::ui
