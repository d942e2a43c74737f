#include "framework/TestProcessor.h"

#include <gtest/gtest.h>

namespace
{
struct SplitCase
{
    double ppq;
    double bpm;
    int blockSize;
    std::vector<int> expected;
};

class SixteenthSplit : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P(SixteenthSplit, SplitsOneSampleBeforeTheNextSixteenth)
{
    const auto& c = GetParam();
    test::RecordingProcessor p;
    test::FixedPlayHead head;
    head.ppq = c.ppq;
    head.bpm = c.bpm;
    p.setPlayHead(&head);
    p.prepareToPlay(48000.0, c.blockSize);

    juce::AudioBuffer<float> buffer(2, c.blockSize);
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);
    EXPECT_EQ(p.partSizes, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, SixteenthSplit,
    ::testing::Values(SplitCase{0.99, 120.0, 512, {238, 274}},  // 239.9998 samples away
                      SplitCase{1.0, 120.0, 512, {512}},        // on a sixteenth: the next is 5,999 away
                      SplitCase{-0.01, 120.0, 512, {238, 274}}, // pre-roll: ceilf rounds toward +infinity
                      SplitCase{0.99, 0.0, 512, {512}},         // tempo 0: never split
                      SplitCase{0.2499, 120.0, 512, {1, 511}},  // 2.4 samples away: split after one
                      SplitCase{0.24999, 120.0, 512, {512}},    // 0.24 samples away: no part before it
                      SplitCase{0.0, 120.0, 32, {32}}));

TEST(HostProcessor, LongHostBlocksAreProcessedInPartsOfThePreparedSize)
{
    test::RecordingProcessor p;
    test::FixedPlayHead head;
    head.ppq = 1.0;
    p.setPlayHead(&head);
    p.prepareToPlay(48000.0, 512);

    juce::AudioBuffer<float> buffer(2, 1500);
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);
    for (int n : p.partSizes)
        EXPECT_LE(n, 512);
    int total = 0;
    for (int n : p.partSizes)
        total += n;
    EXPECT_EQ(total, 1500);
}

TEST(HostProcessor, FadeOutRunsBlockByBlockThenTheStateIsAppliedAndFadesIn)
{
    test::RecordingProcessor p;
    p.prepareToPlay(48000.0, 512);
    EXPECT_FLOAT_EQ(p.fadeStep, 1.0f / 2400.0f);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer(2, 512);
    const float expectedStarts[] = {1.0f, 0.786667f, 0.573333f, 0.36f, 0.146667f};

    p.fadeState = vnt::AudioProcessor::fadeOut;
    for (float start : expectedStarts)
    {
        ASSERT_EQ(p.fadeState.load(), vnt::AudioProcessor::fadeOut);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(c), 1.0f, 512);
        p.processBlock(buffer, midi);
        EXPECT_NEAR(buffer.getSample(0, 0), start, 1e-5);
        EXPECT_NEAR(buffer.getSample(1, 0), start, 1e-5);
    }
    EXPECT_EQ(p.fadeGain, 0.0f);
    EXPECT_EQ(p.fadeState.load(), vnt::AudioProcessor::fadeSilent);

    // Silent: cleared, the engine does not run.
    const int before = p.processCount;
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(c), 1.0f, 512);
    p.processBlock(buffer, midi);
    EXPECT_EQ(p.processCount, before);
    EXPECT_EQ(buffer.getMagnitude(0, 512), 0.0f);

    // The posted application prepares the engine and starts the fade-in.
    const int prepares = p.prepareCount;
    test::pumpMessages();
    EXPECT_EQ(p.prepareCount, prepares + 1);
    EXPECT_EQ(p.fadeState.load(), vnt::AudioProcessor::fadeIn);

    int blocks = 0;
    while (p.fadeState.load() == vnt::AudioProcessor::fadeIn && blocks < 10)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(c), 1.0f, 512);
        p.processBlock(buffer, midi);
        ++blocks;
    }
    EXPECT_EQ(blocks, 5);
    EXPECT_EQ(p.fadeState.load(), vnt::AudioProcessor::fadeNormal);
    EXPECT_EQ(p.fadeGain, 1.0f);
}

