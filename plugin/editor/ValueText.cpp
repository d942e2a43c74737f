#include "plugin/editor/ValueText.h"

#include <cmath>
#include <limits>

namespace
{
using Type = SpectralDynamicsProcessor::Type;

constexpr float noValue = std::numeric_limits<float>::quiet_NaN();

/** Display axis ends, Hz. */
constexpr double lowestFrequency = 20.0;
constexpr double highestFrequency = 20000.0;

/** Fixed notation with `decimals` digits after the point; "-" for a value that is not finite. */
juce::String fixedText(double value, int decimals)
{
    if (!std::isfinite(value))
        return "-";
    return juce::String(value, decimals);
}

/** The value truncated towards zero, without a point; "-" for a value that is not finite. */
juce::String integerText(double value)
{
    if (!std::isfinite(value))
        return "-";
    const double whole = std::trunc(value);
    if (std::abs(whole) < 1.0e15)
        return juce::String(static_cast<juce::int64>(whole));
    // Only absurd inputs get here, some beyond the 64-bit integers: the fixed text less its ".0".
    return juce::String(whole, 1).dropLastCharacters(2);
}

/** The number at the start of a text, after leading white space: an optional sign, digits, and
    optionally a point with more digits. Kept as its digits so that it can be scaled by powers of
    ten exactly. No exponent: the value labels never let an "e" through. */
struct LeadingNumber
{
    bool found = false;
    bool negative = false;
    juce::String integerDigits;
    juce::String fractionDigits;

    explicit LeadingNumber(const juce::String& text)
    {
        auto p = text.getCharPointer().findEndOfWhitespace();
        if (*p == '-' || *p == '+')
            negative = p.getAndAdvance() == '-';
        while (p.isDigit())
            integerDigits += p.getAndAdvance();
        if (*p == '.')
        {
            ++p;
            while (p.isDigit())
                fractionDigits += p.getAndAdvance();
        }
        found = integerDigits.isNotEmpty() || fractionDigits.isNotEmpty();
    }

    /** The number, 0 when there is none. */
    double value() const { return read(integerDigits, fractionDigits); }

    /** The number times 1000, formed by moving the point three digits, so that 1.005 gives exactly
        1005 (a binary multiplication would give 1004.999...). */
    double thousandfold() const
    {
        const auto shifted = integerDigits + fractionDigits.substring(0, 3).paddedRight('0', 3);
        return read(shifted, fractionDigits.substring(3));
    }

private:
    double read(const juce::String& whole, const juce::String& fraction) const
    {
        if (!found)
            return 0.0;
        const auto magnitude = (whole.isEmpty() ? juce::String("0") : whole) + "." + fraction + "0";
        const double v = magnitude.getDoubleValue();
        return negative ? -v : v;
    }
};

/** A parse result as a float: NaN when it is not a finite float, and never -0. */
float finish(double value)
{
    const auto result = static_cast<float>(value);
    if (!std::isfinite(result))
        return noValue;
    return result + 0.0f;
}

juce::String percentText(float value)
{
    return fixedText(100.0f * value, 1) + " %";
}

/** The time constant of a time curve value, the square of the value times `scaleMs`. Multiplied
    in this order so that 0.1 on a 1 s scale gives exactly 10 ms. */
juce::String timeText(float value, float scaleMs)
{
    return formatMilliseconds(scaleMs * value * value);
}

/** The decibels of the gain law of the Input and Output curves (0.5 is unity, 1 is +18 dB). */
juce::String gainText(float value)
{
    const float b = 2.0f * value;
    const float g = b <= 1.0f ? b * b : b * b * b;
    float d = g > 0.0f ? 20.0f * std::log10(g) : -100.0f;
    if (!(d >= -100.0f)) // NaN included
        d = -100.0f;
    return fixedText(d, 1) + " dB";
}

/** The inverse of the gain law from decibels; -100 dB and below is silence. */
double gainValue(double decibels)
{
    if (!(decibels > -100.0))
        return 0.0;
    const double g = std::pow(10.0, 0.05 * decibels);
    return g > 1.0 ? 0.5 * std::cbrt(g) : 0.5 * std::sqrt(g);
}

/** The value whose time text is `milliseconds` on a scale of `scaleMs`; a negative time has none. */
double timeValue(double milliseconds, double scaleMs)
{
    if (milliseconds < 0.0)
        return noValue;
    return std::sqrt(milliseconds / scaleMs);
}

// The time scales below are the engine's time constants per type: "Upwards" rises over At^2 x 3 s
// and falls over R^2 x 1 s; every other type reacts over At^2 x 1 s ("Delay": its delay time) and
// releases over R^2 x 3 s, except "Delay", whose Release is the feedback factor.
float attackScaleMs(Type type)
{
    return type == Type::Upwards ? 3000.0f : 1000.0f;
}

float releaseScaleMs(Type type)
{
    return type == Type::Upwards ? 1000.0f : 3000.0f;
}
} // namespace

