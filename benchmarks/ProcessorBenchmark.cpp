#include "BareTransforms.h"
#include "plugin/processor/Constants.h"
#include "plugin/processor/QuorlinthAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>

namespace
{
using Clock = std::chrono::steady_clock;

/** The whole plug-in as a host drives it: 48 kHz stereo blocks of 512 through processBlock, default
    transform (2048 points, overlap 8), five active stages of one type, limiter on, Smooth flat at 0
    or, with `smooth` set, at 0.3 on every stage. With `display` set, the snapshots that the editor's
    display reads for the first stage are open and fetched after every other block (about every
    21 ms, as the display's 16 ms paints would), outside the timed part. Reported:
    milliseconds per second of audio, the bare forward and backward transforms the engine performs
    in that second, and their ratio. */
void pluginAgainstTransforms(benchmark::State& state)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512, channels = 2, size = 2048, hop = 256;
    const int type = static_cast<int>(state.range(0));
    const bool smooth = state.range(1) != 0;
    const bool display = state.range(2) != 0;

    QuorlinthAudioProcessor processor;
    auto tree = processor.getState();
    tree.getChildWithName("Serialized").getChildWithName("p").setProperty("enabled", 5, nullptr);
    processor.setState(tree);
    for (auto* stage : processor.stages)
    {
        stage->parameters.type.setValueWithGesture(static_cast<float>(type));
        stage->parameters.applyTypeDefaults();
        stage->parameters.curves[SpectralDynamicsProcessor::thresholdCurve].setFlat(0.45f);
        stage->parameters.curves[SpectralDynamicsProcessor::smoothCurve].setFlat(smooth ? 0.3f : 0.0f);
    }
    processor.prepareToPlay(sampleRate, blockSize);
    processor.stopTimer(); // no keep-alive between iterations

    juce::AudioBuffer<float> block(channels, blockSize);
    juce::Random random(1);
    const auto fill = [&]
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < blockSize; ++i)
                block.setSample(c, i, 0.5f * (random.nextFloat() - 0.5f));
    };
    auto* shown = processor.stages[0];
    const std::array<vnt::SpectrumSnapshot*, 4> read{&processor.engine.inputSnapshot, &shown->inputSnapshot,
                                                     &shown->gainSnapshot, &shown->outputSnapshot};
    const auto fetchShown = [&]
    {
        if (display)
            for (auto* snapshot : read)
                benchmark::DoNotOptimize(snapshot->fetch().data());
    };
    fetchShown();

    juce::MidiBuffer midi;
    for (int i = 0; i < 40; ++i)
    {
        fill();
        processor.processBlock(block, midi);
    }

    BareTransforms bare(size, channels);

    const int blocksPerSecond = static_cast<int>(sampleRate) / blockSize;
    const int framesPerSecond = blocksPerSecond * blockSize / hop;
    double pluginSeconds = 0.0, transformSeconds = 0.0;
    for (auto _ : state)
    {
        double elapsed = 0.0;
        for (int b = 0; b < blocksPerSecond; ++b)
        {
            fill();
            const auto start = Clock::now();
            processor.processBlock(block, midi);
            elapsed += std::chrono::duration<double>(Clock::now() - start).count();
            if (b % 2 == 1)
                fetchShown();
        }
        benchmark::DoNotOptimize(block.getReadPointer(0));

        transformSeconds += bare.run(framesPerSecond);
        pluginSeconds += elapsed;
        state.SetIterationTime(elapsed);
    }

    const double audioSeconds = static_cast<double>(state.iterations()) * blocksPerSecond * blockSize / sampleRate;
    state.counters["plugin_ms_per_s"] = 1000.0 * pluginSeconds / audioSeconds;
    state.counters["fft_ms_per_s"] = 1000.0 * transformSeconds / audioSeconds;
    state.counters["ratio"] = transformSeconds > 0.0 ? pluginSeconds / transformSeconds : 0.0;
    state.SetLabel(constants::typeNames[type].toStdString() + (smooth ? ", smoothed" : "") +
                   (display ? ", display" : ""));
}

BENCHMARK(pluginAgainstTransforms)
    ->ArgNames({"type", "smooth", "display"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
} // namespace
