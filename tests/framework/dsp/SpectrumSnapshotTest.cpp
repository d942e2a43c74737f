/*
 * Tests a snapshot that hands rows of per-channel decibel levels from a writer to a reader through
 * three buffers: the writer fills writeBuffer and calls publish, the reader calls fetch and also
 * owns displayLevels. The reader's fetch opens the snapshot and close ends that. What an opening
 * fetch shows depends on whether the writer was marked idle. reset zeroes and resizes every buffer
 * to numChannels and numBins, and writeMagnitudes turns interleaved re/im pairs into floored
 * decibels. The last test runs a writer thread against a reading loop to check that every fetched
 * frame is whole and that frames arrive in order.
 */
#include "framework/dsp/SpectrumSnapshot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace
{
using vnt::SpectrumSnapshot;

/** Sizes the snapshot as a preparation does, with a reader holding it open. */
void prepareSnapshot(SpectrumSnapshot& snapshot, int channels, int bins)
{
    // The fetch matters because a reset while closed leaves nothing to fetch (see
    // OpeningDropsRowsPublishedBefore); opening first makes the reset's zeros the rows the next
    // fetch returns.
    if (!snapshot.isOpen())
        snapshot.fetch();
    snapshot.numChannels = channels;
    snapshot.numBins = bins;
    // Sizes the three buffers and displayLevels to the new shape and zeroes them, as the tests
    // below check.
    snapshot.reset();
}

void fillWriteBuffer(SpectrumSnapshot& snapshot, float value)
{
    // Writes straight into the writer's buffer; fetch sees none of it until publish is called.
    for (auto& row : *snapshot.writeBuffer)
        std::fill(row.begin(), row.end(), value);
}

void expectAll(const SpectrumSnapshot::Rows& rows, int channels, int bins, float value)
{
    // ASSERT inside a void helper only returns from the helper, so the test goes on but the
    // failure is still recorded.
    ASSERT_EQ(rows.size(), static_cast<size_t>(channels));
    for (const auto& row : rows)
    {
        ASSERT_EQ(row.size(), static_cast<size_t>(bins));
        for (float v : row)
            ASSERT_EQ(v, value);
    }
}

// Double-precision reference for writeMagnitudes: |re + i·im|·scale in decibels, floored at -100.
// The negated test also sends a NaN magnitude to the floor. Example: re 3, im 4, scale 0.2 gives
// 5·0.2 = 1, which is 0 dB.
float referenceDecibels(double re, double im, double scale)
{
    const double magnitude = std::sqrt(re * re + im * im) * scale;
    if (!(magnitude > 0.0))
        return -100.0f;
    return static_cast<float>(std::max(-100.0, 20.0 * std::log10(magnitude)));
}
} // namespace

// A default-built snapshot has no shape yet, so even an opening fetch yields zero rows.
TEST(SpectrumSnapshot, BuiltEmptyAndFetchesNoRows)
{
    SpectrumSnapshot snapshot;
    EXPECT_TRUE(snapshot.fetch().empty());
    EXPECT_TRUE(snapshot.displayLevels.empty());
}

TEST(SpectrumSnapshot, FetchAfterResetGivesZeros)
{
    SpectrumSnapshot snapshot;
    prepareSnapshot(snapshot, 2, 5);
    expectAll(snapshot.fetch(), 2, 5, 0.0f);
    // displayLevels holds one value per bin, not per channel, and reset zeroes it as well.
    EXPECT_EQ(snapshot.displayLevels, std::vector<float>(5, 0.0f));
}

// Only the last of several unread publishes is delivered; the older frames are skipped, and
// fetching again without a publish returns the same frame.
TEST(SpectrumSnapshot, NewestPublishedFrameWinsAndStays)
{
    SpectrumSnapshot snapshot;
    prepareSnapshot(snapshot, 2, 3);
    for (float frame : {1.0f, 2.0f, 3.0f})
    {
        fillWriteBuffer(snapshot, frame);
        snapshot.publish();
    }
    expectAll(snapshot.fetch(), 2, 3, 3.0f);
    expectAll(snapshot.fetch(), 2, 3, 3.0f);

    fillWriteBuffer(snapshot, 4.0f);
    snapshot.publish();
    expectAll(snapshot.fetch(), 2, 3, 4.0f);
}

