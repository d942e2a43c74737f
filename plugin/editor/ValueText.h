#pragma once

#include "plugin/processor/SpectralDynamicsProcessor.h"

#include <juce_core/juce_core.h>

/** Short texts for frequencies, node positions, times and curve values, and their readings back.

    Number texts use the decimal point and no digit grouping; "n decimals" is fixed notation rounded
    to nearest. A value that is not a finite number formats as "-" (followed by the unit where there
    is one), except on a gain curve, where it shows the floor of -100.0 dB.

    No value: `parsePosition` and `parseCurveValue` return NaN when the text gives no usable value
    (no number at its start, a negative frequency or time, a frequency of 0, a result too large for
    a float). Callers that write the result to a parameter must then keep the parameter's value;
    test with `std::isfinite`. Every other result is returned unclipped: the parameter written to
    limits it to its range.

    All functions are free of state and may be called from any thread. */

/** Compact frequency text without unit: "0.50", "10.0", "440", "1k5", "15k". Above 1 kHz the
    hundreds digit is cut, not rounded (1950 gives "1k9"). */
juce::String frequencyToText(float frequency);

/** `frequencyToText` followed by " Hz". */
juce::String frequencyToTextWithUnit(float frequency);

/** Reads a compact frequency text: "1k5" is 1500, "1k5.25" 1500.25, "440.5" 440.5. A "k" counts
    only before the last "." and the part before that "." is taken in whole hertz ("1.5k" is 1.5).
    A text without a number reads as 0; a negative text (a "-" before its number) gives NaN. */
float textToFrequency(const juce::String& text);

/** The frequency text of a display position with " Hz". The display axis runs logarithmically from
    20 Hz at 0 to 20 kHz at 1: "20.0 Hz" at 0, "632 Hz" at 0.5, "20k Hz" at 1. */
juce::String formatPosition(float position);

/** The position of a typed frequency text, unclipped; NaN when it names no frequency above 0. */
float parsePosition(const juce::String& text);

/** A time in milliseconds: whole milliseconds from 100, one decimal above 10, else two, then " ms". */
juce::String formatMilliseconds(float milliseconds);

/** The text of a curve value (0..1) with its unit, for curve `curve` (input, smooth, amount,
    threshold, attack, release, output; any other index is a gain curve) of a stage of `type`. Times
    are the time constants the engine applies for that type. */
juce::String formatCurveValue(SpectralDynamicsProcessor::Type type, int curve, float value);

/** The curve value of a typed text, the inverse of `formatCurveValue` up to the text's rounding.
    Only the number at the start counts (a typed unit is ignored). NaN for no value. */
float parseCurveValue(SpectralDynamicsProcessor::Type type, int curve, const juce::String& text);