TEST(HostProcessor, PendingStateStartsAFadeAndIsAppliedWhileSilent)
{
    test::RecordingProcessor p;
    p.prepareToPlay(48000.0, 4800);
    {
        auto state = p.getState();
        state.getChildWithName("Properties").setProperty("marker", 7, nullptr);
        const juce::SpinLock::ScopedLockType sl(p.pendingStateLock);
        p.pendingState = state;
    }
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer(2, 4800);
    p.processBlock(buffer, midi); // 4,800 samples: more than the 2,400 of a fade
    EXPECT_EQ(p.fadeState.load(), vnt::AudioProcessor::fadeSilent);
    test::pumpMessages();
    EXPECT_EQ(static_cast<int>(p.properties["marker"]), 7);
    EXPECT_FALSE(p.pendingState.isValid());
    EXPECT_EQ(p.fadeState.load(), vnt::AudioProcessor::fadeIn);
}

TEST(HostProcessor, PostedStateApplicationNeverRunsOnADestroyedProcessor)
{
    {
        test::RecordingProcessor p;
        p.prepareToPlay(48000.0, 4800);
        p.fadeState = vnt::AudioProcessor::fadeOut;
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer(2, 4800);
        p.processBlock(buffer, midi);
        ASSERT_EQ(p.fadeState.load(), vnt::AudioProcessor::fadeSilent);
    }
    test::pumpMessages(); // would touch freed memory if the call were still queued
    SUCCEED();
}

/** Sleeps in short steps until the condition holds or the time is up; true when it holds. */
template <typename Condition> bool waitFor(Condition condition, int milliseconds)
{
    for (int waited = 0; !condition() && waited < milliseconds; waited += 5)
        juce::Thread::sleep(5);
    return condition();
}

// The keep-alive waits for the larger of two block durations (plus 1 ms) and 200 ms: a host that
// renders ahead pauses between its bursts of blocks for less than that.
TEST(HostProcessor, KeepAliveThresholdIsTwoBlocksAndAtLeastTwoHundredMilliseconds)
{
    struct Case
    {
        int blockSize;
        int duration;
        juce::int64 threshold;
    };
    for (const auto& c : {Case{32, 0, 200}, Case{480, 10, 200}, Case{4800, 100, 201}, Case{8192, 170, 341}})
    {
        SCOPED_TRACE(c.blockSize);
        test::RecordingProcessor p(test::smallLayout(), true);
        p.prepareToPlay(48000.0, c.blockSize);
        EXPECT_EQ(p.blockDurationMs.load(), c.duration);
        EXPECT_EQ(p.keepAliveThresholdMs.load(), c.threshold);
    }
}

// A fade requested while the host is silent completes on the keep-alive once the host has been
// silent for the threshold, whether the request came before the keep-alive started or after; up to
// 150 ms of silence see no keep-alive block.
TEST(HostProcessor, KeepAliveCompletesAFadeRequestedWhileTheHostIsSilent)
{
    for (const juce::uint32 requestAfterMs : {50u, 300u})
    {
        SCOPED_TRACE(static_cast<int>(requestAfterMs));
        test::RecordingProcessor p(test::smallLayout(), true);
        p.prepareToPlay(48000.0, 480); // 10 ms blocks, threshold 200 ms

        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer(2, 480);
        p.processBlock(buffer, midi);
        const auto lastBlock = juce::Time::getMillisecondCounter();
        const auto silentFor = [&](juce::uint32 ms)
        { return waitFor([&] { return juce::Time::getMillisecondCounter() - lastBlock >= ms; }, 1000); };
        const int afterHost = p.processCount;

        if (requestAfterMs < 150)
        {
            silentFor(requestAfterMs);
            p.fadeState = vnt::AudioProcessor::fadeOut;
        }
        silentFor(150);
        EXPECT_EQ(p.processCount, afterHost);
        if (requestAfterMs >= 150)
        {
            silentFor(requestAfterMs);
            EXPECT_GT(p.processCount, afterHost);
            p.fadeState = vnt::AudioProcessor::fadeOut;
        }

        EXPECT_TRUE(waitFor([&] { return p.fadeState.load() == vnt::AudioProcessor::fadeSilent; }, 1000));
        test::pumpMessages();
        EXPECT_TRUE(waitFor([&] { return p.fadeState.load() == vnt::AudioProcessor::fadeNormal; }, 1000));
    }
}

