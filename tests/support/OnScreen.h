#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace test
{
/** Puts `window` on the display as a top-level window and shows it, then runs the message loop
    until the display server reports it viewable (at most `deadlineMs`); false when it never
    became so. The build reads the tests' sources for this call (and for addToDesktop) to find the
    tests that must run one at a time: use it, or addToDesktop, in the test's own file. */
bool putOnScreen(juce::Component& window, int styleFlags = 0, void* nativeParent = nullptr, int deadlineMs = 10000);

/** Runs the message loop until `condition` holds or `deadlineMs` has passed; whether it holds.
    For waits whose end is an event, however long a loaded machine takes to get there. */
bool runMessagesUntil(const std::function<bool()>& condition, int deadlineMs = 10000);
} // namespace test
