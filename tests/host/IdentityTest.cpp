/*
 * Checks, through the fixture's loaded host session, what a host learns about the plug-in from
 * outside: its description, its three buses, which channel layouts it accepts, and that every
 * accepted main and sidechain count prepares. The layout test only asks the session whether a
 * layout is supported. The last test prepares and then releases on each pass, so every pass starts
 * unprepared.
 */
#include "tests/host/PluginHostTest.h"

using IdentityTest = PluginHostTest;

TEST_F(IdentityTest, HostSeesNameVendorVersionAndEffectCategory)
{
    const auto& d = session->description();
    EXPECT_EQ(d.name, "Quorlinth");
    EXPECT_EQ(d.manufacturerName, "Vantorel");
    EXPECT_EQ(d.version, "1.0.1");
    EXPECT_TRUE(d.category.contains("Fx")) << d.category;
    EXPECT_FALSE(d.isInstrument);
    EXPECT_EQ(d.pluginFormatName, "VST3");
    EXPECT_EQ(session->instance().getName(), "Quorlinth");
}

TEST_F(IdentityTest, BusesAreInputOutputAndADisabledStereoSidechain)
{
    const auto buses = session->buses();
    // The buses come as main input, sidechain input, then output, and the loop pairs them with
    // `expected` by position, so this count must hold before the loop indexes it.
    ASSERT_EQ(buses.size(), 3u);
    struct Expected
    {
        bool isInput;
        int index;
        const char* name;
        bool enabled;
    };
    const Expected expected[] = {{true, 0, "Input", true}, {true, 1, "Sidechain", false}, {false, 0, "Output", true}};
    for (size_t i = 0; i < buses.size(); ++i)
    {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(buses[i].isInput, expected[i].isInput);
        EXPECT_EQ(buses[i].index, expected[i].index);
        EXPECT_EQ(buses[i].name, expected[i].name);
        // Every bus reports stereo as its layout, including the disabled sidechain.
        EXPECT_EQ(buses[i].layout, juce::AudioChannelSet::stereo());
        EXPECT_EQ(buses[i].enabled, expected[i].enabled);
    }
}

TEST_F(IdentityTest, MainInputMustEqualAMonoOrStereoOutputWhileAnySidechainIsAccepted)
{
    const auto off = juce::AudioChannelSet::disabled();
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    struct Case
    {
        juce::AudioChannelSet input, output;
        bool accepted;
    };
    // Switching a bus off is the host's right in VST3: the wrapper accepts any set of active buses,
    // so only the channel arrangements show the rule from outside.
    const Case mains[] = {
        {stereo, stereo, true},
        {mono, mono, true},
        {stereo, mono, false},
        {mono, stereo, false},
        {juce::AudioChannelSet::quadraphonic(), juce::AudioChannelSet::quadraphonic(), false},
        {juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::stereo(), false},
    };
    // Six main pairs times three sidechains gives 18 cases. For every sidechain the expected
    // answer comes from the main pair alone: accepted only when input equals output and is mono or
    // stereo.
    for (const auto& main : mains)
        for (const auto& sidechain : {off, mono, stereo})
        {
            SCOPED_TRACE(main.input.getDescription() + " -> " + main.output.getDescription() + ", sidechain " +
                         (sidechain.isDisabled() ? juce::String("off") : sidechain.getDescription()));
            EXPECT_EQ(session->supportsLayout(main.input, main.output, sidechain), main.accepted);
        }
}

TEST_F(IdentityTest, PreparesWithEveryAcceptedLayout)
{
    for (const int main : {1, 2})
        for (const int sidechain : {0, 1, 2})
        {
            SCOPED_TRACE(juce::String(main) + " main, " + juce::String(sidechain) + " sidechain channels");
            // The sidechain adds to the total input count, for example 2 main and 1 sidechain
            // channels give 3 inputs.
            prepare(main, sidechain);
            EXPECT_EQ(session->instance().getMainBusNumInputChannels(), main);
            EXPECT_EQ(session->instance().getMainBusNumOutputChannels(), main);
            EXPECT_EQ(session->instance().getTotalNumInputChannels(), main + sidechain);
            // Released before the next pass, so the next prepare sets a new layout on an
            // unprepared instance.
            session->release();
        }
}
