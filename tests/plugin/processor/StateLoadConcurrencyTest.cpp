#include "plugin/processor/QuorlinthAudioProcessor.h"
#include "support/AutomatedAudio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace
{
juce::MemoryBlock stateWith(QuorlinthAudioProcessor& p, float amount)
{
    auto* param = p.parameterState.getParameter("p0Amountl");
    param->setValueNotifyingHost(param->convertTo0to1(amount));
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}

// A host saves and restores states on a thread of its own (the VST3 wrapper on Linux does while no
// editor is open), its audio thread processes with one parameter automated, and the message loop
// runs the parameter state's timer, which writes parameter values into the same tree. Run under
// ThreadSanitizer in CI.
TEST(StateLoadConcurrency, HostThreadStateCallsAgainstAutomationAndTheMessageLoop)
{
    QuorlinthAudioProcessor p;
    p.prepareToPlay(48000.0, 512);
    const auto low = stateWith(p, 0.25f);
    const auto high = stateWith(p, 0.75f);
    auto* automated = p.parameterState.getParameter("p1Inputl");

    std::atomic<bool> hostDone{false};
    std::atomic<int> loads{0};
    std::atomic<bool> stop{false};
    test::AutomatedAudio audio(p, *automated, 5, std::chrono::milliseconds(1));
    std::thread host(
        [&]
        {
            for (int i = 0; !stop; ++i)
            {
                const auto& block = i % 2 == 0 ? low : high;
                p.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
                juce::MemoryBlock saved;
                p.getStateInformation(saved);
                ++loads;
            }
            hostDone = true;
        });

    // The message thread runs until the host thread is done: its state calls wait for it.
    const auto end = juce::Time::getMillisecondCounter() + 2000;
    while (juce::Time::getMillisecondCounter() < end || loads < 4)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    stop = true;
    while (!hostDone)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    host.join();
    audio.stop();

    EXPECT_GT(audio.blocks.load(), 100);
    EXPECT_TRUE(audio.finite);
    EXPECT_FLOAT_EQ(p.parameterState.getRawParameterValue("p0Amountl")->load(), loads % 2 == 1 ? 0.25f : 0.75f);
}
} // namespace
