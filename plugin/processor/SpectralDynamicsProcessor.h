#pragma once

#include "framework/dsp/SpectralProcessor.h"
#include "framework/dsp/SpectrumSnapshot.h"
#include "framework/parameters/Parameter.h"
#include "framework/parameters/ParameterGroup.h"
#include "plugin/processor/ParameterCurve.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

/** One stage of the spectral chain: reshapes each frame's complex spectrum bin by bin according to
    its type and its seven curves, and publishes what it detects, the gain it applies and what it
    outputs.

    Per-bin state is held as flat arrays (one per quantity and channel) rather than as records, so
    that the per-frame passes run over contiguous floats and vectorise. Everything a frame derives
    from curve values alone (gains of the Input and Output curves, threshold levels, one-pole
    coefficients, modulation depths) is cached when a curve is evaluated, not recomputed per frame. */
class SpectralDynamicsProcessor : public vnt::SpectralProcessor
{
public:
    enum class Type
    {
        Downwards = 0,
        Upwards,
        Gate,
        Delay,
        Resonator,
        Morph
    };

    enum CurveIndex
    {
        inputCurve = 0,
        smoothCurve,
        amountCurve,
        thresholdCurve,
        attackCurve,
        releaseCurve,
        outputCurve,
        numCurves
    };

    /** The end defaults of the seven curves, in curve order; also the values that entries added to
        a curve array hold until the curve is evaluated again. */
    static constexpr float curveEndDefaults[numCurves] = {0.5f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.5f};

    /** Bins of the largest transform (2^17 points); the curve arrays reserve this many. */
    static constexpr int maxBins = 65537;

    /** Largest delay-line storage one stage takes. The lines hold two seconds of frames per bin and
        channel, which grows with sample rate and overlap into gigabytes; beyond this the stage's
        "Delay" and "Resonator" types skip their line work instead of failing the host, so only the
        Input and Output curves shape the bins. */
    static constexpr std::size_t delayLineBudgetBytes = std::size_t(512) << 20;

    /** The stage's host parameters: seven curves and four switches. */
    struct Parameters : vnt::ParameterGroup
    {
        Parameters(vnt::AudioProcessorStateHolder* holder, const juce::String& stageId);
        ~Parameters();

        /** Back to the initial settings: switches and end values to their defaults, every node off,
            then the current type's defaults. */
        void reset();
        /** Threshold, Attack and Release flat at the current type's defaults. */
        void applyTypeDefaults();
        /** Sizes every curve array to `numBins` (new entries hold the resting value) and marks every
            curve for evaluation. */
        void resizeCurves(int numBins);

        std::array<ParameterCurve, numCurves> curves;
        std::array<std::vector<float>, numCurves> curveValues;
        vnt::Parameter<Type> type;
        vnt::Parameter<bool> invert;
        vnt::Parameter<bool> sidechain;
        vnt::Parameter<bool> bypass;

    private:
        template <size_t... I>
        static std::array<ParameterCurve, numCurves> makeCurves(vnt::AudioProcessorStateHolder* holder,
                                                                const juce::String& stageId, std::index_sequence<I...>);

        JUCE_DECLARE_WEAK_REFERENCEABLE(Parameters)
        JUCE_DECLARE_NON_COPYABLE(Parameters)
    };

    SpectralDynamicsProcessor(vnt::AudioProcessorStateHolder* holder, const juce::String& id, const juce::String& name);
    ~SpectralDynamicsProcessor() override;

    void prepare(vnt::ProcessSpec spec) override;
    void process(vnt::ProcessContext& context) override;

    /** What the processor calls for every stage at the start of each processed part of a block:
        `parameters.updateAll()` and `computeCurves`, when anything may have changed since the last
        call (a write to one of the stage's parameters, modulation connections present or changed,
        a curve flag left for a later part, other bin positions); otherwise nothing. */
    void refreshParameters(const juce::NormalisableRange<float>& frequencyRange, float lowPosition, float highPosition);

    /** Refreshes the curve parameters and evaluates the curves whose flags were set; returns
        whether any was, since a curve clears one flag per call and may need another.
        `lowPosition` and `highPosition` are the proportions of 20 Hz and 20 kHz on the range. */
    bool computeCurves(const juce::NormalisableRange<float>& frequencyRange, float lowPosition, float highPosition);

    /** Recomputes what frames derive from the curve arrays; needed only after writing
        `parameters.curveValues` directly. */
    void updateCurveCaches();

    /** One channel of one frame, in place: `bins` holds `numBins` complex values as float pairs;
        `sidechainBins` the sidechain's of the same channel, or nullptr. */
    void processFrame(int channel, float* bins, int numBins, const float* sidechainBins);

    /** Multiplies both parts of each bin by the gain of its curve value: 0.5 is unity, 0 silence,
        1 gives +18 dB. */
    static void applyGainCurve(float* bins, const float* curve, int n);
    static float gainOfCurveValue(float v) noexcept
    {
        const float u = 2.0f * v;
        return u <= 1.0f ? u * u : u * u * u;
    }

    /** Two one-pole passes across the bins (forward and backward, coefficient sqrt(smooth)),
        summed and rescaled so that the peak stays the input's peak. */
    static void smoothAcrossBins(float* values, float* forward, float* backward, const float* smooth, int n);

