#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

namespace vnt
{
/** Tells the host once more, from the message thread, the values of parameters that were written on
    another thread.

    A VST3 plug-in that changes a parameter off its message thread can only report it as an output
    change of its next processing call, and hosts hand those to the plug-in's edit controller
    without updating their own copy of the value, which only an edit (`performEdit`, sent by JUCE's
    wrapper for changes made on the message thread) updates. Parameters that the engine writes while
    it is prepared on the host's thread, or that its audio thread writes back, would then show a
    stale value to the host until something else sent them.

    A write only raises a flag (no lock, no allocation: it may come from the audio thread); a timer
    on the message thread finds it and sends each parameter's current value inside a change gesture.
    Writes made on the message thread reached the host already and raise nothing. */
class HostValueEcho : private juce::Timer
{
public:
    explicit HostValueEcho(std::vector<juce::AudioProcessorParameter*> parametersToEcho);
    ~HostValueEcho() override;
    HostValueEcho(const HostValueEcho&) = delete;
    HostValueEcho& operator=(const HostValueEcho&) = delete;

    /** After a write of one of the parameters, on any thread. */
    void written() noexcept;

    /** Whether an echo waits for the message thread. */
    bool isPending() const noexcept { return pending.load(std::memory_order_acquire); }

    /** How often the message thread looks for a pending echo. */
    static constexpr int intervalMs = 40;

private:
    void timerCallback() override;

    const std::vector<juce::AudioProcessorParameter*> parameters;
    std::atomic<bool> pending{false};
    /** The thread the timer last ran on: the plug-in's message thread, which a host may move to its
        own thread when it attaches its run loop (followed at the next tick). */
    std::atomic<juce::Thread::ThreadID> messageThread{nullptr};
    static_assert(std::atomic<juce::Thread::ThreadID>::is_always_lock_free);
};
} // namespace vnt
