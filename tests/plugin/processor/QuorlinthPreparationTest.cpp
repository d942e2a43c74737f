#include "plugin/processor/QuorlinthAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
// A host may read the latency as soon as it has prepared the processor, before any block. The
// running overlap is what the engine runs, N / hop, also for a requested overlap that is not a
// power of two.
TEST(QuorlinthPreparation, ReportsLatencyAndRunningOverlapBeforeAnyBlock)
{
    struct Case
    {
        juce::var fftorder;
        juce::var overlaporder;
        int latency;
        int overlap;
    };
    const Case cases[] = {
        {{}, {}, 2048, 8}, {13, 8, 8192, 8}, {11, 5, 2048, 8}, {11, 100, 2048, 128}, {8, 256, 256, 256},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fftorder.toString() + "/" + c.overlaporder.toString());
        QuorlinthAudioProcessor p;
        if (!c.fftorder.isVoid())
            p.properties.setProperty("fftorder", c.fftorder, nullptr);
        if (!c.overlaporder.isVoid())
            p.properties.setProperty("overlaporder", c.overlaporder, nullptr);
        p.prepareToPlay(48000.0, 512);
        p.stopTimer();
        EXPECT_EQ(p.getLatencySamples(), c.latency);
        EXPECT_EQ(p.runningOverlap.load(), c.overlap);

        // A new transform size is reported by the preparation that takes it.
        p.properties.setProperty("fftorder", 9, nullptr);
        p.prepareToPlay(48000.0, 512);
        p.stopTimer();
        EXPECT_EQ(p.getLatencySamples(), 512);
    }
}

// Hosts and validators read the latency right after loading, before any preparation: a fresh
// instance reports the default transform size, and a preparation still corrects it.
TEST(QuorlinthPreparation, ReportsTheStoredTransformSizeAsLatencyFromConstruction)
{
    QuorlinthAudioProcessor p;
    EXPECT_EQ(p.getLatencySamples(), 2048);

    p.properties.setProperty("fftorder", 9, nullptr);
    p.prepareToPlay(48000.0, 512);
    p.stopTimer();
    EXPECT_EQ(p.getLatencySamples(), 512);
}
} // namespace
