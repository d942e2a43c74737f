/*
 * Loads a fresh plug-in instance from the built bundle before each test and drops it afterwards;
 * prepare fails the test with the host's error text.
 */
#include "tests/host/PluginHostTest.h"

juce::File PluginHostTest::bundle()
{
    return juce::File(QUORLINTH_VST3_BUNDLE);
}

void PluginHostTest::SetUp()
{
    juce::String error;
    session = qhost::HostSession::load(bundle(), error);
    // A fatal failure in SetUp skips the test body, so tests can use session without checking it.
    ASSERT_NE(session, nullptr) << error;
}

void PluginHostTest::TearDown()
{
    session.reset();
}

void PluginHostTest::prepare(int mainChannels, int sidechainChannels, double sampleRate, int blockSize)
{
    juce::String error;
    ASSERT_TRUE(session->prepare(sampleRate, blockSize, mainChannels, sidechainChannels, error)) << error;
}
