#include "framework/dsp/StftParameters.h"

#include "support/AllocationCounter.h"
#include "support/HostNotifications.h"
#include "support/StateHolderProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

namespace
{
using Kind = test::HostNotifications::Kind;

/** Turns the message loop until the condition holds; false when ten seconds were not enough. */
template <typename Condition> bool pumpUntil(Condition condition)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (!condition() && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    return condition();
}

void onOtherThread(const std::function<void()>& work)
{
    std::thread thread(work);
    thread.join();
}

class HostValueEchoTest : public ::testing::Test
{
protected:
    float normalised(vnt::AudioParameter& p, float plain) const { return p.parameter->convertTo0to1(plain); }

    /** Turns the message loop until the echo's timer has looked `count` more times. */
    bool letTheTimerTick(int count)
    {
        const int target = parameters.hostEcho.ticks() + count;
        return pumpUntil([&] { return parameters.hostEcho.ticks() >= target; });
    }

    bool sent()
    {
        return pumpUntil([&] { return !parameters.hostEcho.isPending(); });
    }

    /** The gesture and value of one parameter, as the host must see them from the message thread. */
    void expectEcho(const std::vector<test::HostNotifications::Event>& events, size_t at, int index, float value)
    {
        ASSERT_GE(events.size(), at + 3);
        EXPECT_EQ(events[at].kind, Kind::begin);
        EXPECT_EQ(events[at].index, index);
        EXPECT_EQ(events[at + 1].kind, Kind::value);
        EXPECT_EQ(events[at + 1].index, index);
        EXPECT_FLOAT_EQ(events[at + 1].value, value);
        EXPECT_EQ(events[at + 2].kind, Kind::end);
        EXPECT_EQ(events[at + 2].index, index);
    }

    /** The last value of a parameter the host was told from the message thread. */
    std::optional<float> lastSent(int index) const
    {
        std::optional<float> last;
        for (const auto& e : host.onMessageThread())
            if (e.index == index && e.kind == Kind::value)
                last = e.value;
        return last;
    }

    test::StateHolderProcessor holder;
    vnt::dsp::StftParameters parameters{&holder, "p"};
    test::HostNotifications host{holder};
};
} // namespace

// Whatever thread wrote them (a host's preparing thread, an audio thread), both mirrors reach the
// host again from the message thread, inside gestures, with the values the engine wrote.
TEST_F(HostValueEchoTest, WritesOffTheMessageThreadAreSentAgainFromIt)
{
    struct Case
    {
        float fftOrder, hopOrder;
    };
    for (const auto& c : {Case{13.0f, 10.0f}, Case{9.0f, 6.0f}, Case{17.0f, 15.0f}})
    {
        SCOPED_TRACE(c.fftOrder);
        onOtherThread(
            [&]
            {
                parameters.fftOrder.setValueWithGesture(c.fftOrder);
                parameters.hopOrder.setValueWithGesture(c.hopOrder);
            });
        EXPECT_TRUE(parameters.hostEcho.isPending());
        EXPECT_TRUE(host.onMessageThread().empty());

        ASSERT_TRUE(sent());
        const auto events = host.onMessageThread();
        ASSERT_EQ(events.size(), 6u);
        expectEcho(events, 0, 0, normalised(parameters.fftOrder, c.fftOrder));
        expectEcho(events, 3, 1, normalised(parameters.hopOrder, c.hopOrder));
        host.clear();

        // Sent once: nothing more while nothing is written.
        ASSERT_TRUE(letTheTimerTick(3));
        EXPECT_TRUE(host.onMessageThread().empty());
    }
}

// A write on the message thread reached the host already: it is not sent twice.
TEST_F(HostValueEchoTest, WritesOnTheMessageThreadAreNotRepeated)
{
    ASSERT_TRUE(letTheTimerTick(1));
    parameters.fftOrder.setValueWithGesture(14.0f);
    EXPECT_FALSE(parameters.hostEcho.isPending());
    ASSERT_TRUE(letTheTimerTick(3));
    const auto events = host.onMessageThread();
    ASSERT_EQ(events.size(), 3u);
    expectEcho(events, 0, 0, normalised(parameters.fftOrder, 14.0f));
}

