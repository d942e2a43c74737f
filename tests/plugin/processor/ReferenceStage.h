#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <complex>
#include <vector>

namespace test
{
/** A plain model of one spectral dynamics stage, written straight from the stage's rules without
    any of the engine's shortcuts: double precision, library functions, one bin at a time, per-bin
    lines. Tests feed it the same spectra, curve values and random seed as the engine and compare. */
class ReferenceStage
{
public:
    using Complex = std::complex<double>;
    enum Curve
    {
        input,
        smooth,
        amount,
        threshold,
        attack,
        release,
        output
    };
    /** Per curve, one value per bin. */
    using Curves = std::array<std::vector<double>, 7>;

    /** Draws the random start phases from a generator seeded with `seed`, as the stage's
        preparation does; `type` is the type the stage has when it is prepared. */
    ReferenceStage(double sampleRate, int fftOrder, int hopOrder, int numChannels, juce::int64 seed, int type);

    /** One channel of one frame: `bins` in place; `sidechainBins` null when there is none. */
    void processFrame(int channel, std::vector<Complex>& bins, const std::vector<Complex>* sidechainBins, int type,
                      bool invert, bool useSidechain, const Curves& curves);

    float sampleRate;
    int fftSize, hopSize, numBins, lineLength;
    double frameRate;
    juce::Random random;

    std::vector<std::vector<double>> gain; // per channel and bin: gain, or the oscillator level
    std::vector<std::vector<double>> lfo;  // "Delay" modulation phases, cycles
    std::vector<std::vector<double>> oscillatorFrequency, oscillatorPhase;
    std::vector<std::vector<std::vector<Complex>>> lines; // per channel and bin
    std::vector<std::vector<int>> writeIndex;             // per channel and bin
    int previousType = -1;

    // The display rows of the last call, per channel.
    std::vector<std::vector<double>> inputDb, gainDb, outputDb;

    static double gainOf(double curveValue);
    static double decibels(double x);
    static void smoothAcrossBins(std::vector<double>& values, const std::vector<double>& smooth);

private:
    double binFrequency(int k) const;
    double coefficient(double v, double tau) const;
};
} // namespace test