// Open state starts at the first fetch, ends at close, and a later fetch reopens it.
TEST(SpectrumSnapshot, OpenFromTheFirstFetchUntilClosed)
{
    SpectrumSnapshot snapshot;
    EXPECT_FALSE(snapshot.isOpen());
    snapshot.fetch();
    EXPECT_TRUE(snapshot.isOpen());
    snapshot.close();
    EXPECT_FALSE(snapshot.isOpen());
    snapshot.fetch();
    EXPECT_TRUE(snapshot.isOpen());
}

// While closed the writer makes no rows, so whatever was published before the opening is of
// unknown age: the reader sees nothing until the writer's next frame.
TEST(SpectrumSnapshot, OpeningDropsRowsPublishedBefore)
{
    // The three ways of reaching a closed snapshot that holds old rows: never read, already read,
    // or zeroed by a reset after closing.
    struct Case
    {
        const char* name;
        bool fetchedBeforeClosing;
        bool resetWhileClosed;
    };
    for (const auto& c :
         {Case{"unread frame", false, false}, Case{"read frame", true, false}, Case{"reset while closed", false, true}})
    {
        SCOPED_TRACE(c.name);
        SpectrumSnapshot snapshot;
        prepareSnapshot(snapshot, 2, 3);
        fillWriteBuffer(snapshot, 1.0f);
        snapshot.publish();
        if (c.fetchedBeforeClosing)
            expectAll(snapshot.fetch(), 2, 3, 1.0f);
        snapshot.close();
        if (c.resetWhileClosed)
            snapshot.reset();

        // Both the reopening fetch and the next one are empty; only the following publish brings
        // rows back.
        EXPECT_TRUE(snapshot.fetch().empty());
        EXPECT_TRUE(snapshot.fetch().empty());
        fillWriteBuffer(snapshot, 2.0f);
        snapshot.publish();
        expectAll(snapshot.fetch(), 2, 3, 2.0f);
    }
}

// A writer that makes no frames for now (a bypassed stage) will not replace what the snapshot
// holds: an opening reader gets those rows at once, the last published or a reset's zeros.
TEST(SpectrumSnapshot, OpeningKeepsTheRowsOfAnIdleWriter)
{
    struct Case
    {
        const char* name;
        bool fetchedBeforeClosing;
        bool resetWhileClosed;
        // The rows an opening reader must get: the published 1.0 frame, or zeros when a reset came
        // after closing.
        float held;
    };
    for (const auto& c : {Case{"unread frame", false, false, 1.0f}, Case{"read frame", true, false, 1.0f},
                          Case{"reset while closed", false, true, 0.0f}})
    {
        SCOPED_TRACE(c.name);
        SpectrumSnapshot snapshot;
        prepareSnapshot(snapshot, 2, 3);
        fillWriteBuffer(snapshot, 1.0f);
        snapshot.publish();
        if (c.fetchedBeforeClosing)
            expectAll(snapshot.fetch(), 2, 3, 1.0f);
        snapshot.close();
        fillWriteBuffer(snapshot, 7.0f); // the writer's next frame, never published
        // Marking the writer idle makes the reopening fetch hand over the held rows instead of
        // waiting; the unpublished 7.0 values never show.
        snapshot.setWriterIdle(true);
        if (c.resetWhileClosed)
            snapshot.reset();

        expectAll(snapshot.fetch(), 2, 3, c.held);
        expectAll(snapshot.fetch(), 2, 3, c.held);

        // Publishing ends the idleness: the next opening waits for a frame again.
        fillWriteBuffer(snapshot, 2.0f);
        snapshot.publish();
        expectAll(snapshot.fetch(), 2, 3, 2.0f);
        snapshot.close();
        // Closing again after a publish brings back the waiting behaviour, so the reopening fetch
        // is empty.
        EXPECT_TRUE(snapshot.fetch().empty());
    }

    // A writer that says it makes frames again is waited for as well.
    SpectrumSnapshot snapshot;
    prepareSnapshot(snapshot, 1, 2);
    snapshot.close();
    snapshot.setWriterIdle(true);
    // Clearing the idle flag again before reopening restores the wait, even though nothing was
    // published in between.
    snapshot.setWriterIdle(false);
    EXPECT_TRUE(snapshot.fetch().empty());
}

