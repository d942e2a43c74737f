#include "tests/host/PluginHostTest.h"
#include "tests/host/StateBlock.h"
#include "tools/host/Signals.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
// Long blocks keep the plug-in's keep-alive out of the way: it pushes a silent block through the
// engine whenever more than two block durations (341 ms here) passed since the end of the host's
// last block, and as that block's output is discarded, the audio around it comes out shifted.
// With short blocks a loaded machine reaches that pause now and then.
constexpr int blockSize = 8192;
constexpr double sampleRate = 48000.0;

// After a preparation every stage evaluates its curves again in each of the next 17 processed
// parts; at the largest transform sizes such a part takes longer than the keep-alive waits.
constexpr int partsWithCurveEvaluation = 17;

juce::AudioBuffer<float> makeSignal(const juce::String& description, int channels, int samples)
{
    juce::AudioBuffer<float> buffer;
    juce::String error;
    EXPECT_TRUE(qhost::signals::generate(description, channels, samples, sampleRate, buffer, error)) << error;
    return buffer;
}

/** Uniform noise in [-amplitude, amplitude], independent per channel, the same for every run. */
juce::AudioBuffer<float> noise(int samples, float amplitude, juce::int64 seed = 1)
{
    juce::AudioBuffer<float> buffer(2, samples);
    juce::Random random(seed);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample(c, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    return buffer;
}

/** Largest difference between the output and gain × the input delayed by `delay` samples (silence
    before the input), over the whole output. */
float delayError(const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, int delay, float gain = 1.0f)
{
    float worst = 0.0f;
    for (int c = 0; c < in.getNumChannels(); ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            const float expected = i >= delay ? gain * in.getSample(c, i - delay) : 0.0f;
            const float error = std::abs(out.getSample(c, i) - expected);
            worst = std::isnan(error) ? std::numeric_limits<float>::infinity() : std::max(worst, error);
        }
    return worst;
}

juce::XmlElement& child(juce::XmlElement& parent, const char* name)
{
    if (auto* existing = parent.getChildByName(name))
        return *existing;
    return *parent.createNewChildElement(name);
}

juce::XmlElement& properties(juce::XmlElement& state)
{
    return child(state, "Properties");
}

/** The chain's record: stage positions and "enabled", the number of active stages. */
juce::XmlElement& chainRecord(juce::XmlElement& state)
{
    return child(child(state, "Serialized"), "p");
}

void setSavedParameter(juce::XmlElement& state, const juce::String& id, const juce::String& value)
{
    auto* param = child(state, "Parameters").getChildByAttribute("id", id);
    ASSERT_NE(param, nullptr) << id;
    param->setAttribute("value", value);
}

using StateEdit = std::function<void(juce::XmlElement&)>;

class ProcessingTest : public PluginHostTest
{
protected:
    /** Prepares without waiting: the tests wait for the latency report only where they read it. */
    void prepareStereo(int block = blockSize)
    {
        juce::String error;
        ASSERT_TRUE(session->prepare(sampleRate, block, 2, 0, error, 0)) << error;
    }

    /** A fresh instance whose chain has no active stage: with it the output is the input delayed by
        exactly N. */
    void reloadWithoutStages()
    {
        reload();
        applyEditedState([](juce::XmlElement& s) { chainRecord(s).setAttribute("enabled", "0"); });
    }

    /** Edits the plug-in's saved state and gives it back, as a host restoring a project does. */
    void applyEditedState(const StateEdit& edit)
    {
        auto xml = StateBlock::parse(session->getStateBlock());
        ASSERT_NE(xml, nullptr);
        edit(*xml);
        const auto block = StateBlock::frame(StateBlock::toText(*xml));
        session->setComponentState(block.getData(), block.getSize());
    }

    /** Renders the input after enough short silent blocks for the curve evaluations that follow a
        preparation, so that a keep-alive block can only fall into silence. */
    juce::AudioBuffer<float> render(const juce::AudioBuffer<float>& input)
    {
        processSilence(partsWithCurveEvaluation + 1);
        return session->process(input, nullptr);
    }

    void processSilence(int blocks)
    {
        juce::AudioBuffer<float> silence(2, 256);
        silence.clear();
        for (int i = 0; i < blocks; ++i)
            session->process(silence, nullptr);
    }

    /** The latency as the host sees it: a processed block reports it after a preparation, and the
        host learns of it asynchronously. Waits up to a second for the expected value. */
    int hostLatency(int expected)
    {
        processSilence(1);
        for (int waited = 0; session->latency() != expected && waited < 1000; waited += 10)
            qhost::HostSession::pumpMessages(10);
        return session->latency();
    }

    /** A parameter's value as the plug-in saves it. (JUCE 7.0.5's host passes the changes a plug-in
        reports from its audio thread only to the plug-in's controller, never to its own parameters.) */
    double savedParameter(const juce::String& id) const
    {
        const auto xml = StateBlock::parse(session->getStateBlock());
        const auto* parameters = xml == nullptr ? nullptr : xml->getChildByName("Parameters");
        const auto* param = parameters == nullptr ? nullptr : parameters->getChildByAttribute("id", id);
        return param == nullptr ? -1.0 : param->getDoubleAttribute("value");
    }

    /** A fresh instance for each case of a table. */
    void reload()
    {
        juce::String error;
        session = qhost::HostSession::load(bundle(), error);
        ASSERT_NE(session, nullptr) << error;
    }
};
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

// The transform size is the latency; the two mirror parameters show the running orders to the host.
TEST_F(ProcessingTest, LatencyIsTheTransformSizeOfTheLastPreparation)
{
    prepareStereo();
    EXPECT_EQ(hostLatency(2048), 2048);
    EXPECT_EQ(savedParameter("pFftOrder"), 11.0);
    EXPECT_EQ(savedParameter("pHopOrder"), 8.0);

    applyEditedState([](juce::XmlElement& s) { properties(s).setAttribute("fftorder", "13"); });
    prepareStereo();
    EXPECT_EQ(hostLatency(8192), 8192);
    EXPECT_EQ(savedParameter("pFftOrder"), 13.0);
    EXPECT_EQ(savedParameter("pHopOrder"), 10.0);
}

// A fresh instance, and any transform size with no active stage, give the input back delayed by
// exactly the reported latency. Each case switches from the default size to its own on a running
// instance, as a restored project does.
TEST_F(ProcessingTest, IsAnExactDelayOfTheTransformSize)
{
    struct Case
    {
        const char* fftorder; // nullptr: leave the state alone
        int size;
    };
    const Case cases[] = {{nullptr, 2048}, {"8", 256}, {"11", 2048}, {"13", 8192}, {"17", 131072}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fftorder == nullptr ? "fresh instance" : c.fftorder);
        reload();
        prepareStereo();
        session->process(noise(blockSize, 0.1f), nullptr);
        if (c.fftorder != nullptr)
            applyEditedState(
                [&](juce::XmlElement& s)
                {
                    properties(s).setAttribute("fftorder", c.fftorder);
                    chainRecord(s).setAttribute("enabled", "0");
                    // Silences the first stage, so that only a chain that is really off passes.
                    setSavedParameter(s, "p0Inputl", "0");
                    setSavedParameter(s, "p0Inputr", "0");
                });
        prepareStereo();
        const auto in = noise(2 * c.size + 24000, 0.1f, c.size);
        const auto out = render(in);
        EXPECT_LT(delayError(in, out, c.size), 1.0e-5f);
        EXPECT_EQ(hostLatency(c.size), c.size);
    }
}

