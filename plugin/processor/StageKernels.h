#pragma once

#include <cstdint>

/** The per-bin passes of a stage's frame, compiled once for the baseline instruction set (SSE2 on
    x86-64, NEON on AArch64) and, on x86-64, once more for AVX2 (StageKernels.inl, included by
    StageKernels.cpp and StageKernelsAvx2.cpp). `chosen()` picks one table at its first call; both
    give the same results, bit for bit. Complex values are float pairs (re, im); `n` counts bins.

    Delay lines are held in polar form, magnitudes and phases apart; a line entry's magnitude is
    limited to 1e18 (which keeps its square finite) and flushed to 0 below 1e-30. */
struct StageKernels
{
    /** The Input gain; a non-finite part (a host's NaN, an overflow upstream) becomes silence, so
        that nothing non-finite reaches the per-bin state. Writes each bin's magnitude after it, and
        the detection from it (as `detectFromBins` would from the gained bins). */
    void (*applyInputGain)(float* bins, const float* gains, float* binMagnitudes, float* detection, float scale,
                           int n) noexcept;

    /** Detection magnitudes |z| scale of complex bins (a sidechain's), floored at 1e-24 (a
        non-finite value lands there) and limited to 1e30, which keeps ratios and the sums of the
        smoothing finite. */
    void (*detectFromBins)(const float* bins, float* detection, float scale, int n) noexcept;

    /** max(20 log10 v, -100) + offset of each value (-100 + offset for v <= 0 or NaN). */
    void (*amplitudeDecibels)(const float* values, float* row, float offset, int n) noexcept;

    void (*applyOutputGain)(float* bins, const float* gains, int n) noexcept;

    /** Gain targets of the gain types from the detection `m`, the linear thresholds and Amount. */
    void (*downwardsTargets)(const float* m, const float* threshold, const float* amount, float* targets,
                             int n) noexcept;
    void (*upwardsTargets)(const float* m, const float* threshold, const float* amount, float* targets, int n) noexcept;
    void (*gateTargets)(const float* m, const float* threshold, const float* amount, float* targets, int n) noexcept;

    /** The one-pole step of every bin's gain towards its target (coefficient `rising` where the
        target is above the gain), applied to the bins; indexed by "Invert", which applies the part
        the gain removes instead. The Output gain follows, as `applyOutputGain` would apply it. */
    void (*stepGains[2])(float* bins, const float* outputGains, float* gains, const float* targets, const float* rising,
                         const float* falling, int n) noexcept;

    /** Read indices and fractions of the delay lines for a delay of `frames`, stretched by the
        modulation 2^(depth sin(2 pi phase) / 2) where indexed 1 (index 0: no modulation). */
    void (*readPositions[2])(const float* phases, const float* depth, const float* frames, int writeIndex, int length,
                             float endMargin, int* readIndex, float* fraction, int n) noexcept;

    /** The line entries at each bin's read index and the one after it (`line` points at the
        channel's first row; rows of `n` entries, `length` of them). */
    void (*gatherEntries)(const float* lineMagnitude, const float* linePhase, const int* readIndex, int length,
                          float* aMagnitude, float* aPhase, float* bMagnitude, float* bPhase, int n) noexcept;

    /** Whether every read index equals the first. */
    bool (*sameIndex)(const int* readIndex, int n) noexcept;

    /** The delayed value of every bin from the two entries around its read position. */
    void (*interpolateDelayed)(const float* fraction, const float* aMagnitude, const float* aPhase,
                               const float* bMagnitude, const float* bPhase, const float* wholeCycles,
                               const float* expected, float* wRe, float* wIm, int n) noexcept;

    /** `count` values of juce::Random's `nextFloat` sequence from the generator state `seed`, into
        `out`, with `bits` as scratch of `count` values; returns the state after them. */
    std::uint64_t (*uniformDraws)(std::uint64_t seed, float* out, std::int32_t* bits, int count) noexcept;

    /** Where each bin's draws are, for the generator's order (per bin the scatter angle's draw only
        above the threshold, then the increment's): the increment's index into the draws, which is
        the bin's own index plus the number of bins up to it above the threshold. Returns that
        number for the whole frame. */
    int (*drawIndices)(const float* m, const float* threshold, std::int32_t* index, int n) noexcept;

    /** Each bin's modulation increment and, indexed 1, scatter angle (only meaningful for a bin
        above the threshold) from the frame's draws and the indices of `drawIndices`. */
    void (*assignDraws[2])(const float* draws, const std::int32_t* index, const float* m, const float* threshold,
                           const float* depth, float* angle, float* increment, int n) noexcept;

    /** The new line entries (input plus feedback, turned by the scatter angle, above the
        threshold; the feedback alone below it) stored in the row, the delayed value mixed into the
        bins and the modulation phases advanced; then the Output gain. Indexed by "Invert", then by
        scatter (index 0: every angle 0). */
    void (*mixDelayed[2][2])(float* bins, const float* outputGains, const float* wRe, const float* wIm,
                             const float* feedback, const float* angle, const float* increment, const float* m,
                             const float* threshold, const float* amount, float* phases, float* rowMagnitude,
                             float* rowPhase, int n) noexcept;

    /** The resonator's oscillators, indexed by "Invert": frequency and level follow the bin while
        it is above the threshold, the output mixes the oscillator into the bin; then the Output
        gain. Also stores the bin as the line's new entry; `previousPhase` (the previous entries'
        phases) is ignored with `sameEntry` (a one-entry line). */
    void (*runOscillators[2])(float* bins, const float* outputGains, float* rowMagnitude, float* rowPhase,
                              const float* binMagnitudes, const float* previousPhase, bool sameEntry, const float* m,
                              const float* threshold, const float* runs, const float* amount, const float* rising,
                              const float* falling, const float* centre, const float* advance, float* levels,
                              float* frequencies, float* phases, float radiansPerHertz, float hertzPerRadian,
                              float scale, int n) noexcept;

    /** The table for the baseline instruction set. */
    static const StageKernels& baseline() noexcept;
    /** The table compiled for AVX2, or nullptr where none is built (off x86-64). Only call its
        functions where `vnt::dsp::hasAvx2()` holds. */
    static const StageKernels* avx2() noexcept;
    /** The AVX2 table where the processor runs it, otherwise the baseline one; chosen once. */
    static const StageKernels& chosen() noexcept;
};