// Checks that fetch, publish and reset, in any mix, never make two of the three buffer pointers
// equal. With this schedule, step 0 fetches and resets, step 5 publishes and resets, and step 10
// publishes and resets.
TEST(SpectrumSnapshot, PointersAlwaysNameThreeDifferentBuffers)
{
    SpectrumSnapshot snapshot;
    prepareSnapshot(snapshot, 1, 2);
    for (int step = 0; step < 12; ++step)
    {
        if (step % 3 == 0)
            snapshot.fetch();
        else
            snapshot.publish();
        if (step % 5 == 0)
            snapshot.reset();
        EXPECT_NE(snapshot.readBuffer, snapshot.writeBuffer);
        EXPECT_NE(snapshot.readBuffer, snapshot.readyBuffer);
        EXPECT_NE(snapshot.writeBuffer, snapshot.readyBuffer);
    }
}

// A reset between publish and fetch discards the published 8.0 frame and the reader's edited
// displayLevels, so fetch returns zeros.
TEST(SpectrumSnapshot, ResetBetweenPublishAndFetchDeliversZeros)
{
    SpectrumSnapshot snapshot;
    prepareSnapshot(snapshot, 2, 4);
    fillWriteBuffer(snapshot, 7.0f);
    snapshot.publish();
    expectAll(snapshot.fetch(), 2, 4, 7.0f);

    fillWriteBuffer(snapshot, 8.0f);
    snapshot.publish();
    snapshot.displayLevels[1] = -30.0f;
    snapshot.reset();
    expectAll(snapshot.fetch(), 2, 4, 0.0f);
    EXPECT_EQ(snapshot.displayLevels, std::vector<float>(4, 0.0f));

    // Without a new frame the zeros stay.
    expectAll(snapshot.fetch(), 2, 4, 0.0f);
}

TEST(SpectrumSnapshot, ResetWithNewShapeResizesEverything)
{
    SpectrumSnapshot snapshot;
    prepareSnapshot(snapshot, 1, 3);
    fillWriteBuffer(snapshot, 1.0f);
    snapshot.publish();
    snapshot.fetch();

    prepareSnapshot(snapshot, 2, 6);
    expectAll(snapshot.fetch(), 2, 6, 0.0f);
    EXPECT_EQ(snapshot.displayLevels.size(), 6u);

    fillWriteBuffer(snapshot, 2.0f);
    snapshot.publish();
    expectAll(snapshot.fetch(), 2, 6, 2.0f);
}

// A reset to the same shape reuses the row storage: the data pointers stay the same, so nothing is
// reallocated.
TEST(SpectrumSnapshot, ResetWithSameShapeKeepsStorage)
{
    SpectrumSnapshot snapshot;
    prepareSnapshot(snapshot, 2, 8);
    const float* writeRow = (*snapshot.writeBuffer)[1].data();
    const float* readyRow = (*snapshot.readyBuffer)[0].data();
    snapshot.reset();
    EXPECT_EQ((*snapshot.writeBuffer)[1].data(), writeRow);
    EXPECT_EQ((*snapshot.readyBuffer)[0].data(), readyRow);
}

