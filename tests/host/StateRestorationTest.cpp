#include "tests/host/PluginHostTest.h"
#include "tests/host/StateBlock.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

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

/** What a plug-in validator does to an instance, one test after the other: random values written
    from the host's message thread and, between blocks, from a processing thread; then a saved state
    given back after each parameter was set to a random value, which must bring every parameter back
    to what the host read right after saving. The two transform mirrors are the hard case: the
    engine writes them back on the audio thread, and the host's copy of them must follow. */
class StateRestorationTest : public PluginHostTest
{
protected:
    static constexpr int blockSize = 32;
    static constexpr int numBlocks = 500;
    static constexpr int otherParameters = 30;

    /** The mirrors first, then a random choice of other parameters (never the wrapper's bypass). */
    std::vector<juce::AudioProcessorParameter*> chooseParameters(juce::Random& random)
    {
        const auto& all = session->instance().getParameters();
        std::vector<juce::AudioProcessorParameter*> chosen{all[session->findParameter("pFftOrder")],
                                                           all[session->findParameter("pHopOrder")]};
        while (static_cast<int>(chosen.size()) < 2 + otherParameters)
        {
            auto* p = all[random.nextInt(all.size())];
            if (p != session->bypassParameter() && std::find(chosen.begin(), chosen.end(), p) == chosen.end())
                chosen.push_back(p);
        }
        return chosen;
    }

    /** The message thread writes every chosen parameter `numBlocks` times over while a processing
        thread writes them all before each of its `numBlocks` blocks. */
    void writeFromTwoThreadsWhileProcessing(juce::Random& random,
                                            const std::vector<juce::AudioProcessorParameter*>& parameters)
    {
        juce::String error;
        ASSERT_TRUE(session->prepare(44100.0, blockSize, 2, 0, error, 0)) << error;

        juce::AudioBuffer<float> input(2, numBlocks * blockSize);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
                input.setSample(c, i, random.nextFloat() - 0.5f);

        std::atomic<bool> finished{false};
        juce::Random audioRandom(random.nextInt64());
        std::thread audio(
            [&]
            {
                session->process(input, nullptr, 0,
                                 [&](int)
                                 {
                                     for (auto* p : parameters)
                                         p->setValue(audioRandom.nextFloat());
                                 });
                finished = true;
            });
        for (int i = 0; i < numBlocks; ++i)
            for (auto* p : parameters)
                p->setValueNotifyingHost(random.nextFloat());
        while (!finished)
            qhost::HostSession::pumpMessages(5);
        audio.join();
    }

    /** Saves, then for each parameter: reads the host's value, writes a random one and gives the
        saved state back; the value read must come back. */
    void restoreEachParameter(juce::Random& random, const std::vector<juce::AudioProcessorParameter*>& parameters)
    {
        auto& instance = session->instance();
        juce::MemoryBlock originalState;
        instance.getStateInformation(originalState);
        for (auto* p : parameters)
        {
            const float original = p->getValue();
            p->setValue(random.nextFloat());
            instance.setStateInformation(originalState.getData(), static_cast<int>(originalState.getSize()));
            EXPECT_NEAR(p->getValue(), original, 0.1f) << p->getName(64);
        }
    }

    double savedParameter(const juce::String& id) const
    {
        const auto xml = StateBlock::parse(session->getStateBlock());
        const auto* parameters = xml == nullptr ? nullptr : xml->getChildByName("Parameters");
        const auto* param = parameters == nullptr ? nullptr : parameters->getChildByAttribute("id", id);
        return param == nullptr ? -1.0 : param->getDoubleAttribute("value");
    }
};
} // namespace

TEST_F(StateRestorationTest, EveryParameterComesBackAfterRandomWritesFromTwoThreads)
{
    for (const juce::int64 seed : {0x1111, 1, 2, 3})
    {
        SCOPED_TRACE(juce::String::toHexString(seed).toStdString());
        if (seed != 0x1111)
            SetUp(); // a fresh instance for each seed
        juce::Random random(seed);
        const auto parameters = chooseParameters(random);
        for (int round = 0; round < 2; ++round)
        {
            SCOPED_TRACE(round);
            writeFromTwoThreadsWhileProcessing(random, parameters);
            restoreEachParameter(random, parameters);

            // The transform never changed: the host holds its values, and so does a saved state.
            EXPECT_NEAR(session->getParameter("pFftOrder"), fftOrderAt(11), 1.0e-6);
            EXPECT_NEAR(session->getParameter("pHopOrder"), hopOrderAt(8), 1.0e-6);
            EXPECT_EQ(savedParameter("pFftOrder"), 11.0);
            EXPECT_EQ(savedParameter("pHopOrder"), 8.0);
        }
    }
}
