#include "framework/dsp/StftParameters.h"

#include "support/AllocationCounter.h"
#include "support/HostNotifications.h"
#include "support/StateHolderProcessor.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using Kind = test::HostNotifications::Kind;

void pumpMessages(int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}

/** Long enough for the echo's timer to have looked several times. */
void letTheMessageLoopTurn()
{
    pumpMessages(4 * vnt::HostValueEcho::intervalMs);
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

    test::StateHolderProcessor holder;
    vnt::dsp::StftParameters parameters{&holder, "p"};
    test::HostNotifications host{holder};
};
} // namespace

// Whatever thread wrote them (a host's preparing thread, an audio thread), both mirrors reach the
// host again from the message thread, inside gestures, with the values the plug-in holds.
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

        letTheMessageLoopTurn();
        const auto events = host.onMessageThread();
        ASSERT_EQ(events.size(), 6u);
        expectEcho(events, 0, 0, normalised(parameters.fftOrder, c.fftOrder));
        expectEcho(events, 3, 1, normalised(parameters.hopOrder, c.hopOrder));
        EXPECT_FALSE(parameters.hostEcho.isPending());
        host.clear();

        // Sent once: nothing more while nothing is written.
        letTheMessageLoopTurn();
        EXPECT_TRUE(host.onMessageThread().empty());
    }
}

// A write on the message thread reached the host already: it is not sent twice.
TEST_F(HostValueEchoTest, WritesOnTheMessageThreadAreNotRepeated)
{
    letTheMessageLoopTurn();
    parameters.fftOrder.setValueWithGesture(14.0f);
    EXPECT_FALSE(parameters.hostEcho.isPending());
    letTheMessageLoopTurn();
    const auto events = host.onMessageThread();
    ASSERT_EQ(events.size(), 3u);
    expectEcho(events, 0, 0, normalised(parameters.fftOrder, 14.0f));
}

// The host writes a mirror between the other thread's write and the echo: the echo carries what
// the plug-in holds when it is sent.
TEST_F(HostValueEchoTest, EchoCarriesTheValueHeldWhenItIsSent)
{
    onOtherThread([&] { parameters.fftOrder.setValueWithGesture(13.0f); });
    parameters.fftOrder.parameter->setValueNotifyingHost(normalised(parameters.fftOrder, 10.0f));
    host.clear();
    letTheMessageLoopTurn();
    const auto events = host.onMessageThread();
    ASSERT_EQ(events.size(), 6u);
    expectEcho(events, 0, 0, normalised(parameters.fftOrder, 10.0f));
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
                parameters.hostEcho.written();
            allocations = counter.count();
        });
    EXPECT_EQ(allocations, 0);
    EXPECT_TRUE(parameters.hostEcho.isPending());
}
