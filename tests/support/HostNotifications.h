#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <mutex>
#include <vector>

namespace test
{
/** What a host learns of a processor's parameters, through the listener JUCE's plug-in wrappers
    use: each change and gesture, with the thread it came on. */
class HostNotifications : public juce::AudioProcessorListener
{
public:
    enum Kind
    {
        begin,
        value,
        end
    };

    struct Event
    {
        Kind kind;
        int index;
        float value;
        bool onMessageThread;
    };

    explicit HostNotifications(juce::AudioProcessor& processorToWatch) : processor(processorToWatch)
    {
        events.reserve(1024); // a write on a counted thread allocates nothing here
        processor.addListener(this);
    }
    ~HostNotifications() override { processor.removeListener(this); }

    /** The events that came on the message thread, in order. */
    std::vector<Event> onMessageThread() const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        std::vector<Event> result;
        for (const auto& e : events)
            if (e.onMessageThread)
                result.push_back(e);
        return result;
    }

    void clear()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        events.clear();
    }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float newValue) override
    {
        add({value, index, newValue, isMessageThread()});
    }
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        add({begin, index, 0.0f, isMessageThread()});
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        add({end, index, 0.0f, isMessageThread()});
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

private:
    static bool isMessageThread() { return juce::MessageManager::existsAndIsCurrentThread(); }

    void add(const Event& e)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        events.push_back(e);
    }

    juce::AudioProcessor& processor;
    mutable std::mutex mutex;
    std::vector<Event> events;
};
} // namespace test
