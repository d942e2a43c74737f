/*
 * Implements a double-precision, per-bin model of one stage. The constructor sizes per-channel,
 * per-bin state: gains, delay lines, LFO and oscillator phases and frequencies. Each processFrame
 * call scales the bins by the input curve and measures their magnitudes, from the sidechain if
 * asked. It then takes one of five roads by type, records input, gain and output levels in dB, and
 * applies the output curve. State carries over between calls for each channel, while previousType
 * is shared by all channels.
 */
#include "ReferenceStage.h"

#include <algorithm>
#include <cmath>

namespace test
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double twoPi = 2.0 * pi;

// Maps a curve value onto -100 to 0 dB, with 0 meaning no threshold. For example, 0.5 gives -50
// dB, about 0.00316.
double thresholdLevel(double t)
{
    const double db = t * 100.0 - 100.0;
    return db > -100.0 ? std::pow(10.0, db / 20.0) : 0.0;
}

/** The phase of z; an exact zero (of either sign in either part) has phase 0, since the signs of
    a silent entry's zeros carry no meaning. */
double phaseOf(std::complex<double> z)
{
    return z == std::complex<double>() ? 0.0 : std::arg(z);
}

/** One-pole step of `value` towards `target`. */
double step(double value, double target, double rising, double falling)
{
    // Uses the rising coefficient when the target is above the value. The value keeps a fraction c
    // of its distance to the target: from 0 towards 1 with c = 0.9, it gives 0.1.
    const double c = target > value ? rising : falling;
    return target + (value - target) * c;
}
} // namespace

ReferenceStage::ReferenceStage(double sampleRateToUse, int fftOrder, int hopOrder, int numChannels, juce::int64 seed,
                               int type)
    : sampleRate(static_cast<float>(sampleRateToUse)), random(seed)
{
    // The hop is capped at the transform size. At 48 kHz with order 11 and hop order 8, the hop is
    // 256, frameRate 187.5, and lineLength 2 × 187.5 + 1 = 376 frames.
    fftSize = 1 << fftOrder;
    hopSize = std::min(1 << hopOrder, fftSize);
    numBins = fftSize / 2 + 1;
    // The frame rate goes through float, so the model follows float rounding.
    frameRate = static_cast<double>(static_cast<float>(sampleRateToUse / hopSize));
    lineLength = static_cast<int>(2.0 * frameRate) + 1;

    const auto channels = static_cast<size_t>(numChannels);
    const auto bins = static_cast<size_t>(numBins);
    // Type 4 starts its gains, which serve as oscillator amplitudes, at zero; every other type
    // starts at unity.
    gain.assign(channels, std::vector<double>(bins, type == 4 ? 0.0 : 1.0));
    lfo.assign(channels, std::vector<double>(bins));
    oscillatorFrequency.assign(channels, std::vector<double>(bins));
    oscillatorPhase.assign(channels, std::vector<double>(bins));
    lines.assign(channels,
                 std::vector<std::vector<Complex>>(bins, std::vector<Complex>(static_cast<size_t>(lineLength))));
    writeIndex.assign(channels, std::vector<int>(bins, 0));
    inputDb.assign(channels, std::vector<double>(bins));
    gainDb.assign(channels, std::vector<double>(bins));
    outputDb.assign(channels, std::vector<double>(bins));
    for (size_t c = 0; c < channels; ++c)
    {
        // For each channel, all LFO phases are drawn before all oscillator phases; this order
        // fixes which random value each bin receives for a seed.
        for (size_t k = 0; k < bins; ++k)
            lfo[c][k] = random.nextFloat();
        for (size_t k = 0; k < bins; ++k)
        {
            oscillatorFrequency[c][k] = binFrequency(static_cast<int>(k));
            oscillatorPhase[c][k] = random.nextFloat();
        }
    }
}