TEST(SpectrumSnapshot, WriteMagnitudesFloorsAndScales)
{
    struct Case
    {
        float re, im, scale, expected;
    };
    // Expected levels for one bin: 1e-6 would be -120 dB and is floored, 1e-5 lands exactly on
    // -100, 0.1 gives -20, 1e4 gives 80. A zero scale floors the level, and the last case shows
    // that scale -1 gives the same level as scale 1.
    const Case cases[] = {
        {0.0f, 0.0f, 1.0f, -100.0f},
        {1.0e-6f, 0.0f, 1.0f, -100.0f},
        {0.1f, 0.0f, 1.0f, -20.0f},
        {0.0f, -0.1f, 1.0f, -20.0f},
        {3.0f, 4.0f, 0.2f, 0.0f},
        {512.0f, 0.0f, 1.0f / 512.0f, 0.0f},
        {-2.0f, 0.0f, 5.0f, 20.0f},
        {1.0e-5f, 0.0f, 1.0f, -100.0f},
        {1.0e4f, 0.0f, 1.0f, 80.0f},
        {1.0f, 1.0f, 0.0f, -100.0f},
        {1.0f, 1.0f, -1.0f, referenceDecibels(1.0, 1.0, 1.0)},
    };

    // One row per case plus odd counts so that both the four-wide part and the rest are covered.
    for (int bins : {1, 3, 4, 5, 11})
    {
        SpectrumSnapshot snapshot;
        prepareSnapshot(snapshot, 1, bins);
        for (const auto& c : cases)
        {
            // The block is interleaved, so bin k is read from indexes 2k and 2k+1; only the last
            // bin gets the case and every other bin is zero, which gives -100.
            std::vector<float> block(static_cast<size_t>(bins) * 2, 0.0f);
            block[static_cast<size_t>(bins - 1) * 2] = c.re;
            block[static_cast<size_t>(bins - 1) * 2 + 1] = c.im;
            float* channels[] = {block.data()};
            snapshot.writeMagnitudes(juce::dsp::AudioBlock<float>(channels, 1, block.size()), c.scale);
            const auto& row = (*snapshot.writeBuffer)[0];
            EXPECT_NEAR(row[static_cast<size_t>(bins - 1)], c.expected, 1.0e-4f)
                << "re " << c.re << " im " << c.im << " scale " << c.scale << " bins " << bins;
            for (int k = 0; k + 1 < bins; ++k)
                EXPECT_EQ(row[static_cast<size_t>(k)], -100.0f);
        }
    }
}

TEST(SpectrumSnapshot, WriteMagnitudesIsAccurateOverTheWholeRange)
{
    const int bins = 4103; // every vector width and a scalar rest
    std::vector<float> spectrum(static_cast<size_t>(bins) * 2);
    juce::Random random(42);
    for (auto& v : spectrum)
        v = (random.nextFloat() * 2.0f - 1.0f) * std::pow(10.0f, random.nextFloat() * 14.0f - 8.0f);

    SpectrumSnapshot snapshot;
    prepareSnapshot(snapshot, 1, bins);
    float* channels[] = {spectrum.data()};
    const float scale = 1.0f / 4096.0f;
    snapshot.writeMagnitudes(juce::dsp::AudioBlock<float>(channels, 1, spectrum.size()), scale);

    const auto& row = (*snapshot.writeBuffer)[0];
    for (int k = 0; k < bins; ++k)
    {
        const auto i = static_cast<size_t>(k);
        // Each bin is checked against the double reference to within 1e-3 dB.
        ASSERT_NEAR(row[i], referenceDecibels(spectrum[2 * i], spectrum[2 * i + 1], scale), 1.0e-3f) << "bin " << k;
    }
}

