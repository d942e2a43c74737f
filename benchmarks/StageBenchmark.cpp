/*
 * Measures the plug-in's spectral stages without the full processor. A minimal holder supplies the
 * parameter tree, and five stages of one type run inside a short-time transform engine over one
 * second of noise. Their time is set against bare transforms on the same data and against the
 * stages' parameter refreshes. A second benchmark times one stage's frame processing alone on a
 * synthetic spectrum. Both take the stage type as their first argument and label their results
 * with its name.
 */
#include "framework/AudioProcessor.h"
#include "framework/dsp/Chain.h"
#include "framework/dsp/Stft.h"
#include "plugin/processor/Constants.h"
#include "plugin/processor/QuorlinthAudioProcessor.h"
#include "plugin/processor/SpectralDynamicsProcessor.h"

#include "BareTransforms.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace
{
constexpr double stageSampleRate = 48000.0;
constexpr int stageBlockSize = 512;
constexpr int stageChannels = 2;
constexpr int numStages = 5;

/** Holds every parameter of the plug-in, so that real stages can be built on it. */
class StageHolder : public vnt::AudioProcessor
{
public:
    // Built on the processor's full parameter layout, so every id the stages bind to exists;
    // preparing and processing do nothing, since only the holder's parameters are used.
    StageHolder() : vnt::AudioProcessor(QuorlinthAudioProcessor::createParameterLayout()) {}
    void prepare(vnt::ProcessSpec) override {}
    void process(vnt::ProcessContext&) override {}
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
};

using StageEngine = vnt::dsp::Stft<vnt::Chain<SpectralDynamicsProcessor>>;
using StageClock = std::chrono::steady_clock;

/** One second of stereo audio through the transform engine with five active stages of one type,
    against the bare transforms the engine performs for it on the same data. The stages work all
    the time: the threshold splits the noise's bins, and with `smooth` set the smoothing across
    bins runs too. Reported: milliseconds per second of audio for both, and their ratio. */
void fiveStagesAgainstTransforms(benchmark::State& state)
{
    const auto type = static_cast<SpectralDynamicsProcessor::Type>(state.range(0));
    const bool smooth = state.range(1) != 0;
    // Order 11 and overlap 8 give size 2048 and hop 256, the same transform the whole-plug-in
    // benchmark describes as its default.
    constexpr int fftOrder = 11, overlap = 8;
    constexpr int size = 1 << fftOrder, hop = size / overlap;

    StageHolder holder;
    StageEngine engine(&holder, "p", "p");
    std::array<SpectralDynamicsProcessor*, numStages> stages{};
    for (int i = 0; i < numStages; ++i)
    {
        auto stage = std::make_unique<SpectralDynamicsProcessor>(&holder, "p" + juce::String(i),
                                                                 "Spectral Processor " + juce::String(i));
        stages[static_cast<size_t>(i)] = stage.get();
        auto& parameters = stage->parameters;
        parameters.type.setValueWithGesture(static_cast<float>(static_cast<int>(type)));
        parameters.applyTypeDefaults();
        parameters.curves[SpectralDynamicsProcessor::thresholdCurve].setFlat(0.45f);
        parameters.curves[SpectralDynamicsProcessor::smoothCurve].setFlat(smooth ? 0.3f : 0.0f);
        // Added with true, as active stages, so the chain runs all five.
        engine.addProcessor(std::move(stage), true);
    }
    // The last field is fftOrder - 3, the order minus log2 of the overlap 8; the engine benchmark
    // derives it the same way.
    engine.prepare({stageSampleRate, stageBlockSize, stageChannels, fftOrder, fftOrder - 3});

    // Positions of the 20 Hz and 20 kHz edges in the engine's frequency scale, passed to every
    // parameter refresh.
    const float low = engine.positionOf(20.0f);
    const float high = engine.positionOf(20000.0f);

    const int samplesPerSecond = static_cast<int>(stageSampleRate);
    juce::AudioBuffer<float> audio;
    audio.setSize(stageChannels, samplesPerSecond);
    juce::Random random(1);
    for (int c = 0; c < stageChannels; ++c)
        for (int i = 0; i < samplesPerSecond; ++i)
            audio.setSample(c, i, 0.5f * (random.nextFloat() - 0.5f));
    juce::AudioBuffer<float> block;
    block.setSize(stageChannels, stageBlockSize);

    BareTransforms bare(size, stageChannels);

    // Past the evaluations that follow preparation, so that only the steady state is measured.
    for (int part = 0; part < 20; ++part)
        for (auto* stage : stages)
            stage->refreshParameters(engine.frequencyRange, low, high);

    const juce::ScopedNoDenormals noDenormals;
    long long samplesDone = 0;
    double engineSeconds = 0.0, transformSeconds = 0.0, refreshSeconds = 0.0;
    for (auto _ : state)
    {
        double engineTime = 0.0;
        // Only whole blocks are processed: 48000 / 512 gives 93 blocks, which is 47616 samples,
        // leaving 384 samples of the second unused.
        for (int start = 0; start + stageBlockSize <= samplesPerSecond; start += stageBlockSize)
        {
            for (int c = 0; c < stageChannels; ++c)
                block.copyFrom(c, 0, audio, c, start, stageBlockSize);
            // The per-part refresh of the stage parameters, as the processor does it; timed apart,
            // since it does not depend on the transform.
            const auto refreshStart = StageClock::now();
            for (auto* stage : stages)
                stage->refreshParameters(engine.frequencyRange, low, high);
            const auto blockStart = StageClock::now();
            vnt::ProcessContext context(stageChannels, stageBlockSize, juce::dsp::AudioBlock<float>(block), {});
            engine.process(context);
            const auto blockEnd = StageClock::now();
            refreshSeconds += std::chrono::duration<double>(blockStart - refreshStart).count();
            engineTime += std::chrono::duration<double>(blockEnd - blockStart).count();
        }
        benchmark::DoNotOptimize(block.getReadPointer(0));

        const long long samplesBefore = samplesDone;
        samplesDone += samplesPerSecond / stageBlockSize * stageBlockSize;
        // Bare frames for this iteration are the hop boundaries crossed by the running sample
        // count, so fractions of a hop carry over between iterations instead of being lost. With
        // hop 256 the first iteration gives 47616 / 256 = 186 frames.
        transformSeconds += bare.run(samplesDone / hop - samplesBefore / hop);
        engineSeconds += engineTime;
        // The manual time is the engine part only; the refreshes and bare transforms are reported
        // through counters.
        state.SetIterationTime(engineTime);
    }

    // Audio time counts only the processed whole blocks, so each iteration stands for 47616
    // samples of 48 kHz audio.
    const double audioSeconds = static_cast<double>(state.iterations()) *
                                static_cast<double>(samplesPerSecond / stageBlockSize * stageBlockSize) /
                                stageSampleRate;
    state.counters["engine_ms_per_s"] = 1000.0 * engineSeconds / audioSeconds;
    state.counters["fft_ms_per_s"] = 1000.0 * transformSeconds / audioSeconds;
    state.counters["refresh_ms_per_s"] = 1000.0 * refreshSeconds / audioSeconds;
    // Zero when no bare transform time was measured, avoiding a division by zero.
    state.counters["ratio"] = transformSeconds > 0.0 ? engineSeconds / transformSeconds : 0.0;
    state.SetLabel(constants::typeNames[static_cast<int>(type)].toStdString() + (smooth ? ", smoothed" : ""));
}

BENCHMARK(fiveStagesAgainstTransforms)
    ->ArgNames({"type", "smooth"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

/** One stage's frame processing alone, per channel frame of 1,025 bins. */
void stageFrame(benchmark::State& state)
{
    const auto type = static_cast<SpectralDynamicsProcessor::Type>(state.range(0));
    StageHolder holder;
    SpectralDynamicsProcessor stage(&holder, "p0", "Spectral Processor 0");
    stage.parameters.type.setValueWithGesture(static_cast<float>(static_cast<int>(type)));
    stage.parameters.applyTypeDefaults();
    stage.parameters.updateAll();
    stage.prepare({stageSampleRate, stageBlockSize, 1, 11, 8});
    // Every curve starts at its end default, then threshold, attack and release get fixed values,
    // each uniform across all bins.
    for (size_t i = 0; i < SpectralDynamicsProcessor::numCurves; ++i)
        std::fill(stage.parameters.curveValues[i].begin(), stage.parameters.curveValues[i].end(),
                  SpectralDynamicsProcessor::curveEndDefaults[i]);
    std::fill(stage.parameters.curveValues[SpectralDynamicsProcessor::thresholdCurve].begin(),
              stage.parameters.curveValues[SpectralDynamicsProcessor::thresholdCurve].end(), 0.45f);
    std::fill(stage.parameters.curveValues[SpectralDynamicsProcessor::attackCurve].begin(),
              stage.parameters.curveValues[SpectralDynamicsProcessor::attackCurve].end(), 0.2f);
    std::fill(stage.parameters.curveValues[SpectralDynamicsProcessor::releaseCurve].begin(),
              stage.parameters.curveValues[SpectralDynamicsProcessor::releaseCurve].end(), 0.4f);
    // Runs after the fills, so whatever it derives from the curve values sees the values just
    // written.
    stage.updateCurveCaches();

    // Two floats per bin for 1025 bins, as a 2048-point frame has.
    std::vector<float> input(2 * 1025), bins(2 * 1025);
    juce::Random random(3);
    for (auto& v : input)
        v = 2048.0f * std::pow(10.0f, -4.0f * random.nextFloat()) * (random.nextBool() ? 1.0f : -1.0f);
    const juce::ScopedNoDenormals noDenormals;
    for (auto _ : state)
    {
        // Copied fresh each iteration, so every frame starts from the same spectrum, whatever
        // processFrame writes into it.
        bins = input;
        stage.processFrame(0, bins.data(), 1025, nullptr);
        benchmark::DoNotOptimize(bins.data());
    }
    state.SetItemsProcessed(state.iterations() * 1025);
    state.SetLabel(constants::typeNames[static_cast<int>(type)].toStdString());
}

// One run per stage type, 0 through 5.
BENCHMARK(stageFrame)->DenseRange(0, 5);
} // namespace
