#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <limits>
#include <vector>

namespace vnt
{
/** Tells the host once more, from the message thread, the values that the engine wrote into its
    parameters on another thread.

    A VST3 plug-in that changes a parameter off its message thread can only report it as an output
    change of its next processing call, and hosts hand those to the plug-in's edit controller
    without updating their own copy of the value, which only an edit (`performEdit`, sent by JUCE's
    wrapper for changes made on the message thread) updates. Parameters that the engine writes while
    it is prepared on the host's thread, or that its audio thread writes back, would then show a
    stale value to the host until something else sent them.

    The echo remembers, per parameter, the value the engine wrote last (no lock, no allocation: it
    may come from the audio thread), and a timer on the message thread sends that value inside a
    change gesture. It sends what the engine runs and never sets the parameter: a value read back
    from the parameter could be a host's write that the audio thread is about to undo, and setting
    it again would undo the audio thread's write instead. Writes made on the message thread reached
    the host already and are not sent again. */
class HostValueEcho : private juce::Timer
{
public:
    explicit HostValueEcho(std::vector<juce::AudioProcessorParameter*> parametersToEcho);
    ~HostValueEcho() override;
    HostValueEcho(const HostValueEcho&) = delete;
    HostValueEcho& operator=(const HostValueEcho&) = delete;

    /** Before the engine writes `normalisedValue` into `parameter` (one of those echoed), on any
        thread. Remembered first, so that whoever reads it afterwards never finds an older value
        than the parameter holds. */
    void written(const juce::AudioProcessorParameter* parameter, float normalisedValue) noexcept;

    /** Writes the value the engine wrote last into each parameter that holds another one (a host's
        write the audio thread has not undone yet). Any thread but the audio thread: on the message
        thread the host hears of it at once, elsewhere through the echo. */
    void putBack();

    /** Sends a pending echo now instead of at the next tick. Message thread only. */
    void sendPending();

    /** Whether an echo waits for the message thread. */
    bool isPending() const noexcept { return pending.load(std::memory_order_acquire); }

    /** Whether the host's copy may still lack a value the engine wrote: an echo waits, or the
        message thread is sending one right now. */
    bool hostMayLag() const noexcept { return pending.load() || sending.load(); }

    /** How often the timer has looked for a pending echo: a test that must see nothing sent waits
        for ticks rather than for time. */
    int ticks() const noexcept { return tickCount.load(std::memory_order_acquire); }

    /** How often the message thread looks for a pending echo. */
    static constexpr int intervalMs = 40;

private:
    struct Slot
    {
        juce::AudioProcessorParameter* parameter = nullptr;
        /** The normalised value the engine wrote last; NaN until it writes one. */
        std::atomic<float> value{std::numeric_limits<float>::quiet_NaN()};
        static_assert(std::atomic<float>::is_always_lock_free);
    };

    void timerCallback() override;
    void sendValues();
    bool isMessageThread() const noexcept;
    void raiseUnlessOnMessageThread() noexcept;

    std::vector<Slot> slots;
    std::atomic<bool> pending{false};
    /** Raised before the flag is taken and lowered once the echo is sent: whoever finds neither
        raised knows the host has every value. */
    std::atomic<bool> sending{false};
    std::atomic<int> tickCount{0};
    /** The thread the timer last ran on: the plug-in's message thread, which a host may move to its
        own thread when it attaches its run loop (followed at the next tick). */
    std::atomic<juce::Thread::ThreadID> messageThread{nullptr};
    static_assert(std::atomic<juce::Thread::ThreadID>::is_always_lock_free);
};
} // namespace vnt
