#include "tests/host/PluginHostTest.h"
#include "tests/host/StateBlock.h"
#include "tools/host/Signals.h"

// Stored values as the built plug-in reads them from a host's state: each has one reading, and
// what it accepts it writes back in a form a new instance loads.
namespace
{
constexpr int blockSize = 8192;
constexpr double sampleRate = 48000.0;

juce::AudioBuffer<float> noise(int samples, float amplitude)
{
    juce::AudioBuffer<float> buffer(2, samples);
    juce::Random random(1);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample(c, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    return buffer;
}

class StoredReadingTest : public PluginHostTest
{
protected:
    void reload()
    {
        juce::String error;
        session = qhost::HostSession::load(bundle(), error);
        ASSERT_NE(session, nullptr) << error;
    }

    /** The instance's state with one property of "Properties" set, given back as a host would. */
    void applyWithProperty(const juce::String& name, const juce::String& value)
    {
        auto xml = StateBlock::parse(session->getStateBlock());
        ASSERT_NE(xml, nullptr);
        auto* properties = xml->getChildByName("Properties");
        ASSERT_NE(properties, nullptr);
        properties->setAttribute(name, value);
        const auto block = StateBlock::frame(StateBlock::toText(*xml));
        session->setComponentState(block.getData(), block.getSize());
    }

    float peakOfLoudNoise()
    {
        EXPECT_TRUE(session->setParameter("p0Outputl", 1.0f));
        EXPECT_TRUE(session->setParameter("p0Outputr", 1.0f));
        juce::String error;
        EXPECT_TRUE(session->prepare(sampleRate, blockSize, 2, 0, error, 0)) << error;
        // Past the curve evaluations that follow a preparation.
        juce::AudioBuffer<float> silence(2, 256);
        silence.clear();
        for (int i = 0; i < 18; ++i)
            session->process(silence, nullptr);
        const auto levels = qhost::signals::measure(session->process(noise(24000, 0.5f), nullptr));
        EXPECT_EQ(levels.nonFinite, 0);
        return levels.peak;
    }
};
} // namespace

// Noise at -6 dBFS through the first stage at its top output gain: only a stored "0" switches the
// limiter off; text the plug-in never writes leaves it on, as the settings menu shows it.
TEST_F(StoredReadingTest, TheLimiterRunsUnlessStoredOff)
{
    struct Case
    {
        const char* stored;
        bool limited;
    };
    const Case cases[] = {{"1", true},   {"0", false},   {"abc", true}, {"0.5", true},
                          {"INF", true}, {"0x10", true}, {"+0.5", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stored);
        reload();
        applyWithProperty("limiter", c.stored);
        const auto peak = peakOfLoudNoise();
        if (c.limited)
            EXPECT_LE(peak, 1.0f);
        else
            EXPECT_GT(peak, 1.5f);
    }
}

// A stage colour of megabytes of text: refused, or written back in a form a new instance loads.
TEST_F(StoredReadingTest, AHugeColourIsRefusedOrReloads)
{
    const auto huge = juce::String::repeatedString("a", 2'800'000);
    applyWithProperty("colour_0", huge);
    const auto saved = session->getStateBlock();
    const auto xml = StateBlock::parse(saved);
    ASSERT_NE(xml, nullptr);
    const auto kept = xml->getChildByName("Properties")->getStringAttribute("colour_0") == huge;
    if (!kept)
        return;

    reload();
    session->setComponentState(saved.getData(), saved.getSize());
    const auto again = StateBlock::parse(session->getStateBlock());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getChildByName("Properties")->getStringAttribute("colour_0"), huge);
}
