#include "plugin/editor/EditorTestSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>

#if JUCE_LINUX
#include <pthread.h>
#include <time.h>
#endif

namespace
{
using Clock = std::chrono::steady_clock;

/** CPU time of a thread in seconds, where the platform tells it; negative elsewhere. */
double threadCpuSeconds([[maybe_unused]] juce::Thread::ThreadID id)
{
#if JUCE_LINUX
    clockid_t clock{};
    timespec ts{};
    if (id != nullptr && pthread_getcpuclockid(reinterpret_cast<pthread_t>(id), &clock) == 0 &&
        clock_gettime(clock, &ts) == 0)
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1.0e-9;
#endif
    return -1.0;
}

void setUpStage(QuorlinthAudioProcessor& processor)
{
    auto& stage = *processor.stages[0];
    stage.parameters.type.setValueWithGesture(0.0f);
    stage.parameters.applyTypeDefaults();
    stage.parameters.curves[SpectralDynamicsProcessor::thresholdCurve].setFlat(0.45f);
}

/** The window as a host shows it, 48 kHz audio of a sine and noise running at about five times real
    time: each iteration is one 16 ms frame period. With the editor open (argument 1) the manual
    time is the message thread's full paint of the 800 x 600 window into an image (the software
    renderer, all children included); closed (argument 0) nothing is painted. Counters: the audio
    thread's microseconds per 512-sample block (compare open against closed), and the path thread's
    share of one core (Linux only). */
void editorFrames(benchmark::State& state)
{
    const bool open = state.range(0) != 0;
    QuorlinthAudioProcessor processor;
    setUpStage(processor);
    processor.prepareToPlay(48000.0, 512);
    auto sine = test::sine(1000.0, 0.3f);
    juce::Random random(1);
    test::RunningAudio audio(processor,
                             [&sine, &random](juce::AudioBuffer<float>& buffer)
                             {
                                 sine(buffer);
                                 for (int c = 0; c < buffer.getNumChannels(); ++c)
                                     for (int i = 0; i < buffer.getNumSamples(); ++i)
                                         buffer.addSample(c, i, 0.01f * (random.nextFloat() - 0.5f));
                             });
    audio.waitForBlocks(20);

    std::unique_ptr<QuorlinthAudioProcessorEditor> editor;
    if (open)
    {
        editor = test::openEditor(processor);
        test::paintFor(*editor, 300);
    }
    juce::Image image(juce::Image::RGB, 800, 600, true);

    const long long nanos0 = audio.processNanos;
    const int blocks0 = audio.blocks;
    const auto thread = editor != nullptr ? editor->pathGenerator.getThreadId() : nullptr;
    const double cpu0 = threadCpuSeconds(thread);
    const auto wall0 = Clock::now();
    for (auto _ : state)
    {
        const auto start = Clock::now();
        if (editor != nullptr)
        {
            juce::Graphics g(image);
            editor->paintEntireComponent(g, true);
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        std::this_thread::sleep_until(start + std::chrono::milliseconds(16));
    }
    const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    const int blocks = audio.blocks - blocks0;
    if (blocks > 0)
        state.counters["audio_us_per_block"] = static_cast<double>(audio.processNanos - nanos0) * 1.0e-3 / blocks;
    const double cpu1 = threadCpuSeconds(thread);
    if (cpu0 >= 0.0 && cpu1 >= 0.0 && wall > 0.0)
        state.counters["path_thread_core_share"] = (cpu1 - cpu0) / wall;
}
BENCHMARK(editorFrames)->Arg(0)->Arg(1)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

/** One build of the four curves by the path generator (what its thread does once per frame), from
    the spectra of a running engine: 2048-point transform, 800 pixel window. */
void pathGeneratorBuild(benchmark::State& state)
{
    QuorlinthAudioProcessor processor;
    setUpStage(processor);
    processor.prepareToPlay(48000.0, 512);
    test::RunningAudio audio(processor, test::sine(1000.0, 0.3f));
    audio.waitForBlocks(20);

    PathGenerator generator(processor);
    generator.setTransform(juce::AffineTransform::scale(800.0f, 492.0f).translated(0.0f, 74.0f));
    generator.setMinSpacing(2.0f / 800.0f);
    generator.generatePaths();
    for (auto _ : state)
        benchmark::DoNotOptimize(generator.generatePaths());
}
BENCHMARK(pathGeneratorBuild)->Unit(benchmark::kMicrosecond);
} // namespace
