#include "tests/host/PluginHostTest.h"
#include "tests/host/StateBlock.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

namespace
{
constexpr float fftOrderAt(int order)
{
    return static_cast<float>(order - 8) / 9.0f;
}
constexpr float hopOrderAt(int order)
{
    return static_cast<float>(order) / 15.0f;
}

/** The two transform parameters mirror the running transform. A host reads them from its own copy
    of every parameter value, which only the plug-in's edits from its message thread update: the
    values the plug-in writes while it is prepared on another thread, or while its audio thread
    undoes a host's write, must still reach that copy. */
class MirrorParameterTest : public PluginHostTest
{
protected:
    /** Runs `work` on a thread of its own, as a host's preparing or audio thread, while this (the
        host's message) thread keeps its message loop turning: JUCE's hosting takes the message
        manager's lock to prepare. */
    void onOtherThread(const std::function<void()>& work)
    {
        std::atomic<bool> finished{false};
        std::thread thread(
            [&]
            {
                work();
                finished = true;
            });
        while (!finished)
            qhost::HostSession::pumpMessages(5);
        thread.join();
    }

    /** Turns the message loop until the condition holds; false when the deadline passed first. */
    template <typename Condition> static bool pumpUntil(Condition condition)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + deadlineMilliseconds;
        while (!condition() && juce::Time::getMillisecondCounter() < deadline)
            qhost::HostSession::pumpMessages(5);
        return condition();
    }

    /** Whether the host's copy of both mirrors holds these values (normalised) and the latency
        report for the transform has arrived. */
    bool hostHolds(float fft, float hop, int latency) const
    {
        return std::abs(session->getParameter("pFftOrder") - fft) < 1.0e-6f &&
               std::abs(session->getParameter("pHopOrder") - hop) < 1.0e-6f && session->latency() == latency;
    }

    void prepareAndProcess(const qhost::HostSession::BlockHook& beforeBlock = {})
    {
        juce::String error;
        ASSERT_TRUE(session->prepare(48000.0, 512, 2, 0, error, 0)) << error;
        juce::AudioBuffer<float> input(2, 48 * 512);
        input.clear();
        session->process(input, nullptr, 0, beforeBlock);
    }

    double savedParameter(const juce::String& id) const
    {
        const auto xml = StateBlock::parse(session->getStateBlock());
        const auto* parameters = xml == nullptr ? nullptr : xml->getChildByName("Parameters");
        const auto* param = parameters == nullptr ? nullptr : parameters->getChildByAttribute("id", id);
        return param == nullptr ? -1.0 : param->getDoubleAttribute("value");
    }

    void applyFftOrder(const char* order)
    {
        auto xml = StateBlock::parse(session->getStateBlock());
        ASSERT_NE(xml, nullptr);
        auto* properties = xml->getChildByName("Properties");
        ASSERT_NE(properties, nullptr);
        properties->setAttribute("fftorder", order);
        const auto block = StateBlock::frame(StateBlock::toText(*xml));
        session->setComponentState(block.getData(), block.getSize());
    }

    /** The host's copy, the plug-in's saved value and the running transform agree, once the plug-in
        has told the host. */
    void expectMirrors(int fftOrder, int hopOrder)
    {
        EXPECT_TRUE(pumpUntil([&] { return hostHolds(fftOrderAt(fftOrder), hopOrderAt(hopOrder), 1 << fftOrder); }));
        EXPECT_NEAR(session->getParameter("pFftOrder"), fftOrderAt(fftOrder), 1.0e-6);
        EXPECT_NEAR(session->getParameter("pHopOrder"), hopOrderAt(hopOrder), 1.0e-6);
        EXPECT_EQ(savedParameter("pFftOrder"), fftOrder);
        EXPECT_EQ(savedParameter("pHopOrder"), hopOrder);
        EXPECT_EQ(session->latency(), 1 << fftOrder);
    }

    static constexpr juce::uint32 deadlineMilliseconds = 10000;
};
} // namespace

// Prepared and processed on a thread that is not the message thread, for the default transform
// and for one a restored project carries.
TEST_F(MirrorParameterTest, HostSeesTheRunningTransformAfterAPreparationOnAnotherThread)
{
    struct Case
    {
        const char* fftorder; // nullptr: the fresh instance's settings
        int fftOrder, hopOrder;
    };
    const Case cases[] = {{nullptr, 11, 8}, {"13", 13, 10}, {"9", 9, 6}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fftorder == nullptr ? "fresh instance" : c.fftorder);
        if (c.fftorder != nullptr)
            applyFftOrder(c.fftorder);
        onOtherThread([&] { prepareAndProcess(); });
        expectMirrors(c.fftOrder, c.hopOrder);
        onOtherThread([&] { session->release(); });
    }
}

// A host that writes the mirrors (automation, random values from a validator, every parameter to
// its default) sees the running values again once its message loop has turned, and a state it read
// before gives back the values it read.
TEST_F(MirrorParameterTest, HostWritesComeBackAsTheRunningValues)
{
    struct Case
    {
        const char* what;
        std::function<void()> write;
    };
    const Case cases[] = {
        {"pFftOrder 13, pHopOrder 3",
         [&]
         {
             session->setParameter("pFftOrder", fftOrderAt(13));
             session->setParameter("pHopOrder", hopOrderAt(3));
         }},
        {"random values",
         [&]
         {
             juce::Random random(7);
             session->setParameter("pFftOrder", random.nextFloat());
             session->setParameter("pHopOrder", random.nextFloat());
         }},
        {"every parameter to its default",
         [&]
         {
             for (auto* param : session->instance().getParameters())
                 param->setValueNotifyingHost(param->getDefaultValue());
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        onOtherThread([&] { prepareAndProcess(); });
        expectMirrors(11, 8);
        const float fftBefore = session->getParameter("pFftOrder");
        const float hopBefore = session->getParameter("pHopOrder");
        const auto stateBefore = session->getStateBlock();

        onOtherThread(
            [&]
            {
                prepareAndProcess(
                    [&](int index)
                    {
                        if (index == 10)
                            c.write();
                    });
            });
        expectMirrors(11, 8);

        c.write();
        session->setComponentState(stateBefore.getData(), stateBefore.getSize());
        onOtherThread([&] { prepareAndProcess(); });
        expectMirrors(11, 8);
        EXPECT_NEAR(session->getParameter("pFftOrder"), fftBefore, 1.0e-6);
        EXPECT_NEAR(session->getParameter("pHopOrder"), hopBefore, 1.0e-6);
        onOtherThread([&] { session->release(); });
    }
}