TEST(SpectrumSnapshot, NonFiniteValuesGiveTheFloorOrAFiniteLevel)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Bin pairs: (NaN,0), (0,-NaN) and (NaN,NaN) must floor; (inf,0) and (-inf,1) must only be
    // finite; (1,0) is exactly 0 dB.
    std::vector<float> spectrum = {nan, 0.0f, 0.0f, -nan, nan, nan, inf, 0.0f, 1.0f, 0.0f, -inf, 1.0f};
    SpectrumSnapshot snapshot;
    prepareSnapshot(snapshot, 1, 6);
    float* channels[] = {spectrum.data()};
    snapshot.writeMagnitudes(juce::dsp::AudioBlock<float>(channels, 1, spectrum.size()), 1.0f);
    const auto& row = (*snapshot.writeBuffer)[0];
    EXPECT_EQ(row[0], -100.0f);
    EXPECT_EQ(row[1], -100.0f);
    EXPECT_EQ(row[2], -100.0f);
    EXPECT_TRUE(std::isfinite(row[3]));
    EXPECT_NEAR(row[4], 0.0f, 1.0e-4f);
    EXPECT_TRUE(std::isfinite(row[5]));
}

TEST(SpectrumSnapshot, WriteMagnitudesReadsFromTheBlockStartAndEveryChannel)
{
    std::vector<float> left = {9.0f, 9.0f, 1.0f, 0.0f, 0.1f, 0.0f};
    std::vector<float> right = {9.0f, 9.0f, 0.01f, 0.0f, 10.0f, 0.0f};
    float* channels[] = {left.data(), right.data()};
    const juce::dsp::AudioBlock<float> block(channels, 2, 6);

    SpectrumSnapshot snapshot;
    prepareSnapshot(snapshot, 2, 2);
    // getSubBlock(2) skips the leading 9s, so bin 0 comes from samples 2 and 3. Left gives 1 → 0
    // dB and 0.1 → -20; right gives 0.01 → -40 and 10 → 20.
    snapshot.writeMagnitudes(block.getSubBlock(2), 1.0f);
    snapshot.publish();
    const auto& rows = snapshot.fetch();
    EXPECT_NEAR(rows[0][0], 0.0f, 1.0e-4f);
    EXPECT_NEAR(rows[0][1], -20.0f, 1.0e-4f);
    EXPECT_NEAR(rows[1][0], -40.0f, 1.0e-4f);
    EXPECT_NEAR(rows[1][1], 20.0f, 1.0e-4f);
}

// A writer publishing frames whose every cell holds the frame number and resetting now and then (as
// a re-preparation does), against a reader that must only ever see whole frames in increasing order
// and that works on its display levels meanwhile.
TEST(SpectrumSnapshotConcurrency, ReaderSeesWholeFramesInOrder)
{
    constexpr int channels = 2;
    constexpr int bins = 64;
    SpectrumSnapshot snapshot;
    prepareSnapshot(snapshot, channels, bins);

    std::atomic<bool> done{false};
    std::thread writer(
        [&]
        {
            for (int frame = 1; frame <= 20000; ++frame)
            {
                // Every 97th frame resets first, so the reader may see a zero frame between
                // numbered ones.
                if (frame % 97 == 0)
                    snapshot.reset();
                fillWriteBuffer(snapshot, static_cast<float>(frame));
                snapshot.publish();
            }
            done = true;
        });

    float last = 0.0f;
    bool torn = false;
    bool backwards = false;
    int fetches = 0;
    // The fetches == 0 term makes the loop fetch at least once even if the writer finishes before
    // the reader starts.
    while (!done || fetches == 0)
    {
        const auto& rows = snapshot.fetch();
        ++fetches;
        ASSERT_EQ(rows.size(), static_cast<size_t>(channels));
        // A frame is torn if any cell differs from its first cell, because every cell of a
        // published frame holds the same frame number.
        const float first = rows[0][0];
        for (const auto& row : rows)
            for (float v : row)
                torn = torn || v != first;
        // Zeros come from a reset; any other frame must not be older than the last one seen.
        if (first != 0.0f)
        {
            backwards = backwards || first < last;
            last = first;
        }
        ASSERT_EQ(snapshot.displayLevels.size(), static_cast<size_t>(bins));
        // The reader keeps writing displayLevels while the writer resets, and the size check above
        // requires it to stay at bins throughout.
        for (float& level : snapshot.displayLevels)
            level = level * 0.5f + first;
    }
    writer.join();
    EXPECT_FALSE(torn);
    EXPECT_FALSE(backwards);
}