    /** Appends the stage's 578 parameters: seven curves, then "Type", "Invert", "Sidechain", "Bypass". */
    static void addParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& stageId);

    /** Work counts of the curve refresh since construction, for tests that bound the work a block
        costs without a clock. Plain counters: written only by the thread that processes, and read
        by a test on that same thread after processing. */
    struct RefreshCounts
    {
        /** Calls of `refreshParameters` that went past its check and refreshed the parameters. */
        std::uint64_t refreshes = 0;
        /** Curves evaluated over the bins by `computeCurves`. */
        std::uint64_t curveEvaluations = 0;
    };
    const RefreshCounts& getRefreshCounts() const noexcept { return refreshCounts; }

    /** Whether the delay lines could be had at the last preparation. */
    bool hasDelayLines() const noexcept { return delayLinesAvailable; }
    int getNumChannels() const noexcept { return numChannels; }
    int getDelayLineLength() const noexcept { return lineLength; }

    float sampleRate = 0.0f;
    float frameRate = 0.0f;
    int fftSize = 0;
    int hopSize = 0;
    int numBins = 0;
    vnt::SpectrumSnapshot inputSnapshot;
    vnt::SpectrumSnapshot gainSnapshot;
    vnt::SpectrumSnapshot outputSnapshot;
    Parameters parameters;
    /** Every random value of the stage is its next `nextFloat`; public so that a test can seed it. */
    juce::Random random;

    std::vector<float> smoothForward;
    std::vector<float> smoothBackward;
    std::vector<float> magnitudes;
    std::vector<float> binMagnitudes; // |z| of each bin after the Input gain, before detection
    std::vector<float> gateTargets;
    std::vector<float> binFrequencies;

    // Per channel and bin. `gainValues` is the smoothed gain of the gain types and the smoothed
    // level (the oscillator level) of "Resonator".
    std::vector<std::vector<float>> gainValues;
    std::vector<std::vector<float>> lfoPhases;
    std::vector<std::vector<float>> resonatorFrequencies;
    std::vector<std::vector<float>> resonatorPhases;

    /** Delay lines of every channel, in the polar form in which every reader uses them: magnitudes
        and phases apart, so that a frame reads and writes contiguous rows of each. Frame-major:
        entry j of bin k of channel c is at (c * lineLength + j) * numBins + k. Every bin of a
        channel advances together, hence one write index per channel. */
    std::vector<float> lineMagnitudes;
    std::vector<float> linePhases;
    std::vector<int> writeIndices;

    // Per bin, the same for every channel.
    std::vector<float> expectedAdvance;   // 2 pi f / frameRate
    std::vector<float> wholeCycleAdvance; // 2 pi int(f / frameRate)
    std::vector<float> fractionalAdvance; // expectedAdvance less its whole cycles, in 0..2 pi
    float hertzPerRadian = 0.0f;

    Type previousType = static_cast<Type>(-1);

private:
    /** What the bin positions were worked out for; they are worked out again when it changes. */
    struct PositionsKey
    {
        float start = 0.0f, end = 0.0f, low = 0.0f, high = 0.0f;
        int count = -1;
        bool operator==(const PositionsKey& o) const noexcept
        {
            return start == o.start && end == o.end && low == o.low && high == o.high && count == o.count;
        }
    };
    std::vector<float> binPositions;
    PositionsKey positionsKey;
    bool curvesPending = true;
    unsigned seenConnectionChanges = 0;
    RefreshCounts refreshCounts;

    void updateCurveCache(int curve);
    bool allocateState(const vnt::ProcessSpec& spec);
    void releaseState();
    void smoothCached(float* values);

    template <bool invert>
    void finishGains(int channel, float* bins, const float* targets, const float* rising, const float* falling,
                     float decibelOffset);
    template <bool invert> void runDownwards(int channel, float* bins);
    template <bool invert> void runUpwards(int channel, float* bins);
    template <bool invert> void runGate(int channel, float* bins);
    template <bool invert> void runDelay(int channel, float* bins);
    template <bool invert> void runResonator(int channel, float* bins);

    /** The channel's row of `snapshot` to write this frame, or nullptr: `wanted` is the snapshot's
        flag below. */
    float* snapshotRow(vnt::SpectrumSnapshot& snapshot, bool wanted, int channel) noexcept;

    // Which snapshots get rows this frame: those a display has open, on frames it may show. Set
    // by `process`; `processFrame` called on its own writes the rows the last `process` wrote.
    bool inputRows = false, gainRows = false, outputRows = false;

    int numChannels = 0;
    int lineLength = 0;
    bool delayLinesAvailable = false;

    // Caches of curve-derived values, per bin.
    std::vector<float> inputGains;
    std::vector<float> outputGains;
    std::vector<float> smoothRoots;     // sqrt(Smooth)
    bool smoothIsZero = true;           // every Smooth value 0: smoothing changes nothing
    std::vector<float> delayDepths;     // Smooth^8
    bool delayDepthIsZero = true;       // every depth 0: no modulation and no scatter
    std::vector<float> resonatorRuns;   // 1 - (1 - Smooth)^8
    std::vector<float> thresholdLevels; // linear threshold, 0 when Threshold is 0
    std::vector<float> attackFast;      // one-pole coefficients of Attack with 1 s and 3 s
    std::vector<float> attackSlow;
    std::vector<float> releaseFast; // and of Release
    std::vector<float> releaseSlow;
    std::vector<float> delayFrames; // Attack^2 x frameRate

    // Scratch of the "Delay" road, per bin.
    std::vector<int> readIndices; // the lines' read indices, then where each bin's draws are
    std::vector<float> scratch[12];
    std::vector<float> randomDraws;       // two per bin at most
    std::vector<std::int32_t> randomBits; // the generator's raw values behind them

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SpectralDynamicsProcessor)
};
