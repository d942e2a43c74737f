#include "plugin/editor/PathGenerator.h"

#include "ChainEdits.h"
#include "EditorTestSupport.h"
#include "plugin/processor/QuorlinthAudioProcessor.h"
#include "support/CpuTime.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
/** A snapshot holding `rows` as its newest published frame, open as the display holds it. */
void publishRows(vnt::SpectrumSnapshot& snapshot, const std::vector<std::vector<float>>& rows)
{
    if (!snapshot.isOpen())
        snapshot.fetch();
    snapshot.numChannels = static_cast<int>(rows.size());
    snapshot.numBins = rows.empty() ? 0 : static_cast<int>(rows.front().size());
    if (snapshot.writeBuffer->size() != rows.size())
        snapshot.reset();
    *snapshot.writeBuffer = rows;
    snapshot.publish();
}

void publishFlat(vnt::SpectrumSnapshot& snapshot, std::vector<float> channelLevels, int bins)
{
    std::vector<std::vector<float>> rows;
    for (float level : channelLevels)
        rows.emplace_back(static_cast<size_t>(bins), level);
    publishRows(snapshot, rows);
}

struct Point
{
    float x, y;
};

std::vector<Point> pointsOf(const juce::Path& path)
{
    std::vector<Point> points;
    for (juce::Path::Iterator it(path); it.next();)
        points.push_back({it.x1, it.y1});
    return points;
}

/** Where a flat curve lies: the middle of its centre line's or outline's vertical extent. */
float middleY(const juce::Path& path)
{
    return path.getBounds().getCentreY();
}

// Bins spread linearly over 0 … 1 and placed 1:1 on the display: bin j of n lies at x = j / n.
const juce::NormalisableRange<float> unitRange(0.0f, 1.0f);

struct PathGeneratorTest : ::testing::Test
{
    QuorlinthAudioProcessor processor;
    PathGenerator generator{processor};
    juce::Path path;

    bool build(vnt::SpectrumSnapshot& snapshot, double elapsedMs, float spacing = 0.0f)
    {
        return generator.buildSpectrumPath(path, snapshot, elapsedMs, unitRange, 0.0f, 1.0f, spacing);
    }
};

TEST_F(PathGeneratorTest, LevelsMapOntoTheDisplayAxis)
{
    struct Case
    {
        std::vector<float> channels;
        float top, bottom;
    };
    const Case cases[] = {
        {{0.0f, 0.0f}, 0.0f, 0.0f},
        {{-100.0f, -100.0f}, 1.0f, 1.0f},
        {{-20.0f, -40.0f}, 0.3f, 0.3f},
        {{-20.0f}, 0.1f, 0.1f}, // one row weighs one half: -10 dB
        {{-30.0f, -30.0f}, 0.3f, 0.3f},
        // Above 0 dB the curve goes above the area; each step's stroke reaches down to its top.
        {{10.0f, 10.0f}, -0.1f, 0.0f},
    };
    for (const auto& c : cases)
    {
        vnt::SpectrumSnapshot snapshot;
        publishFlat(snapshot, c.channels, 64);
        ASSERT_TRUE(build(snapshot, 1.0e6));
        const auto points = pointsOf(path);
        ASSERT_GE(points.size(), 2u);
        EXPECT_FLOAT_EQ(points.front().x, -0.1f); // starts left of the visible area
        EXPECT_NEAR(path.getBounds().getY(), c.top, 1.0e-4f) << c.channels.front();
        EXPECT_NEAR(path.getBounds().getBottom(), c.bottom, 1.0e-4f) << c.channels.front();
    }
}

