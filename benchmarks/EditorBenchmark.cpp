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

/** A sine with a little noise on top: spectra with a peak and a ragged floor. */
test::RunningAudio::Source sineAndNoise()
{
    auto sine = test::sine(1000.0, 0.3f);
    auto random = std::make_shared<juce::Random>(1);
    return [sine, random](juce::AudioBuffer<float>& buffer)
    {
        sine(buffer);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.addSample(c, i, 0.01f * (random->nextFloat() - 0.5f));
    };
}

/** The window as a host shows it, 48 kHz audio of a sine and noise running (second argument 1: at
    real time; 0: about five times faster): each iteration is one 16 ms frame period. With the
    editor open (first argument 1) the manual time is the message thread's full paint of the
    800 x 600 window into an image (the software renderer, all children included); closed (0)
    nothing is painted. Counters: the audio thread's microseconds per 512-sample block (compare
    open against closed), the path thread's share of one core (Linux only), and the points of the
    four outlines the paint fills. The image is RGB; `editorFramesArgb` paints into a 32-bit image,
    as a host's window image is. */
void paintFrames(benchmark::State& state, juce::Image::PixelFormat format)
{
    const bool open = state.range(0) != 0;
    const bool realTime = state.range(1) != 0;
    QuorlinthAudioProcessor processor;
    setUpStage(processor);
    processor.prepareToPlay(48000.0, 512);
    test::RunningAudio audio(processor, sineAndNoise(), 512, realTime);
    audio.waitForBlocks(20);

    std::unique_ptr<QuorlinthAudioProcessorEditor> editor;
    if (open)
    {
        editor = test::openEditor(processor);
        test::paintFor(*editor, 300);
    }
    juce::Image image(format, 800, 600, true);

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
    if (editor != nullptr)
    {
        const juce::SpinLock::ScopedLockType sl(editor->pathGenerator.lock);
        int points = 0;
        for (auto& slot : editor->pathGenerator.slots)
            for (juce::Path::Iterator it(slot.front()); it.next();)
                ++points;
        state.counters["outline_points"] = points;
    }
}
void editorFrames(benchmark::State& state)
{
    paintFrames(state, juce::Image::RGB);
}
BENCHMARK(editorFrames)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

void editorFramesArgb(benchmark::State& state)
{
    paintFrames(state, juce::Image::ARGB);
}
BENCHMARK(editorFramesArgb)->Args({1, 1})->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

/** The window on the display (run under Xvfb), shown for a while, then hidden as a host hides it
    (argument 1), or no window at all for comparison (argument 0: the processor's own message-thread
    work, such as the parameter tree's flushes), with audio at real time: each iteration is one
    16 ms frame period of the message loop. The manual time is the message thread's CPU time per
    period. Counters: the message thread's and the path thread's share of one core, the sets the
    path thread built while hidden, and the display snapshots open (the audio thread makes rows
    only for open ones). */
void editorHidden(benchmark::State& state)
{
    const bool withEditor = state.range(0) != 0;
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        state.SkipWithError("needs a display (run under Xvfb)");
        return;
    }
    QuorlinthAudioProcessor processor;
    setUpStage(processor);
    processor.prepareToPlay(48000.0, 512);
    test::RunningAudio audio(processor, sineAndNoise(), 512, true);
    audio.waitForBlocks(20);

    std::unique_ptr<QuorlinthAudioProcessorEditor> editor;
    if (withEditor)
    {
        editor = test::openEditor(processor);
        editor->addToDesktop(0);
        editor->setVisible(true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
        editor->setVisible(false);
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil(300);

    const auto messageThread = juce::Thread::getCurrentThreadId();
    const auto pathThread = editor != nullptr ? editor->pathGenerator.getThreadId() : nullptr;
    const double message0 = threadCpuSeconds(messageThread);
    const double path0 = threadCpuSeconds(pathThread);
    const int builds0 = editor != nullptr ? editor->pathGenerator.getNumBuilds() : 0;
    const auto wall0 = Clock::now();
    for (auto _ : state)
    {
        const double before = threadCpuSeconds(messageThread);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(16);
        state.SetIterationTime(std::max(0.0, threadCpuSeconds(messageThread) - before));
    }
    const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    if (message0 >= 0.0 && wall > 0.0)
        state.counters["message_thread_core_share"] = (threadCpuSeconds(messageThread) - message0) / wall;
    if (path0 >= 0.0 && wall > 0.0)
        state.counters["path_thread_core_share"] = (threadCpuSeconds(pathThread) - path0) / wall;
    state.counters["open_snapshots"] = test::openSnapshots(processor);
    if (editor != nullptr)
    {
        state.counters["builds_while_hidden"] = editor->pathGenerator.getNumBuilds() - builds0;
        editor->removeFromDesktop();
    }
}
BENCHMARK(editorHidden)->Arg(0)->Arg(1)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);

/** The glow's three stretched bands over an 800 x 600 window: through the framework's transformed
    image draw (argument 0), or composed with the grid into one image and copied (argument 1). */
void glowBackground(benchmark::State& state)
{
    const bool composed = state.range(0) != 0;
    juce::Image glow(juce::Image::ARGB, 100, 75, true);
    {
        juce::Graphics g(glow);
        juce::Random random(2);
        for (int i = 0; i < 40; ++i)
        {
            g.setColour(juce::Colour(static_cast<juce::uint32>(random.nextInt())).withAlpha(0.8f));
            g.fillEllipse(random.nextFloat() * 100.0f, 9.0f + random.nextFloat() * 61.0f, 6.0f, 6.0f);
        }
    }
    QuorlinthAudioProcessorEditor::blurImage(glow);
    const std::vector<int> columns{106, 186, 266, 372, 453, 533, 639, 719};
    const std::array<DisplayBackground::Band, 3> bands{{
        {0, 74, 0, 9, 0.25f},
        {566, 34, 70, 4, 0.25f},
        {74, 492, 9, 61, 0.125f},
    }};
    DisplayBackground background;
    background.setGrid(800, 600, {0, 74, 800, 492}, columns);
    juce::Image image(juce::Image::RGB, 800, 600, true);
    for (auto _ : state)
    {
        juce::Graphics g(image);
        if (composed)
        {
            background.compose(glow, bands.data(), 3, 0, 600);
            g.drawImageAt(background.getFrame(), 0, 0);
        }
        else
        {
            g.fillAll(juce::Colours::black);
            g.setColour(juce::Colours::white.withAlpha(static_cast<juce::uint8>(64)));
            for (const int x : columns)
                g.fillRect(x, 74, 1, 492);
            for (const auto& band : bands)
            {
                g.setOpacity(band.opacity);
                g.drawImage(glow, 0, band.destY, 800, band.destHeight, 0, band.sourceY, 100, band.sourceRows);
            }
        }
    }
}
BENCHMARK(glowBackground)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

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