double ReferenceStage::binFrequency(int k) const
{
    // Computed in float and then widened: bin 1 at 48 kHz and 2048 points is 23.4375 Hz.
    return static_cast<double>(static_cast<float>(k) * sampleRate / static_cast<float>(fftSize));
}

double ReferenceStage::coefficient(double v, double tau) const
{
    // The time grows with v², and zero gives an instant step. With v = 1, tau = 1 and frameRate
    // 187.5, the result is exp(-1 / 187.5) ≈ 0.9947.
    return v == 0.0 ? 0.0 : std::exp(-1.0 / (v * v * tau * frameRate));
}

double ReferenceStage::gainOf(double curveValue)
{
    const double u = 2.0 * curveValue;
    // Doubles the value, then squares it up to 1 and cubes it above, so both pieces meet at 0.5 →
    // 1. Other points are 0.25 → 0.25 and 1 → 8.
    return u <= 1.0 ? u * u : u * u * u;
}

double ReferenceStage::decibels(double x)
{
    // Zero, negative and very small values are all floored at -100 dB.
    return x > 0.0 ? std::max(20.0 * std::log10(x), -100.0) : -100.0;
}

// Runs forward and backward one-pole passes with coefficient sqrt(smooth[k]) and adds them. The
// sum is then rescaled so its largest value equals the input's largest. It reads values[0] and
// values[n - 1], so it needs at least one entry.
void ReferenceStage::smoothAcrossBins(std::vector<double>& values, const std::vector<double>& smooth)
{
    const size_t n = values.size();
    std::vector<double> forward(n), backward(n);
    double p = values[0];
    for (size_t k = 0; k < n; ++k)
    {
        const double c = std::sqrt(smooth[k]);
        p = c * p + (1.0 - c) * values[k];
        forward[k] = p;
    }
    double q = values[n - 1];
    for (size_t k = n; k-- > 0;)
    {
        const double c = std::sqrt(smooth[k]);
        q = c * q + (1.0 - c) * values[k];
        backward[k] = q;
    }
    double inMax = 0.0, outMax = 0.0;
    for (size_t k = 0; k < n; ++k)
    {
        inMax = std::max(inMax, values[k]);
        values[k] = forward[k] + backward[k];
        outMax = std::max(outMax, values[k]);
    }
    // An all-zero result is left unscaled, avoiding a division by zero.
    if (outMax > 0.0)
        for (auto& v : values)
            v *= inMax / outMax;
}

