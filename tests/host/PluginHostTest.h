#pragma once

#include "tools/host/HostSession.h"

#include <gtest/gtest.h>

/** A fresh instance of the built plug-in, loaded from its bundle for every test. */
class PluginHostTest : public ::testing::Test
{
public:
    static juce::File bundle();

protected:
    void SetUp() override;
    void TearDown() override;

    /** Prepares at 48 kHz with blocks of 512; fails the test when the plug-in refuses. */
    void prepare(int mainChannels, int sidechainChannels, double sampleRate = 48000.0, int blockSize = 512);

    std::unique_ptr<qhost::HostSession> session;
};