// The host writes a mirror between the engine's write on another thread and the echo: the echo
// carries what the engine wrote and leaves the parameter alone (undoing the host's write is the
// audio thread's business, and a value read back from the parameter could be that write).
TEST_F(HostValueEchoTest, EchoCarriesTheEngineValueAndNeverWritesTheParameter)
{
    onOtherThread([&] { parameters.fftOrder.setValueWithGesture(13.0f); });
    parameters.fftOrder.parameter->setValueNotifyingHost(normalised(parameters.fftOrder, 10.0f));
    host.clear();
    ASSERT_TRUE(sent());
    const auto events = host.onMessageThread();
    ASSERT_EQ(events.size(), 3u); // the hop order was never written by the engine
    expectEcho(events, 0, 0, normalised(parameters.fftOrder, 13.0f));
    EXPECT_FLOAT_EQ(parameters.fftOrder.parameter->getValue(), normalised(parameters.fftOrder, 10.0f));
}

// An engine that writes over and over on another thread while the timer sends: the last value the
// engine wrote is the one the parameter holds and the last one the host hears.
TEST_F(HostValueEchoTest, TheEngineLastWriteIsWhatStaysAndWhatTheHostHearsLast)
{
    std::atomic<bool> finished{false};
    std::thread engine(
        [&]
        {
            for (int i = 0; i < 4000; ++i)
            {
                parameters.fftOrder.setValueWithGesture(static_cast<float>(8 + i % 10));
                if (i % 64 == 0)
                    std::this_thread::yield();
            }
            parameters.fftOrder.setValueWithGesture(12.0f);
            finished = true;
        });
    ASSERT_TRUE(pumpUntil([&] { return finished.load(); }));
    engine.join();
    ASSERT_TRUE(sent());
    EXPECT_FLOAT_EQ(parameters.fftOrder.parameter->getValue(), normalised(parameters.fftOrder, 12.0f));
    EXPECT_EQ(lastSent(0), normalised(parameters.fftOrder, 12.0f));
}

// A host that saves or restores a state right after the engine undid its write must find the
// engine's values when the call returns, on whatever thread it calls: in the parameter, in the
// saved state, and told to the host from the message thread (a save only: a restore's values are
// read back by the host from the parameters).
TEST_F(HostValueEchoTest, StateCallsLeaveTheEngineValuesWithTheHostWhenTheyReturn)
{
    struct Case
    {
        const char* what;
        bool save;
        bool onMessageThread;
    };
    for (const auto& c :
         {Case{"save on the message thread", true, true}, Case{"save on another thread", true, false},
          Case{"restore on the message thread", false, true}, Case{"restore on another thread", false, false}})
    {
        SCOPED_TRACE(c.what);
        juce::MemoryBlock hostState;
        holder.getStateInformation(hostState);
        onOtherThread([&] { parameters.fftOrder.setValueWithGesture(13.0f); });                       // the engine
        parameters.fftOrder.parameter->setValueNotifyingHost(normalised(parameters.fftOrder, 10.0f)); // the host
        host.clear();

        juce::MemoryBlock saved;
        const auto call = [&]
        {
            if (c.save)
                holder.getStateInformation(saved);
            else
                holder.setStateInformation(hostState.getData(), static_cast<int>(hostState.getSize()));
        };
        if (c.onMessageThread)
            call();
        else
        {
            std::atomic<bool> returned{false};
            std::thread hostThread(
                [&]
                {
                    call();
                    returned = true;
                });
            const bool done = pumpUntil([&] { return returned.load(); });
            hostThread.join();
            ASSERT_TRUE(done);
        }

        const float engineValue = normalised(parameters.fftOrder, 13.0f);
        EXPECT_FLOAT_EQ(parameters.fftOrder.parameter->getValue(), engineValue);
        if (c.save)
        {
            EXPECT_EQ(lastSent(0), engineValue);
            const auto xml = juce::AudioProcessor::getXmlFromBinary(saved.getData(), static_cast<int>(saved.getSize()));
            ASSERT_NE(xml, nullptr);
            const auto* param = xml->getChildByName("Parameters")->getChildByAttribute("id", "pFftOrder");
            ASSERT_NE(param, nullptr);
            EXPECT_EQ(param->getDoubleAttribute("value"), 13.0);
        }
        ASSERT_TRUE(sent());
    }
}

// A write may come from the audio thread: noting it allocates nothing.
TEST_F(HostValueEchoTest, NotingAWriteAllocatesNothing)
{
    if (!test::AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is not available in this build";
    long allocations = -1;
    onOtherThread(
        [&]
        {
            const test::AllocationCounter counter;
            for (int i = 0; i < 100; ++i)
                parameters.hostEcho.written(parameters.fftOrder.parameter, 0.5f);
            allocations = counter.count();
        });
    EXPECT_EQ(allocations, 0);
    EXPECT_TRUE(parameters.hostEcho.isPending());
}