// An offline render may pause for any time between blocks: the keep-alive never processes then,
// and a requested fade waits for the host's next block.
TEST(HostProcessor, KeepAliveNeverRunsWhileTheHostRendersOffline)
{
    test::RecordingProcessor p(test::smallLayout(), true);
    p.setNonRealtime(true);
    p.prepareToPlay(48000.0, 480);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer(2, 480);
    p.processBlock(buffer, midi);
    const int afterHost = p.processCount;
    p.fadeState = vnt::AudioProcessor::fadeOut;
    juce::Thread::sleep(300);
    EXPECT_EQ(p.processCount, afterHost);
    EXPECT_EQ(p.fadeState.load(), vnt::AudioProcessor::fadeOut);

    for (int i = 0; i < 8; ++i) // 50 ms of fade and a little more
        p.processBlock(buffer, midi);
    EXPECT_EQ(p.fadeState.load(), vnt::AudioProcessor::fadeSilent);
}

TEST(HostProcessor, KeepAliveWaitsForTheHostWhenAFadeWasAlreadyRunning)
{
    test::RecordingProcessor p(test::smallLayout(), true);
    p.prepareToPlay(48000.0, 480);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer(2, 480);
    p.fadeState = vnt::AudioProcessor::fadeOut;
    p.processBlock(buffer, midi); // the fade is running and the host then stops
    const int afterHost = p.processCount;
    juce::Thread::sleep(300);
    EXPECT_EQ(p.processCount, afterHost);
    EXPECT_EQ(p.fadeState.load(), vnt::AudioProcessor::fadeOut);
}

TEST(HostProcessor, ShortBlocksStopTheKeepAliveTimer)
{
    test::RecordingProcessor p(test::smallLayout(), true);
    p.prepareToPlay(48000.0, 32);
    EXPECT_EQ(p.blockDurationMs.load(), 0);
    EXPECT_FALSE(p.isTimerRunning());
}

// The host's bypass runs the same processing with the flag set, and the keep-alive keeps the
// host's last choice.
TEST(HostProcessor, HostBypassReachesProcessingAndStaysForTheKeepAlive)
{
    test::RecordingProcessor p(test::smallLayout(), true);
    p.prepareToPlay(48000.0, 480);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer(2, 480);
    for (const bool bypassed : {true, false, true})
    {
        const int before = p.processCount;
        if (bypassed)
            p.processBlockBypassed(buffer, midi);
        else
            p.processBlock(buffer, midi);
        EXPECT_EQ(p.processCount, before + 1);
        EXPECT_EQ(p.lastBypassed.load(), bypassed);
    }
    const int afterHost = p.processCount;
    ASSERT_TRUE(waitFor([&] { return p.processCount > afterHost; }, 1000));
    EXPECT_TRUE(p.lastBypassed.load());
}

TEST(HostProcessor, SidechainBlockNeedsTwiceTheMainChannels)
{
    test::RecordingProcessor p;
    p.prepareToPlay(48000.0, 64);
    ASSERT_EQ(p.spec.numChannels, 2);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> four(4, 64), three(3, 64);
    p.processBlock(four, midi);
    EXPECT_TRUE(p.lastHadSidechain);
    p.processBlock(three, midi);
    EXPECT_FALSE(p.lastHadSidechain);
    EXPECT_EQ(p.lastChannels, 2);
}

TEST(HostProcessor, FixedAnswersAndBuses)
{
    test::RecordingProcessor p;
    EXPECT_EQ(p.getName(), "Quorlinth");
    EXPECT_TRUE(p.hasEditor());
    EXPECT_EQ(p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE(p.acceptsMidi());
    EXPECT_EQ(p.getNumPrograms(), 1);
    EXPECT_EQ(p.getProgramName(0), "Default");
    ASSERT_EQ(p.getBusCount(true), 2);
    EXPECT_EQ(p.getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(p.getBus(true, 1)->getName(), "Sidechain");
    EXPECT_FALSE(p.getBus(true, 1)->isEnabled());
    EXPECT_EQ(p.getBus(false, 0)->getName(), "Output");

    using Set = juce::AudioChannelSet;
    const auto layout = [](Set in, Set out, Set side)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add(in);
        l.inputBuses.add(side);
        l.outputBuses.add(out);
        return l;
    };
    EXPECT_TRUE(p.checkBusesLayoutSupported(layout(Set::stereo(), Set::stereo(), Set::disabled())));
    EXPECT_TRUE(p.checkBusesLayoutSupported(layout(Set::mono(), Set::mono(), Set::stereo())));
    EXPECT_FALSE(p.checkBusesLayoutSupported(layout(Set::stereo(), Set::mono(), Set::disabled())));
    EXPECT_FALSE(p.checkBusesLayoutSupported(layout(Set::disabled(), Set::stereo(), Set::disabled())));
    EXPECT_FALSE(p.checkBusesLayoutSupported(layout(Set::create5point1(), Set::create5point1(), Set::disabled())));
}
} // namespace
