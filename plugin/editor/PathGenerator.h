#pragma once

#include "framework/dsp/SpectrumSnapshot.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>
#include <vector>

class QuorlinthAudioProcessor;

/** Turns the engine's published decibel spectra into the four curves of the spectrum display on a
    thread of its own, so that the window's paint only fills ready outlines.

    For the selected stage: slot 0 the spectrum entering it (the output of the nearest stage before
    it that is not bypassed, else the chain's input), slot 1 its input (detection) spectrum, slot 2
    its gain change, slot 3 its output. Each curve is smoothed in time (35 ms on clock time), averaged
    over the channels, laid on the display's axes (20 Hz … 20 kHz as 0 … 1, 0 dB … -100 dB as 0 … 1),
    thinned to one point or point pair per `minSpacing` while keeping narrow peaks, and stroked into
    an outline in window pixels.

    The window asks for one set per paint (`frameRequested`, under `lock`); the thread builds only
    on request and sleeps in between, so nothing is built while nobody paints. The paint holds
    `lock` while it fills the front paths: a finished set waits for it without spinning. While the
    window is hidden (`suspend`) the thread closes the snapshots it read, so that the audio thread
    makes no rows for it either, until the next request. */
class PathGenerator : public juce::Thread
{
public:
    static constexpr int numSlots = 4;

    /** Two paths per curve: the window fills the front one while the thread writes the back one. */
    struct CurveSlot
    {
        bool frontIsFirst = false;
        juce::Path first;
        juce::Path second;

        juce::Path& front() noexcept { return frontIsFirst ? first : second; }
        juce::Path& back() noexcept { return frontIsFirst ? second : first; }
    };

    explicit PathGenerator(QuorlinthAudioProcessor& processor);
    /** Stops the thread, waiting up to one second. */
    ~PathGenerator() override;

    void run() override;

    /** Builds one set of curves and swaps them in. Returns false, leaving the request set and the
        front paths alone, when the engine is being prepared again. */
    bool generatePaths();

    /** Rebuilds `path` as the centre line of one curve in normalised display units from the
        snapshot's newest rows, smoothing the snapshot's `displayLevels` over `elapsedMs`. Bins lie
        linearly over `range` (as the engine evaluates its curves); on the display, t0 of the range's
        0 … 1 scale lies at 0 and t0 + span at 1. Points closer than `spacing` to the last one only
        widen a vertical stroke. Returns false, leaving the path alone, when the snapshot has no rows
        yet. Call only from the one thread that reads the snapshot. */
    bool buildSpectrumPath(juce::Path& path, vnt::SpectrumSnapshot& snapshot, double elapsedMs,
                           const juce::NormalisableRange<float>& range, float t0, float span, float spacing);

    // Written by the window on the message thread, read by the thread at its next build: a build may
    // use values one layout or one paint old.
    void setTransform(const juce::AffineTransform& t) noexcept;
    juce::AffineTransform getTransform() const noexcept;
    void setMinSpacing(float spacing) noexcept { minSpacing.store(spacing, std::memory_order_relaxed); }
    void setStrokeAccuracy(float accuracy) noexcept { strokeAccuracy.store(accuracy, std::memory_order_relaxed); }
    /** The stage whose curves are built; read from the state on the message thread, since the
        state's trees may not be read from this thread. Limited to the chain's stages at each build. */
    void setSelectedProcessor(int slot) noexcept { selectedProcessor.store(slot, std::memory_order_relaxed); }

    /** Asks for a new set and wakes the thread. The window calls it while holding `lock`. */
    void requestFrame() noexcept;

    /** Nobody will paint for a while: drops a pending request, and the thread closes the snapshots
        it read once it is idle. The next `requestFrame` opens them again. */
    void suspend() noexcept;

    /** Sets built since construction, for measurements and tests. */
    int getNumBuilds() const noexcept { return numBuilds.load(std::memory_order_relaxed); }

    /** Threads of any generator currently inside `run`. */
    static int getNumRunningThreads() noexcept { return runningThreads.load(); }

    std::array<CurveSlot, numSlots> slots;
    juce::SpinLock lock;
    QuorlinthAudioProcessor* const processor;
    std::atomic<bool> frameRequested{true};

    /** How long a busy engine preparation, or a paint holding the front paths, makes the thread
        wait before it tries again. */
    static constexpr int retryDelayMs = 2;
    static constexpr int swapRetryDelayMs = 1;
    /** Longest clock step one build smooths over: a clock that jumps (or steps back) moves the
        levels at most to their new value, never past it. */
    static constexpr double maxElapsedMs = 500.0;

private:
    /** Clears the request when there is nothing to build, so that the thread goes back to waiting. */
    bool answerWithoutCurves();
    /** Makes the finished back paths the front ones once no paint holds them; false when the
        thread is asked to exit first. */
    bool swapWhenFree();
    void closeSnapshots() noexcept;
    const std::vector<float>& binPositions(int numBins, const juce::NormalisableRange<float>& range, float t0,
                                           float span);

    std::array<std::atomic<float>, 6> transform;
    std::atomic<float> strokeAccuracy{1.0f};
    std::atomic<float> minSpacing{0.0f};
    std::atomic<int> selectedProcessor{0};
    std::atomic<bool> suspendRequested{false};
    std::atomic<int> numBuilds{0};
    juce::int64 lastTimeMs = 0;
    /** The snapshots the last build read; they stay open until no build reads them. */
    std::array<vnt::SpectrumSnapshot*, numSlots> openSnapshots{};

    // Owned by the thread: the centre lines before stroking and the bins' display positions with
    // what they were computed for.
    std::array<juce::Path, numSlots> centreLines;
    std::vector<float> binX;
    struct PositionsKey
    {
        int numBins = -1;
        float start = 0.0f, end = 0.0f, t0 = 0.0f, span = 0.0f;
        bool operator==(const PositionsKey& o) const noexcept
        {
            return numBins == o.numBins && start == o.start && end == o.end && t0 == o.t0 && span == o.span;
        }
    };
    PositionsKey positionsKey;

    static std::atomic<int> runningThreads;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PathGenerator)
};
