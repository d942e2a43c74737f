#include "plugin/processor/QuorlinthAudioProcessor.h"
#include "support/AllocationCounter.h"
#include "support/HostNotifications.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <thread>

namespace
{
constexpr int fftOrderIndex = 0;
constexpr int hopOrderIndex = 1;

void onOtherThread(const std::function<void()>& work)
{
    std::thread thread(work);
    thread.join();
}

/** Turns the message loop until the condition holds; false when ten seconds were not enough. */
template <typename Condition> bool pumpUntil(Condition condition)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (!condition() && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    return condition();
}

/** A host's audio thread: its buffers are made before it runs. */
struct AudioThread
{
    juce::AudioBuffer<float> buffer{2, 512};
    juce::MidiBuffer midi;
};

void processBlocks(QuorlinthAudioProcessor& p, int count, AudioThread& audio);

void processBlocks(QuorlinthAudioProcessor& p, int count)
{
    AudioThread audio;
    processBlocks(p, count, audio);
}

void processBlocks(QuorlinthAudioProcessor& p, int count, AudioThread& audio)
{
    auto& [buffer, midi] = audio;
    for (int i = 0; i < count; ++i)
    {
        buffer.clear();
        p.processBlock(buffer, midi);
    }
}

/** The last value of a parameter that the host was told from the message thread, inside a gesture. */
std::optional<float> lastEchoed(const test::HostNotifications& host, int index)
{
    std::optional<float> last;
    bool inGesture = false;
    for (const auto& e : host.onMessageThread())
    {
        if (e.index != index)
            continue;
        if (e.kind == test::HostNotifications::begin)
            inGesture = true;
        else if (e.kind == test::HostNotifications::end)
            inGesture = false;
        else if (inGesture)
            last = e.value;
    }
    return last;
}

float normalised(QuorlinthAudioProcessor& p, int index, float plain)
{
    return p.engine.parameters.parameters[static_cast<size_t>(index)]->parameter->convertTo0to1(plain);
}
} // namespace

// A host prepares (and processes) on threads of its own: once the message loop has turned, the host
// has been told both mirrors at the running transform's values from the message thread.
TEST(MirrorParameterEcho, PreparationOnAnotherThreadReachesTheHostFromTheMessageThread)
{
    struct Case
    {
        juce::var fftorder;
        int fftOrder, hopOrder;
    };
    for (const auto& c : {Case{juce::var(), 11, 8}, Case{13, 13, 10}, Case{8, 8, 5}})
    {
        SCOPED_TRACE(c.fftOrder);
        QuorlinthAudioProcessor p;
        if (!c.fftorder.isVoid())
            p.properties.setProperty("fftorder", c.fftorder, nullptr);
        test::HostNotifications host(p);
        onOtherThread(
            [&]
            {
                p.prepareToPlay(48000.0, 512);
                p.stopTimer();
                processBlocks(p, 4);
            });
        EXPECT_FALSE(lastEchoed(host, fftOrderIndex).has_value());

        const auto fft = normalised(p, fftOrderIndex, static_cast<float>(c.fftOrder));
        const auto hop = normalised(p, hopOrderIndex, static_cast<float>(c.hopOrder));
        EXPECT_TRUE(pumpUntil(
            [&] { return lastEchoed(host, fftOrderIndex) == fft && lastEchoed(host, hopOrderIndex) == hop; }));
        EXPECT_EQ(p.runningFftOrder, c.fftOrder);
        EXPECT_EQ(lastEchoed(host, fftOrderIndex), fft);
        EXPECT_EQ(lastEchoed(host, hopOrderIndex), hop);
        EXPECT_EQ(p.getParameters()[fftOrderIndex]->getValue(),
                  normalised(p, fftOrderIndex, static_cast<float>(c.fftOrder)));
    }
}

// A host's write of a mirror is undone on the audio thread without allocating there, and the host
// is told the running values from the message thread afterwards.
TEST(MirrorParameterEcho, HostWriteUndoneOnTheAudioThreadReachesTheHost)
{
    QuorlinthAudioProcessor p;
    p.prepareToPlay(48000.0, 512);
    p.stopTimer();
    processBlocks(p, 4);
    ASSERT_TRUE(pumpUntil([&] { return !p.engine.parameters.hostEcho.isPending(); }));
    test::HostNotifications host(p);

    auto* fft = p.getParameters()[fftOrderIndex];
    auto* hop = p.getParameters()[hopOrderIndex];
    fft->setValueNotifyingHost(normalised(p, fftOrderIndex, 14.0f));
    hop->setValueNotifyingHost(normalised(p, hopOrderIndex, 2.0f));

    long allocations = -1;
    onOtherThread(
        [&]
        {
            AudioThread audio;
            processBlocks(p, 1, audio); // the first block that sees the host's write undoes it
            const test::AllocationCounter counter;
            fft->setValueNotifyingHost(normalised(p, fftOrderIndex, 9.0f));
            processBlocks(p, 2, audio);
            allocations = counter.count();
        });
    if (test::AllocationCounter::isAvailable())
    {
        EXPECT_EQ(allocations, 0);
    }
    EXPECT_EQ(p.engine.fftSize, 2048);
    EXPECT_EQ(fft->getValue(), normalised(p, fftOrderIndex, 11.0f));

    const auto fftRunning = normalised(p, fftOrderIndex, 11.0f);
    const auto hopRunning = normalised(p, hopOrderIndex, 8.0f);
    EXPECT_TRUE(pumpUntil(
        [&]
        { return lastEchoed(host, fftOrderIndex) == fftRunning && lastEchoed(host, hopOrderIndex) == hopRunning; }));
    EXPECT_EQ(lastEchoed(host, fftOrderIndex), fftRunning);
    EXPECT_EQ(lastEchoed(host, hopOrderIndex), hopRunning);
}