juce::String frequencyToText(float frequency)
{
    const float f = frequency;
    if (!std::isfinite(f))
        return "-";
    if (f >= 100.0f && f < 1000.0f)
        return integerText(f);
    if (f < 10.0f)
        return fixedText(f, 2);
    if (f < 100.0f)
        return fixedText(f, 1);

    // Kilohertz: the hundreds digit after the "k" is cut, not rounded, and only below 10 kHz.
    const float r = std::round(f);
    const float thousands = r / 1000.0f;
    const float n = std::trunc(thousands);
    if (n >= 10.0f)
        return integerText(n) + "k";
    const float hundreds = std::trunc(std::round((thousands - n) * 1000.0f) * 0.01f);
    return integerText(n) + "k" + integerText(hundreds);
}

juce::String frequencyToTextWithUnit(float frequency)
{
    return frequencyToText(frequency) + " Hz";
}

float textToFrequency(const juce::String& text)
{
    // Only the last "." separates a fraction; a "." at the very start leaves the whole text as
    // the whole-hertz part.
    const int lastPoint = text.lastIndexOfChar('.');
    const auto wholePart = lastPoint >= 0 ? text.substring(0, lastPoint) : text;
    const bool hasFraction = lastPoint > 0;

    const bool kilo = wholePart.containsAnyOf("kK");
    const LeadingNumber whole(wholePart.replaceCharacters("kK", ".."));
    // A negative frequency means nothing; "-0.5" would otherwise read as +0.5.
    if (whole.found && whole.negative)
        return noValue;

    double v = std::trunc(kilo ? whole.thousandfold() : whole.value());
    if (hasFraction)
        v += LeadingNumber(text.substring(lastPoint)).value();
    return finish(v);
}

juce::String formatPosition(float position)
{
    const double frequency = lowestFrequency * std::pow(highestFrequency / lowestFrequency, position);
    return frequencyToTextWithUnit(static_cast<float>(frequency));
}

float parsePosition(const juce::String& text)
{
    const float f = textToFrequency(text);
    // No text, 0 Hz and negative frequencies have no place on a logarithmic axis.
    if (!(f > 0.0f))
        return noValue;
    const double low = std::log10(lowestFrequency);
    return finish((std::log10(static_cast<double>(f)) - low) / (std::log10(highestFrequency) - low));
}

juce::String formatMilliseconds(float milliseconds)
{
    const float ms = milliseconds;
    if (!std::isfinite(ms))
        return "- ms";
    if (ms >= 100.0f)
        return integerText(ms) + " ms";
    if (ms > 10.0f)
        return fixedText(ms, 1) + " ms";
    return fixedText(ms, 2) + " ms";
}

juce::String formatCurveValue(Type type, int curve, float value)
{
    switch (curve)
    {
    case SpectralDynamicsProcessor::smoothCurve:
    case SpectralDynamicsProcessor::amountCurve:
        return percentText(value);
    case SpectralDynamicsProcessor::thresholdCurve:
        return fixedText(100.0f * value - 100.0f, 1) + " dB";
    case SpectralDynamicsProcessor::attackCurve:
        return timeText(value, attackScaleMs(type));
    case SpectralDynamicsProcessor::releaseCurve:
        return type == Type::Delay ? percentText(value) : timeText(value, releaseScaleMs(type));
    default:
        return gainText(value);
    }
}

float parseCurveValue(Type type, int curve, const juce::String& text)
{
    const LeadingNumber number(text);
    if (!number.found)
        return noValue;
    const double v = number.value();

    switch (curve)
    {
    case SpectralDynamicsProcessor::smoothCurve:
    case SpectralDynamicsProcessor::amountCurve:
        return finish(0.01 * v);
    case SpectralDynamicsProcessor::thresholdCurve:
        return finish((v + 100.0) / 100.0);
    case SpectralDynamicsProcessor::attackCurve:
        return finish(timeValue(v, attackScaleMs(type)));
    case SpectralDynamicsProcessor::releaseCurve:
        return finish(type == Type::Delay ? 0.01 * v : timeValue(v, releaseScaleMs(type)));
    default:
        return finish(gainValue(v));
    }
}
