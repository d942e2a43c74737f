#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <vector>

namespace vnt
{
/** Hands decibel spectra from the processing thread to the display thread without making the
    processing side wait: the writer fills `writeBuffer` at its own pace and publishes it with a
    pointer exchange; the reader takes the newest published buffer with another exchange.

    Writer: fill rows of `*writeBuffer` (directly or with `writeMagnitudes`), then `publish`.
    Reader: `fetch`, then read the returned rows and `displayLevels` without a lock.

    Rows cost the writer a decibel conversion per bin, so it writes them only while a reader has
    the snapshot open (`isOpen`): the reader's first `fetch` opens it, `close` ends that. Rows
    published before the opening may be arbitrarily old, so they are dropped: an opening fetch, and
    every fetch after it until the writer has published, returns no rows. Unless the writer has
    said that it makes no frames for now (`setWriterIdle`, a bypassed stage): then nothing newer
    will come, and the opening fetch returns the rows held, the last published or those of a reset.

    `displayLevels` belongs to the reader alone: `reset` may run on any thread, so it only records
    the new size, and the reader's next `fetch` brings the levels to that many zeros. */
class SpectrumSnapshot
{
public:
    using Rows = std::vector<std::vector<float>>;

    SpectrumSnapshot() = default;
    SpectrumSnapshot(const SpectrumSnapshot&) = delete;
    SpectrumSnapshot& operator=(const SpectrumSnapshot&) = delete;

    /** Sizes the write and ready buffers to `numChannels` x `numBins` zeros; the next `fetch`
        delivers zeros until a new frame is published. Reuses storage when the shape is unchanged. */
    void reset();

    /** Writes one frame of interleaved complex spectra (re, im per bin; the bin count is half the
        block's sample count) as decibels of |z| * scale, floored at -100, into the write buffer. */
    void writeMagnitudes(const juce::dsp::AudioBlock<float>& spectra, float scale) noexcept;

    /** Makes the write buffer the newest published one. */
    void publish() noexcept;

    /** The reader's step: opens the snapshot and returns the newest published rows, valid and
        unchanged until the next `fetch`; none while nothing was published since the opening. After a
        reset it also resizes and zeroes `displayLevels` (may allocate then). */
    const Rows& fetch();

    /** The reader no longer reads: the writer stops making rows until the next `fetch`. */
    void close() noexcept { open.store(false, std::memory_order_relaxed); }

    /** Whether a reader reads: the writer's question before it makes a frame's rows. */
    bool isOpen() const noexcept { return open.load(std::memory_order_relaxed); }

    /** The writer's word, once per frame it skips or makes: whether it makes no frames for now.
        Publishing counts as making them. */
    void setWriterIdle(bool idle) noexcept
    {
        if (writerIdle.load(std::memory_order_relaxed) != idle)
            writerIdle.store(idle, std::memory_order_relaxed);
    }

    /** Decibels of the magnitudes of `numBins` interleaved complex values times `scale`, floored
        at -100 (also for zero, negative and NaN magnitudes). Accurate to within 0.0001 dB. */
    static void magnitudesToDecibels(const float* interleaved, float* decibels, int numBins, float scale) noexcept;

    /** The reader's time-smoothed levels of this snapshot; touched only by the reader's thread. */
    std::vector<float> displayLevels;
    int numChannels = 0;
    int numBins = 0;
    std::array<Rows, 3> buffers;
    Rows* readBuffer = &buffers[0];
    Rows* writeBuffer = &buffers[1];
    Rows* readyBuffer = &buffers[2];
    bool newData = false;
    bool wasReset = false;
    juce::SpinLock lock;

private:
    // Set by `reset` under the lock, consumed by the reader's `fetch`.
    bool levelsReset = false;
    int levelsSize = 0;
    std::atomic<bool> open{false};
    std::atomic<bool> writerIdle{false};
    // The reader's own: whether its read buffer holds rows made since the opening.
    bool readerHasRows = false;
    const Rows noRows{};
};
} // namespace vnt