TEST_F(PathGeneratorTest, TimeSmoothingFollowsClockTimeNotBuildCount)
{
    auto settle = [&](vnt::SpectrumSnapshot& s)
    {
        publishFlat(s, {-100.0f, -100.0f}, 16);
        build(s, 1.0e6);
        publishFlat(s, {0.0f, 0.0f}, 16);
    };

    vnt::SpectrumSnapshot once, twice, backwards;
    settle(once);
    build(once, 35.0);
    // After one time constant the curve has covered 1 - 1/e of the step: -100 dB / e.
    EXPECT_NEAR(middleY(path), std::exp(-1.0f), 1.0e-4f);

    settle(twice);
    build(twice, 17.5);
    build(twice, 17.5);
    EXPECT_NEAR(middleY(path), std::exp(-1.0f), 1.0e-4f);

    // A clock that stepped back moves nothing, and a long jump only reaches the new level.
    settle(backwards);
    build(backwards, -5000.0);
    EXPECT_NEAR(middleY(path), 1.0f, 1.0e-4f);
    build(backwards, 1.0e12);
    EXPECT_NEAR(middleY(path), 0.0f, 1.0e-4f);
    for (float level : backwards.displayLevels)
        EXPECT_TRUE(std::isfinite(level));
}

TEST_F(PathGeneratorTest, ThinningKeepsPeaksAsVerticalPairs)
{
    // Four bins at x 0, 0.25, 0.5, 0.75 with a spacing of 0.5: bins 1 and 2 fall into one step.
    struct Case
    {
        float levels[4];
        std::vector<Point> expected;
    };
    const Case cases[] = {
        // Spread of 0.1 (10 dB): the pair (x - half, lowest point), (x, highest point).
        {{-50.0f, -80.0f, -70.0f, -69.0f}, {{-0.1f, 0.5f}, {0.0f, 0.5f}, {0.25f, 0.8f}, {0.5f, 0.7f}}},
        // Below 5 dB: the midpoint.
        {{-50.0f, -71.0f, -70.0f, -60.0f}, {{-0.1f, 0.5f}, {0.0f, 0.5f}, {0.5f, 0.705f}}},
    };
    for (const auto& c : cases)
    {
        vnt::SpectrumSnapshot snapshot;
        std::vector<float> row(c.levels, c.levels + 4);
        publishRows(snapshot, {row, row});
        ASSERT_TRUE(build(snapshot, 1.0e6, 0.5f));
        const auto points = pointsOf(path);
        ASSERT_EQ(points.size(), c.expected.size());
        for (size_t i = 0; i < points.size(); ++i)
        {
            EXPECT_NEAR(points[i].x, c.expected[i].x, 1.0e-4f) << i;
            EXPECT_NEAR(points[i].y, c.expected[i].y, 1.0e-3f) << i;
        }
    }
}

TEST_F(PathGeneratorTest, LargeTransformsAreThinnedToTheWindowWidth)
{
    // 65,537 bins on the engine's axis at 48 kHz with the largest transform, two-pixel spacing of
    // an 800 pixel window, and one narrow peak that must survive.
    const int bins = 65537;
    std::vector<float> row(static_cast<size_t>(bins), -90.0f);
    row[static_cast<size_t>(bins / 8)] = -10.0f;
    vnt::SpectrumSnapshot snapshot;
    publishRows(snapshot, {row, row});

    const float low = 48000.0f / 131072.0f, high = 24000.0f;
    const juce::NormalisableRange<float> range(low, high, vnt::dsp::logFrequencyFrom0to1, vnt::dsp::logFrequencyTo0to1,
                                               {});
    auto pos = [&](float f) { return (std::log10(f) - std::log10(low)) / (std::log10(high) - std::log10(low)); };
    const float t0 = pos(20.0f), span = pos(20000.0f) - t0;
    ASSERT_TRUE(generator.buildSpectrumPath(path, snapshot, 1.0e6, range, t0, span, 2.0f / 800.0f));

    const auto points = pointsOf(path);
    const float width = path.getBounds().getWidth();
    EXPECT_LE(points.size(), static_cast<size_t>(2.0f * width / (2.0f / 800.0f)) + 2);
    EXPECT_NEAR(path.getBounds().getY(), 0.1f, 1.0e-3f); // the -10 dB peak
}

