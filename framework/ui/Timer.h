#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** A timer that runs whatever function its owner stores in it, so that a component can own a
    timer without deriving from `juce::Timer`. Lives in the global namespace: refer to it as
    `::Timer` inside classes that derive from `juce::Timer`, where the plain name means the base. */
struct Timer : juce::Timer
{
    ~Timer() override;

    void timerCallback() override;

    std::function<void()> callback;
};
