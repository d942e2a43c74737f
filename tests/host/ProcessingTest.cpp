#include "tests/host/PluginHostTest.h"
#include "tools/host/Signals.h"

namespace
{
using ProcessingTest = PluginHostTest;

juce::AudioBuffer<float> makeSignal(const juce::String& description, int channels, int samples)
{
    juce::AudioBuffer<float> buffer;
    juce::String error;
    EXPECT_TRUE(qhost::signals::generate(description, channels, samples, 48000.0, buffer, error)) << error;
    return buffer;
}
} // namespace

// Whatever the main and sidechain feed, what comes out is finite and as long as what went in.
TEST_F(ProcessingTest, OutputIsFiniteForEveryLayoutAndSignal)
{
    struct Case
    {
        int main, sidechain;
        const char* signal;
        const char* sidechainSignal;
    };
    const Case cases[] = {
        {2, 0, "noise:-12", ""},
        {1, 0, "sine:1000:-6", ""},
        {2, 0, "impulse:0", ""},
        {2, 0, "silence", ""},
        {2, 0, "noise:0", ""},
        {2, 2, "noise:-12", "sine:200:0"},
        {1, 1, "sine:100:-3", "noise:-6"},
        {2, 1, "noise:-20", "impulse"},
    };
    const int length = 48000;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.main) + "/" + juce::String(c.sidechain) + " " + c.signal + " " + c.sidechainSignal);
        prepare(c.main, c.sidechain);
        const auto input = makeSignal(c.signal, c.main, length);
        const auto sidechain = makeSignal(c.sidechain > 0 ? c.sidechainSignal : "silence", c.sidechain, length);
        const auto output = session->process(input, c.sidechain > 0 ? &sidechain : nullptr, session->latency());
        EXPECT_EQ(output.getNumChannels(), c.main);
        EXPECT_EQ(output.getNumSamples(), length + session->latency());
        EXPECT_EQ(qhost::signals::measure(output).nonFinite, 0);
        session->release();
    }
}

TEST_F(ProcessingTest, ReportsANonNegativeLatency)
{
    prepare(2, 0);
    EXPECT_GE(session->latency(), 0);
}