TEST_F(PathGeneratorTest, SnapshotWithoutRowsLeavesThePathAlone)
{
    vnt::SpectrumSnapshot empty;
    path.addRectangle(0.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_FALSE(build(empty, 16.0));
    EXPECT_EQ(path.getBounds(), juce::Rectangle<float>(0.0f, 0.0f, 1.0f, 1.0f));
}

// The four slots after a build with the processor prepared: which spectrum slot 0 shows, and that
// every curve lands in window pixels.
struct GeneratorOnProcessor : PathGeneratorTest
{
    void SetUp() override
    {
        // The engine alone: a prepared processor would also start its keep-alive, whose silent
        // frames would replace the spectra the tests publish.
        vnt::ProcessSpec spec;
        spec.sampleRate = 48000.0;
        spec.blockSize = 512;
        spec.numChannels = 2;
        spec.fftOrder = 11;
        spec.hopOrder = 8;
        processor.engine.prepare(spec);
        // 100 x 100 pixels, so a level of -L dB lies at y = L.
        generator.setTransform(juce::AffineTransform(100.0f, 0.0f, 0.0f, 0.0f, 100.0f, 0.0f));
        generator.setMinSpacing(0.02f);
    }

    void setBypass(int position, bool on)
    {
        auto& stage = *processor.engine.processors[static_cast<size_t>(position)];
        stage.parameters.bypass.setValueWithGesture(on ? 1.0f : 0.0f);
        stage.parameters.bypass.updateModulatedValue();
    }

    /** Publishes a flat spectrum and settles the snapshot's display levels on it at once. */
    void settleAt(vnt::SpectrumSnapshot& snapshot, float level)
    {
        publishFlat(snapshot, {level, level}, processor.engine.numBins);
        snapshot.fetch();
        snapshot.displayLevels.assign(static_cast<size_t>(processor.engine.numBins), level);
    }

    float frontY(int slot)
    {
        const juce::SpinLock::ScopedLockType sl(generator.lock);
        return middleY(generator.slots[static_cast<size_t>(slot)].front());
    }
};

TEST_F(GeneratorOnProcessor, FirstCurveShowsWhatEntersTheSelectedStage)
{
    struct Case
    {
        int selected;
        std::vector<int> bypassed;
        float y; // 10: chain input; 30 + 20 i: output of stage i
    };
    const Case cases[] = {
        {0, {}, 10.0f}, {2, {}, 50.0f}, {2, {1}, 30.0f}, {2, {0, 1}, 10.0f}, {4, {3}, 70.0f}, {9, {}, 90.0f},
    };
    for (const auto& c : cases)
    {
        for (int i = 0; i < 5; ++i)
            setBypass(i, std::find(c.bypassed.begin(), c.bypassed.end(), i) != c.bypassed.end());
        settleAt(processor.engine.inputSnapshot, -10.0f);
        for (int i = 0; i < 5; ++i)
            settleAt(processor.engine.processors[static_cast<size_t>(i)]->outputSnapshot,
                     -30.0f - 20.0f * static_cast<float>(i));

        generator.setSelectedProcessor(c.selected);
        ASSERT_TRUE(generator.generatePaths());
        EXPECT_NEAR(frontY(0), c.y, 0.6f) << "selected " << c.selected;
    }
}

TEST_F(GeneratorOnProcessor, SelectedStageCurvesAreStrokedInWindowPixels)
{
    const int bins = processor.engine.numBins;
    auto& stage = *processor.engine.processors[1];
    publishFlat(stage.inputSnapshot, {-20.0f, -20.0f}, bins);
    publishFlat(stage.gainSnapshot, {-40.0f, -40.0f}, bins);
    publishFlat(stage.outputSnapshot, {-60.0f, -60.0f}, bins);
    generator.setSelectedProcessor(1);
    ASSERT_TRUE(generator.generatePaths());
    EXPECT_FALSE(generator.frameRequested);

    const juce::SpinLock::ScopedLockType sl(generator.lock);
    const float expected[] = {20.0f, 40.0f, 60.0f};
    for (int slot = 1; slot < 4; ++slot)
    {
        const auto bounds = generator.slots[static_cast<size_t>(slot)].front().getBounds();
        EXPECT_NEAR(bounds.getCentreY(), expected[slot - 1], 0.6f) << slot;
        EXPECT_NEAR(bounds.getHeight(), 1.5f, 0.2f) << slot; // the 1.5 px stroke of a flat line
        EXPECT_NEAR(bounds.getX(), -10.0f, 1.0f) << slot;    // the start at x = -0.1
        EXPECT_GT(bounds.getRight(), 100.0f) << slot;        // past 20 kHz
    }
}

// The engine makes rows only for open snapshots: a build opens what it shows, closes what it no
// longer shows, and shows nothing for a curve whose snapshot has no rows made since its opening.
TEST_F(GeneratorOnProcessor, BuildsKeepOpenOnlyTheSnapshotsTheyShow)
{
    const auto& stages = processor.engine.processors;
    const auto openOf = [&](size_t i)
    {
        return std::vector<bool>{stages[i]->inputSnapshot.isOpen(), stages[i]->gainSnapshot.isOpen(),
                                 stages[i]->outputSnapshot.isOpen()};
    };
    const std::vector<bool> all{true, true, true}, none{false, false, false}, outputOnly{false, false, true};

    generator.setSelectedProcessor(0);
    ASSERT_TRUE(generator.generatePaths());
    EXPECT_TRUE(processor.engine.inputSnapshot.isOpen());
    EXPECT_EQ(openOf(0), all);
    EXPECT_EQ(openOf(1), none);
    {
        // Opened by this build: no rows yet, so no curves rather than stale ones.
        const juce::SpinLock::ScopedLockType sl(generator.lock);
        for (auto& slot : generator.slots)
            EXPECT_TRUE(slot.front().isEmpty());
    }

    generator.setSelectedProcessor(1);
    ASSERT_TRUE(generator.generatePaths());
    EXPECT_FALSE(processor.engine.inputSnapshot.isOpen());
    EXPECT_EQ(openOf(0), outputOnly); // what enters stage 1
    EXPECT_EQ(openOf(1), all);

    {
        PathGenerator other(processor);
        other.setSelectedProcessor(3);
        ASSERT_TRUE(other.generatePaths());
        EXPECT_EQ(openOf(3), all);
    }
    EXPECT_EQ(openOf(3), none);
    EXPECT_EQ(openOf(2), none);
}

TEST_F(GeneratorOnProcessor, BusyPreparationSkipsTheBuildAndKeepsTheRequest)
{
    const int bins = processor.engine.numBins;
    publishFlat(processor.engine.inputSnapshot, {-10.0f, -10.0f}, bins);
    ASSERT_TRUE(generator.generatePaths());
    const auto before = generator.slots[0].front().getBounds();
    generator.requestFrame();

    std::atomic<bool> held{false}, release{false};
    std::thread preparing(
        [&]
        {
            const juce::ScopedLock sl(processor.preparationSection);
            held = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    while (!held)
        std::this_thread::yield();

    EXPECT_FALSE(generator.generatePaths());
    EXPECT_TRUE(generator.frameRequested);
    EXPECT_EQ(generator.slots[0].front().getBounds(), before);

    // The running thread waits between its tries instead of spinning a core on the held section.
    generator.startThread();
    const auto cpuBefore = test::processCpuSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double cpuSeconds = test::processCpuSeconds() - cpuBefore;
    EXPECT_LT(cpuSeconds, 0.15);
    EXPECT_TRUE(generator.frameRequested);

    release = true;
    preparing.join();
    test::waitUntil([&] { return !generator.frameRequested; });
    EXPECT_FALSE(generator.frameRequested); // built once the section was free
    generator.stopThread(1000);
}

// A bypassed stage publishes nothing, however long it stays so. Selected while bypassed, it shows
// what its spectra hold: the last ones it published, or the 0 dB lines of a reset (the power
// button's, or the preparation's when the display never showed the stage).
TEST(GeneratorWithAudio, BypassedSelectedStageShowsItsLastOrResetSpectra)
{
    struct Case
    {
        const char* what;
        bool shownBefore; // the display showed the stage before it was bypassed
        bool powerButton; // bypassed by the stage tab's button, which resets the spectra
        bool zeroDbLines; // else the last published spectra
    };
    const Case cases[] = {
        {"bypassed by the host after being shown", true, false, false},
        {"bypassed by the power button after being shown", true, true, true},
        {"bypassed before the display ever showed it", false, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        QuorlinthAudioProcessor processor;
        test::applySelections(processor, 2, 0, {});
        processor.prepareToPlay(48000.0, 512);
        test::RunningAudio audio(processor, test::sine(1000.0, 0.5f));
        audio.waitForBlocks(5);

        PathGenerator generator(processor);
        // 100 x 100 pixels: 0 dB at y = 0, -100 dB at y = 100.
        generator.setTransform(juce::AffineTransform::scale(100.0f));
        generator.setMinSpacing(0.02f);
        const auto showStage = [&](int stage)
        {
            generator.setSelectedProcessor(stage);
            ASSERT_TRUE(generator.generatePaths()); // opens the stage's spectra
            audio.waitForBlocks(10);
            ASSERT_TRUE(generator.generatePaths());
        };
        const auto bounds = [&](int slot)
        {
            const juce::SpinLock::ScopedLockType sl(generator.lock);
            return generator.slots[static_cast<size_t>(slot)].front().getBounds();
        };

        auto& stage = *processor.engine.processors[1];
        if (c.shownBefore)
        {
            showStage(1);
            ASSERT_GT(bounds(3).getHeight(), 10.0f); // the sine's spectrum
        }
        showStage(0);
        stage.parameters.bypass.setValueWithGesture(1.0f);
        if (c.powerButton)
            for (auto* snapshot : {&stage.inputSnapshot, &stage.gainSnapshot, &stage.outputSnapshot})
                snapshot->reset();
        audio.waitForBlocks(10);

        showStage(1);
        for (int slot = 1; slot < PathGenerator::numSlots; ++slot)
        {
            const auto b = bounds(slot);
            ASSERT_FALSE(b.isEmpty()) << "slot " << slot;
            if (c.zeroDbLines)
            {
                EXPECT_NEAR(b.getCentreY(), 0.0f, 0.6f) << "slot " << slot;
                EXPECT_NEAR(b.getHeight(), 1.5f, 0.2f) << "slot " << slot;
            }
        }
        if (!c.zeroDbLines)
        {
            for (int slot : {1, 3})
                EXPECT_GT(bounds(slot).getHeight(), 10.0f) << "slot " << slot;
        }
    }
}

// The window holds the front paths while it paints them: a finished set waits for the paint to
// end without the thread spinning a core, and is swapped in whole once it has.
TEST_F(GeneratorOnProcessor, APaintHoldingThePathsKeepsTheNewSetWaitingWithoutSpinning)
{
    const int bins = processor.engine.numBins;
    publishFlat(processor.engine.inputSnapshot, {-10.0f, -10.0f}, bins);
    ASSERT_TRUE(generator.generatePaths());
    const float before = frontY(0);
    generator.startThread();
    publishFlat(processor.engine.inputSnapshot, {-40.0f, -40.0f}, bins);
    // Clock time for the smoothing to move the new curve visibly.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    {
        const juce::SpinLock::ScopedLockType painting(generator.lock);
        generator.requestFrame();
        const auto cpuBefore = test::processCpuSeconds();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_LT(test::processCpuSeconds() - cpuBefore, 0.15);
        EXPECT_TRUE(generator.frameRequested);
        EXPECT_FLOAT_EQ(middleY(generator.slots[0].front()), before);
    }
    test::waitUntil([&] { return !generator.frameRequested; });
    EXPECT_FALSE(generator.frameRequested);
    EXPECT_GT(frontY(0), before); // the new, lower level
    generator.stopThread(1000);
}

TEST(PathGeneratorLifecycle, BeforeFirstPreparationNothingIsBuiltAndTheThreadStops)
{
    QuorlinthAudioProcessor processor;
    {
        PathGenerator generator(processor);
        EXPECT_TRUE(generator.generatePaths()); // defined axis, snapshots without rows
        for (auto& slot : generator.slots)
            EXPECT_TRUE(slot.front().isEmpty());
        generator.startThread();
        generator.requestFrame();
        test::waitUntil([] { return PathGenerator::getNumRunningThreads() != 0; });
        EXPECT_EQ(PathGenerator::getNumRunningThreads(), 1);
    }
    EXPECT_EQ(PathGenerator::getNumRunningThreads(), 0);
}
} // namespace