void ReferenceStage::processFrame(int channel, std::vector<Complex>& bins, const std::vector<Complex>* sidechainBins,
                                  int type, bool invert, bool useSidechain, const Curves& curves)
{
    const auto c = static_cast<size_t>(channel);
    const auto n = static_cast<size_t>(numBins);
    const double size = fftSize;
    const auto& I = curves[input];
    const auto& S = curves[smooth];
    const auto& A = curves[amount];
    const auto& T = curves[threshold];
    const auto& At = curves[attack];
    const auto& R = curves[release];
    const auto& O = curves[output];

    for (size_t k = 0; k < n; ++k)
        bins[k] *= gainOf(I[k]);

    // The sidechain is used only when it is supplied and enabled.
    const auto& detection = (sidechainBins != nullptr && useSidechain) ? *sidechainBins : bins;
    std::vector<double> m(n);
    for (size_t k = 0; k < n; ++k)
        m[k] = std::max(1e-24, std::abs(detection[k]) / size);

    // Types 1 to 4 take their own roads; every other type, 0 and 5 included, takes road 0. Only
    // road 0 and road 1 smooth the measured levels across bins.
    const bool gainType = type != 1 && type != 2 && type != 3 && type != 4;
    const int road = (type >= 1 && type <= 4) ? type : 0;
    if (gainType || type == 1)
        smoothAcrossBins(m, S);
    for (size_t k = 0; k < n; ++k)
        inputDb[c][k] = decibels(m[k]);

    // With invert, the result is the dry bin minus the processed one.
    auto mix = [invert](Complex x, Complex y) { return invert ? x - y : y; };

    if (road == 0 || road == 1)
    {
        for (size_t k = 0; k < n; ++k)
        {
            const double thr = thresholdLevel(T[k]);
            double r;
            double rising, falling;
            if (road == 0)
            {
                // Road 0 pulls the level down to the threshold. With m 0.1, threshold 0.01 and
                // amount 0.5, r is 0.1 and the target is 1 + 0.5 × (0.1 - 1) = 0.55. Attack sets
                // the falling coefficient here.
                r = std::min(m[k], thr) / m[k];
                rising = coefficient(R[k], 3.0);
                falling = coefficient(At[k], 1.0);
            }
            else
            {
                // Road 1 lifts the level to the threshold. The lift is scaled by min(1, 2000 m),
                // so a bin at m = 1e-4 gets a fifth of it.
                r = std::max(m[k], thr) / m[k];
                if (r > 1.0)
                    r = 1.0 + std::min(1.0, 2000.0 * m[k]) * (r - 1.0);
                rising = coefficient(At[k], 3.0);
                falling = coefficient(R[k], 1.0);
            }
            const double target = 1.0 + A[k] * (r - 1.0);
            gain[c][k] = step(gain[c][k], target, rising, falling);
            const Complex x = bins[k];
            bins[k] = mix(x, x * gain[c][k]);
            gainDb[c][k] = decibels(gain[c][k]) - (road == 1 ? 100.0 : 0.0);
        }
    }
    else if (road == 2)
    {
        std::vector<double> targets(n);
        for (size_t k = 0; k < n; ++k)
        {
            // Road 2 gates each bin: fully open at or above the threshold, 1 - amount when closed.
            // The targets are smoothed across bins before the gains follow them.
            const double open = thresholdLevel(T[k]) <= m[k] ? 1.0 : 0.0;
            targets[k] = 1.0 + A[k] * (open - 1.0);
        }
        smoothAcrossBins(targets, S);
        for (size_t k = 0; k < n; ++k)
        {
            gain[c][k] = step(gain[c][k], targets[k], coefficient(At[k], 1.0), coefficient(R[k], 3.0));
            const Complex x = bins[k];
            bins[k] = mix(x, x * gain[c][k]);
            gainDb[c][k] = decibels(gain[c][k]);
        }
    }
    else if (road == 3)
    {
        const int length = lineLength;
        for (size_t k = 0; k < n; ++k)
        {
            auto& line = lines[c][k];
            int& w = writeIndex[c][k];
            const double f0 = binFrequency(static_cast<int>(k));
            const double expected = twoPi * f0 / frameRate;
            const double whole = twoPi * std::floor(f0 / frameRate);
            const double s8 = std::pow(S[k], 8.0);
            const double modulation = std::pow(2.0, 0.5 * s8 * std::sin(twoPi * lfo[c][k]));
            // Delay in frames is At² × frameRate, scaled by the LFO by a factor between 2^-0.5 and
            // 2^0.5 when S is 1.
            const double delay = modulation * At[k] * At[k] * frameRate;
            double p = w - delay;
            while (p < 0.0)
                p += length;
            int i0 = static_cast<int>(p);
            const double f = p - i0;
            // A position that reaches the line's end after truncation wraps to cell 0.
            if (i0 >= length) // a position that rounds onto the line's end is its first cell
                i0 -= length;
            const int i1 = i0 + 1 == length ? 0 : i0 + 1;
            const Complex a = line[static_cast<size_t>(i0)], b = line[static_cast<size_t>(i1)];
            // Magnitude is interpolated linearly between the two neighbouring cells. The phase
            // difference is made non-negative and given the whole turns the bin's frequency
            // advances per frame.
            const double rho = std::abs(a) * (1.0 - f) + std::abs(b) * f;
            double delta = phaseOf(b) - phaseOf(a);
            if (delta < 0.0)
                delta += twoPi;
            delta += whole;
            if (expected - phaseOf(b) > pi)
                delta += twoPi;
            double theta = phaseOf(a) + f * delta;
            while (theta > pi)
                theta -= twoPi;
            const Complex delayed = std::polar(rho, theta);
            const Complex feedback = R[k] * delayed;
            const Complex x = bins[k];
            Complex entry = feedback;
            // Only bins above the threshold feed new input into the line, rotated by a random
            // phase scaled by s8; below it, the line only recirculates its feedback.
            if (m[k] > thresholdLevel(T[k]))
            {
                const double u = random.nextFloat();
                entry = (x + feedback) * std::polar(1.0, u * s8 * twoPi);
            }
            // The write index advances before writing, so it always points at the newest entry,
            // and reads sit behind it by the delay.
            w = w + 1 == length ? 0 : w + 1;
            line[static_cast<size_t>(w)] = entry;
            bins[k] = mix(x, A[k] * delayed + (1.0 - A[k]) * x);
            // The LFO phase advances about 0.0117 per frame plus a little noise and wraps into [0,
            // 1).
            lfo[c][k] += 0.011694 + random.nextFloat() * 1.9678e-5;
            while (lfo[c][k] >= 1.0)
                lfo[c][k] -= 1.0;
        }
    }
    else
    {
        // On the first call after another type, every channel's gain is reset to zero, because
        // previousType is shared by all channels.
        if (previousType != 4)
            for (auto& row : gain)
                std::fill(row.begin(), row.end(), 0.0);
        const int length = lineLength;
        const double hertzPerRadian = frameRate / twoPi;
        for (size_t k = 0; k < n; ++k)
        {
            auto& line = lines[c][k];
            int& w = writeIndex[c][k];
            const double f0 = binFrequency(static_cast<int>(k));
            const double expected = twoPi * f0 / frameRate;
            const Complex x = bins[k];
            w = w + 1 == length ? 0 : w + 1;
            line[static_cast<size_t>(w)] = x;
            const double s8 = 1.0 - std::pow(1.0 - S[k], 8.0);
            const bool above = m[k] > thresholdLevel(T[k]);
            if (above)
            {
                // Instantaneous frequency comes from the phase advance between the two newest
                // entries. The bin's expected advance is removed and the rest wrapped into ±π. At
                // frameRate 187.5, one radian is about 29.8 Hz.
                double delta = phaseOf(line[static_cast<size_t>(w)]) -
                               phaseOf(line[static_cast<size_t>(w == 0 ? length - 1 : w - 1)]) - expected;
                delta = std::remainder(delta, twoPi);
                oscillatorFrequency[c][k] = delta * hertzPerRadian + f0;
            }
            // The amplitude follows the measured level above the threshold and decays towards zero
            // below it.
            gain[c][k] = step(gain[c][k], above ? m[k] : 0.0, coefficient(At[k], 1.0), coefficient(R[k], 3.0));
            double phase = oscillatorPhase[c][k] + (oscillatorFrequency[c][k] - f0) / hertzPerRadian + expected;
            phase = std::remainder(phase, twoPi);
            // Above the threshold, the running phase is pulled towards the input's phase by 1 -
            // s8.
            if (above)
                phase = phaseOf(x) * (1.0 - s8) + phase * s8;
            oscillatorPhase[c][k] = phase;
            // The amplitude is multiplied by the transform size to undo the normalisation of m.
            const Complex oscillator = std::polar(size * gain[c][k], phase);
            bins[k] = mix(x, A[k] * oscillator + (1.0 - A[k]) * x);
            gainDb[c][k] = decibels(gain[c][k]);
        }
    }
    previousType = type;

    for (size_t k = 0; k < n; ++k)
    {
        // Output gain is applied after every road, and the output level is measured after it.
        bins[k] *= gainOf(O[k]);
        outputDb[c][k] = decibels(std::abs(bins[k]) / size);
    }
}
} // namespace test