// Stage settings made by host automation give their gain over the delayed input.
TEST_F(ProcessingTest, StageGainsApplyToTheDelayedInput)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, float>> parameters;
        const char* limiter; // nullptr: absent, which means on
        float gain;
    };
    const Case cases[] = {
        {"input 0.25", {{"p0Inputl", 0.25f}, {"p0Inputr", 0.25f}}, nullptr, 0.25f},
        {"output 0.75 without limiter", {{"p0Outputl", 0.75f}, {"p0Outputr", 0.75f}}, "0", 3.375f},
        {"bypass with input 0", {{"p0Inputl", 0.0f}, {"p0Inputr", 0.0f}, {"p0Bypass", 1.0f}}, nullptr, 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        reload();
        if (c.limiter != nullptr)
            applyEditedState([&](juce::XmlElement& s) { properties(s).setAttribute("limiter", c.limiter); });
        for (const auto& [id, value] : c.parameters)
            ASSERT_TRUE(session->setParameter(id, value)) << id;
        prepareStereo();
        const auto in = noise(24000, 0.01f);
        EXPECT_LT(delayError(in, render(in), 2048, c.gain), 1.0e-5f);
    }
}

// +18 dB on loud noise: the limiter holds every sample at full scale; switched off, it lets it through.
TEST_F(ProcessingTest, LimiterHoldsFullScaleUnlessSwitchedOff)
{
    for (const bool on : {true, false})
    {
        SCOPED_TRACE(on ? "limiter on" : "limiter off");
        reload();
        if (!on)
            applyEditedState([](juce::XmlElement& s) { properties(s).setAttribute("limiter", "0"); });
        ASSERT_TRUE(session->setParameter("p0Outputl", 1.0f));
        ASSERT_TRUE(session->setParameter("p0Outputr", 1.0f));
        prepareStereo();
        const auto levels = qhost::signals::measure(render(noise(24000, 0.5f)));
        EXPECT_EQ(levels.nonFinite, 0);
        if (on)
            EXPECT_LE(levels.peak, 1.0f);
        else
            EXPECT_GT(levels.peak, 1.5f);
    }
}

