#include "framework/AudioProcessor.h"
#include "framework/dsp/Chain.h"
#include "framework/dsp/Stft.h"

#include "BareTransforms.h"
#include "support/StateHolderProcessor.h"
#include "support/XlibPreparation.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int channels = 2;

/** A stage that is never activated: the engine runs with an empty chain. */
class IdleStage : public vnt::Processor
{
public:
    IdleStage(vnt::AudioProcessorStateHolder* holderToUse, int number)
        : vnt::Processor(holderToUse, "p" + juce::String(number), "Spectral Processor " + juce::String(number), nullptr)
    {
    }
    void prepare(vnt::ProcessSpec) override {}
    void process(vnt::ProcessContext&) override {}
};

using Engine = vnt::dsp::Stft<vnt::Chain<IdleStage>>;
using Clock = std::chrono::steady_clock;

/** One second of stereo audio through the engine, against the transforms the engine performs for
    it (one forward and one backward transform per channel and frame) done bare on the same data.
    Reported: milliseconds per second of audio for both, and their ratio. */
void engineAgainstTransforms(benchmark::State& state)
{
    const int fftOrder = static_cast<int>(state.range(0));
    const int overlap = static_cast<int>(state.range(1));
    const int size = 1 << fftOrder;
    const int hop = size / overlap;

    test::StateHolderProcessor holder; // the engine's two parameters
    Engine engine(&holder, "p", "p");
    for (int i = 0; i < 5; ++i)
        engine.addProcessor(std::make_unique<IdleStage>(&holder, i), false);
    engine.prepare({sampleRate, blockSize, channels, fftOrder, fftOrder - juce::roundToInt(std::log2(overlap))});

    const int samplesPerSecond = static_cast<int>(sampleRate);
    juce::AudioBuffer<float> audio;
    audio.setSize(channels, samplesPerSecond);
    juce::Random random(1);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samplesPerSecond; ++i)
            audio.setSample(c, i, random.nextFloat() - 0.5f);
    juce::AudioBuffer<float> block;
    block.setSize(channels, blockSize);

    BareTransforms bare(size, channels);
    // The frames the engine runs per iteration vary when the hop does not divide the samples.
    long long samplesDone = 0;

    double engineSeconds = 0.0;
    double transformSeconds = 0.0;
    for (auto _ : state)
    {
        const auto engineStart = Clock::now();
        for (int start = 0; start + blockSize <= samplesPerSecond; start += blockSize)
        {
            for (int c = 0; c < channels; ++c)
                block.copyFrom(c, 0, audio, c, start, blockSize);
            vnt::ProcessContext context(channels, blockSize, juce::dsp::AudioBlock<float>(block), {});
            engine.process(context);
        }
        benchmark::DoNotOptimize(block.getReadPointer(0));
        const auto engineEnd = Clock::now();

        const long long samplesBefore = samplesDone;
        samplesDone += samplesPerSecond / blockSize * blockSize;
        transformSeconds += bare.run(samplesDone / hop - samplesBefore / hop);

        const double engineTime = std::chrono::duration<double>(engineEnd - engineStart).count();
        engineSeconds += engineTime;
        state.SetIterationTime(engineTime);
    }

    // Each iteration runs the whole blocks that fit into one second.
    const double audioSeconds = static_cast<double>(state.iterations()) *
                                static_cast<double>(samplesPerSecond / blockSize * blockSize) / sampleRate;
    state.counters["engine_ms_per_s"] = 1000.0 * engineSeconds / audioSeconds;
    state.counters["fft_ms_per_s"] = 1000.0 * transformSeconds / audioSeconds;
    state.counters["ratio"] = transformSeconds > 0.0 ? engineSeconds / transformSeconds : 0.0;
    state.SetLabel("N " + std::to_string(size) + ", overlap " + std::to_string(overlap));
}

BENCHMARK(engineAgainstTransforms)
    ->ArgNames({"order", "overlap"})
    ->Args({8, 4})
    ->Args({11, 4})
    ->Args({14, 4})
    ->Args({17, 4})
    ->Args({11, 64})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

/** The decibel conversion of one frame's spectra, the main cost besides the transforms. */
void decibelConversion(benchmark::State& state)
{
    const int bins = static_cast<int>(state.range(0));
    std::vector<float> spectrum(static_cast<size_t>(bins) * 2);
    juce::Random random(2);
    for (auto& v : spectrum)
        v = random.nextFloat() * 100.0f - 50.0f;
    std::vector<float> decibels(static_cast<size_t>(bins));
    for (auto _ : state)
    {
        vnt::SpectrumSnapshot::magnitudesToDecibels(spectrum.data(), decibels.data(), bins, 1.0f / 2048.0f);
        benchmark::DoNotOptimize(decibels.data());
    }
    state.SetItemsProcessed(state.iterations() * bins);
}

BENCHMARK(decibelConversion)->Arg(1025)->Arg(65537);
} // namespace


int main(int argc, char** argv)
{
    // The hidden-window case puts a window on an X display (Xvfb).
    test::prepareXlib();
    // The processors read and write the per-user settings file: keep it out of the real home.
    const auto home = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getNonexistentChildFile("quorlinth-benchmark-home", "", false);
    home.createDirectory();
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    home.deleteRecursively();
    return 0;
}