// Saved states from a damaged project or a hostile file: the plug-in keeps making finite, limited
// audio at a transform size it supports, and saves a complete, finite parameter set afterwards.
TEST_F(ProcessingTest, HostileStatesGiveFiniteAudio)
{
    struct Case
    {
        const char* what;
        StateEdit edit;
    };
    const auto setProperty = [](const char* name, const char* value)
    { return [=](juce::XmlElement& s) { properties(s).setAttribute(name, value); }; };
    const auto setChain = [](const char* name, const char* value)
    { return [=](juce::XmlElement& s) { chainRecord(s).setAttribute(name, value); }; };
    const Case cases[] = {
        {"fftorder -3", setProperty("fftorder", "-3")},
        {"fftorder abc", setProperty("fftorder", "abc")},
        {"fftorder 40", setProperty("fftorder", "40")},
        {"overlaporder 0", setProperty("overlaporder", "0")},
        {"overlaporder 1000000", setProperty("overlaporder", "1000000")},
        {"overlaporder -8", setProperty("overlaporder", "-8")},
        {"enabled 99", setChain("enabled", "99")},
        {"enabled -4", setChain("enabled", "-4")},
        {"stage position nan", setChain("p2", "nan")},
        {"every parameter nan",
         [](juce::XmlElement& s)
         {
             for (auto* param : child(s, "Parameters").getChildIterator())
                 param->setAttribute("value", "nan");
         }},
        {"no parameter values", [](juce::XmlElement& s) { child(s, "Parameters").deleteAllChildElements(); }},
        {"no children", [](juce::XmlElement& s) { s.deleteAllChildElements(); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        reload();
        prepareStereo();
        session->process(noise(blockSize, 0.5f), nullptr);
        applyEditedState(
            [&](juce::XmlElement& s)
            {
                // Every stage running, so that hostile values meet running stages.
                chainRecord(s).setAttribute("enabled", "5");
                c.edit(s);
            });
        prepareStereo();
        const auto levels = qhost::signals::measure(render(noise(24000, 0.5f)));
        EXPECT_EQ(levels.nonFinite, 0);
        EXPECT_LE(levels.peak, 1.0f);

        // The running transform order shows in its mirror parameter and, as its size, in the latency.
        const auto order = static_cast<int>(savedParameter("pFftOrder"));
        EXPECT_GE(order, 8);
        EXPECT_LE(order, 17);
        const int latency = hostLatency(1 << order);
        EXPECT_EQ(latency, 1 << order);

        const auto saved = StateBlock::parse(session->getStateBlock());
        ASSERT_NE(saved, nullptr);
        const auto* parameters = saved->getChildByName("Parameters");
        ASSERT_NE(parameters, nullptr);
        EXPECT_EQ(parameters->getNumChildElements(), 2892);
        for (const auto* param : parameters->getChildIterator())
            EXPECT_TRUE(std::isfinite(param->getDoubleAttribute("value", std::nan(""))))
                << param->getStringAttribute("id") << " = " << param->getStringAttribute("value");
    }
}

// Hosts that render ahead pause between bursts of blocks, and an offline render pauses wherever it
// runs slower than real time. Nothing may be pushed through the engine in such a pause: with no
// active stage the output stays the input delayed by exactly N.
TEST_F(ProcessingTest, BurstyAndOfflineHostsGetTheExactDelay)
{
    struct Case
    {
        int block;
        int every; // pause before every such block; 0: once, before block 10
        int pauseMs;
        bool offline;
    };
    const Case cases[] = {
        // The last pause is longer than the silence after which a real-time host gets keep-alive blocks.
        {64, 16, 30, false},  {128, 8, 40, false}, {512, 4, 60, false}, {480, 0, 60, false},
        {512, 8, 150, false}, {128, 8, 40, true},  {512, 8, 250, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.block) + " samples, " + juce::String(c.pauseMs) + " ms" +
                     (c.offline ? ", offline" : ""));
        reloadWithoutStages();
        session->setOffline(c.offline);
        prepareStereo(c.block);
        const auto pause = [&](int index)
        {
            if (index > 0 && (c.every == 0 ? index == 10 : index % c.every == 0))
                juce::Thread::sleep(c.pauseMs);
        };
        const auto in = noise(12000, 0.5f, c.block);
        EXPECT_LT(delayError(in, session->process(in, nullptr, 0, pause), 2048), 1.0e-5f);
    }
}

// The host's bypass keeps the latency: bypassed, the output is the input delayed by N (the stage
// that would take 12 dB off does nothing), and switching it mid-stream neither moves nor breaks
// the audio.
TEST_F(ProcessingTest, HostBypassKeepsTheLatencyAndSwitchesSeamlessly)
{
    struct Case
    {
        const char* what;
        bool activeStage;
        std::vector<int> switches; // blocks before which the switch flips, starting off
    };
    const Case cases[] = {
        {"on throughout, over a stage at -12 dB", true, {0}},
        {"switched mid-stream, no active stage", false, {5, 12, 13, 30}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.activeStage)
        {
            reload();
            ASSERT_TRUE(session->setParameter("p0Inputl", 0.25f));
            ASSERT_TRUE(session->setParameter("p0Inputr", 0.25f));
        }
        else
            reloadWithoutStages();
        prepareStereo(512);
        auto* bypass = session->bypassParameter();
        ASSERT_NE(bypass, nullptr);
        bool on = false;
        const auto flip = [&](int index)
        {
            if (std::find(c.switches.begin(), c.switches.end(), index) == c.switches.end())
                return;
            on = !on;
            bypass->setValueNotifyingHost(on ? 1.0f : 0.0f);
        };
        const auto in = noise(24000, 0.1f);
        EXPECT_LT(delayError(in, session->process(in, nullptr, 0, flip), 2048), 1.0e-5f);
        EXPECT_EQ(hostLatency(2048), 2048);
    }
}

// The two mirror parameters show the running transform. A host that writes them (automation, or a
// reset of every parameter, whose defaults differ from the running values) gets the running values
// back, while the audio goes on unbroken at the same size.
TEST_F(ProcessingTest, HostWritesToTheMirrorParametersAreUndoneWithoutAGap)
{
    struct Case
    {
        const char* what;
        std::function<void()> write;
    };
    const Case cases[] = {
        {"pFftOrder 13", [&] { ASSERT_TRUE(session->setParameter("pFftOrder", (13.0f - 8.0f) / 9.0f)); }},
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
        reloadWithoutStages();
        prepareStereo(512);
        const auto in = noise(24000, 0.5f);
        const auto out = session->process(in, nullptr, 0,
                                          [&](int index)
                                          {
                                              if (index == 20)
                                                  c.write();
                                          });
        EXPECT_LT(delayError(in, out, 2048), 1.0e-5f);
        EXPECT_EQ(savedParameter("pFftOrder"), 11.0);
        EXPECT_EQ(savedParameter("pHopOrder"), 8.0);
        // The save told the host's copy too, before it returned.
        EXPECT_NEAR(session->getParameter("pFftOrder"), 3.0f / 9.0f, 1.0e-6f);
        EXPECT_NEAR(session->getParameter("pHopOrder"), 8.0f / 15.0f, 1.0e-6f);
        EXPECT_EQ(hostLatency(2048), 2048);
    }
}

// The latency is known once the plug-in is prepared, before any block: to a host, and to the host
// tool, whose compensated render then lines up with its input at any block size.
TEST_F(ProcessingTest, LatencyIsKnownBeforeTheFirstBlock)
{
    const auto output = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getNonexistentChildFile("quorlinth-latency", ".wav", false);
    for (const int block : {1, 17, 8192})
    {
        SCOPED_TRACE(block);
        reload();
        juce::String error;
        ASSERT_TRUE(session->prepare(sampleRate, block, 2, 0, error)) << error;
        EXPECT_EQ(session->latency(), 2048);

        juce::ChildProcess tool;
        ASSERT_TRUE(tool.start(juce::StringArray{QUORLINTH_HOST_TOOL, "render", bundle().getFullPathName(), "--signal",
                                                 "impulse:-6", "--seconds", "0.1", "--block", juce::String(block),
                                                 "--compensate", "--out", output.getFullPathName()}));
        const auto printed = tool.readAllProcessOutput();
        ASSERT_EQ(tool.getExitCode(), 0u) << printed;
        EXPECT_TRUE(printed.contains("latency_samples=2048\n")) << printed;

        juce::AudioBuffer<float> rendered;
        double rate = 0.0;
        ASSERT_TRUE(qhost::signals::readAudioFile(output, rendered, rate, error)) << error;
        ASSERT_EQ(rendered.getNumSamples(), 4800);
        const float impulse = juce::Decibels::decibelsToGain(-6.0f);
        for (int ch = 0; ch < rendered.getNumChannels(); ++ch)
        {
            EXPECT_NEAR(rendered.getSample(ch, 0), impulse, 1.0e-5f);
            EXPECT_LT(rendered.getMagnitude(ch, 1, rendered.getNumSamples() - 1), 1.0e-5f);
        }
    }
    output.deleteFile();
}
