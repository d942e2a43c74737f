/*
 * Tests the text conversions the editor shows and reads back: frequencies in a compact k notation,
 * axis positions as frequencies, milliseconds, and the value of each curve in its unit for each
 * stage type. Each formatter and parser is checked against a parameterized table of FormatCase or
 * ParseCase rows, where a NaN marks input that must give no value. Exhaustive loops over whole
 * frequencies, or over 1001 evenly spaced positions, check that a parser reads back what its
 * formatter made, within the text's rounding. The stream operators let a failing row print its
 * input and its expected text.
 */
#include "plugin/editor/ValueText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace
{
using Type = SpectralDynamicsProcessor::Type;
using Curve = SpectralDynamicsProcessor::CurveIndex;

// Every stage type, so the round trip below covers each type's units; a type that is not listed
// here is not checked by that loop.
constexpr Type allTypes[] = {Type::Downwards, Type::Upwards, Type::Gate, Type::Delay, Type::Resonator, Type::Morph};

// Names a type for failure messages; the switch covers each listed type, and "?" comes back only
// for a value outside the enum.
const char* typeName(Type type)
{
    switch (type)
    {
    case Type::Downwards:
        return "Downwards";
    case Type::Upwards:
        return "Upwards";
    case Type::Gate:
        return "Gate";
    case Type::Delay:
        return "Delay";
    case Type::Resonator:
        return "Resonator";
    case Type::Morph:
        return "Morph";
    }
    return "?";
}

/** A number and the text it formats as. */
struct FormatCase
{
    float value;
    const char* text;
};

// Lets googletest print a failing row as its input and expected text, for example 1500 -> "1k5",
// instead of the struct's raw bytes.
std::ostream& operator<<(std::ostream& os, const FormatCase& c)
{
    return os << c.value << " -> \"" << c.text << '"';
}

/** A text and the number read from it. */
struct ParseCase
{
    const char* text;
    float value; // NaN: no value
};

std::ostream& operator<<(std::ostream& os, const ParseCase& c)
{
    return os << '"' << c.text << "\" -> " << c.value;
}

//==============================================================================
class FrequencyToText : public testing::TestWithParam<FormatCase>
{
};

// Both sides are juce::String, so the expected C string and the result are compared by content.
TEST_P(FrequencyToText, GivesTheCompactText)
{
    EXPECT_EQ(frequencyToText(GetParam().value), juce::String(GetParam().text));
}

// The table pins each band: below 10 two decimals, below 100 one decimal, below 1000 whole numbers
// cut down (999.9 shows 999), and from 1000 the thousands, a "k" and the hundreds digit. Rounding
// to the shown decimals can reach the next band's value but keeps its own decimals: 9.999 shows
// "10.00" and 99.96 shows "100.0". From 10000 only whole thousands remain (15500 shows "15k").
// Negatives all take the two-decimal form, so -1500 shows "-1500.00".
INSTANTIATE_TEST_SUITE_P(
    Table, FrequencyToText,
    testing::Values(FormatCase{0.5f, "0.50"}, FormatCase{9.999f, "10.00"}, FormatCase{10.0f, "10.0"},
                    FormatCase{99.96f, "100.0"}, FormatCase{100.0f, "100"}, FormatCase{999.9f, "999"},
                    FormatCase{1000.0f, "1k0"}, FormatCase{1500.0f, "1k5"}, FormatCase{1950.0f, "1k9"},
                    FormatCase{9999.6f, "10k"}, FormatCase{15500.0f, "15k"}, FormatCase{20000.0f, "20k"},
                    // Rounded to whole hertz before the hundreds are cut.
                    FormatCase{1999.5f, "2k0"}, FormatCase{1099.4f, "1k0"},
                    // Negative and not-a-number inputs.
                    FormatCase{0.0f, "0.00"}, FormatCase{-5.0f, "-5.00"}, FormatCase{-1500.0f, "-1500.00"},
                    FormatCase{std::nanf(""), "-"}, FormatCase{INFINITY, "-"}));

// All 9000 whole values from 1000 to 9999: 4567 must show "4k5", with the hundreds digit cut
// rather than rounded, because whole inputs need no rounding to hertz.
TEST(FrequencyToTextDigit, IsTheHundredsDigitOfEveryWholeFrequencyBelowTenKilohertz)
{
    for (int r = 1000; r < 10000; ++r)
    {
        const auto expected = juce::String(r / 1000) + "k" + juce::String((r / 100) % 10);
        ASSERT_EQ(frequencyToText(static_cast<float>(r)), expected) << r;
    }
}

// The unit follows one blank in every band: 1500 gives "1k5 Hz" and 440 gives "440 Hz".
TEST(FrequencyToTextWithUnit, AppendsHertz)
{
    EXPECT_EQ(frequencyToTextWithUnit(1500.0f), "1k5 Hz");
    EXPECT_EQ(frequencyToTextWithUnit(440.0f), "440 Hz");
}

//==============================================================================
class TextToFrequency : public testing::TestWithParam<ParseCase>
{
};

// A NaN in the table means the parser must give NaN; otherwise EXPECT_FLOAT_EQ requires a match
// within a few units in the last place.
TEST_P(TextToFrequency, ReadsTheFrequency)
{
    const float result = textToFrequency(GetParam().text);
    if (std::isnan(GetParam().value))
        EXPECT_TRUE(std::isnan(result)) << result;
    else
        EXPECT_FLOAT_EQ(result, GetParam().value);
}

// The rows pin the k notation: digits after the k are a fraction of a thousand ("1k55" is 1550,
// "k5" is 500), and decimals after them add hertz ("1k5.25" is 1500.25). Case and a typed unit
// don't matter. Empty or digitless text reads as 0, while a leading minus followed by a number
// gives NaN.
INSTANTIATE_TEST_SUITE_P(
    Table, TextToFrequency,
    testing::Values(ParseCase{"1k5", 1500.0f}, ParseCase{"1k55", 1550.0f}, ParseCase{"2k", 2000.0f},
                    ParseCase{"k5", 500.0f}, ParseCase{"440.5", 440.5f}, ParseCase{"1k5.25", 1500.25f},
                    ParseCase{"1.5k", 1.5f}, ParseCase{"1.2.3", 1.3f}, ParseCase{"5.", 5.0f}, ParseCase{".5", 0.0f},
                    ParseCase{"", 0.0f},
                    // Upper-case K, leading blanks, a typed unit.
                    ParseCase{"1K5", 1500.0f}, ParseCase{"  440", 440.0f}, ParseCase{"440 Hz", 440.0f},
                    // The k shifts the digits exactly: no 1004.999... truncated.
                    ParseCase{"1k005", 1005.0f}, ParseCase{"4k1", 4100.0f}, ParseCase{"1k5555", 1555.0f},
                    // Text without a number reads as 0; a negative one has no value.
                    ParseCase{"k", 0.0f}, ParseCase{"-", 0.0f}, ParseCase{"-440", NAN}, ParseCase{"-1k5", NAN},
                    ParseCase{"-0.5", NAN}, ParseCase{"-k5", NAN}));

// Below 1000, every whole frequency shows in full and reads back equal.
TEST(TextToFrequency, ReadsBackEveryWholeFrequencyTextItMakes)
{
    // From 100 Hz to 1 kHz the text is exact; above, it is the frequency cut to the shown digits.
    for (int f = 100; f < 1000; ++f)
        ASSERT_EQ(textToFrequency(frequencyToText(static_cast<float>(f))), static_cast<float>(f)) << f;
    // Stepping by 7 checks 4143 values across both k bands.
    for (int f = 1000; f <= 30000; f += 7)
    {
        // For example, 1234 shows "1k2" and reads back as 1200, while 15505 shows "15k" and reads
        // back as 15000.
        const int shown = f < 10000 ? f / 100 * 100 : f / 1000 * 1000;
        ASSERT_EQ(textToFrequency(frequencyToText(static_cast<float>(f))), static_cast<float>(shown)) << f;
    }
}

//==============================================================================
class FormatPosition : public testing::TestWithParam<FormatCase>
{
};

TEST_P(FormatPosition, ShowsTheFrequencyOfThePosition)
{
    EXPECT_EQ(formatPosition(GetParam().value), juce::String(GetParam().text));
}

// Positions map to 20 x 10^(3x) Hz over three decades: 0 is 20 Hz, 1/3 is 200, 2/3 is 2000 and 1
// is 20000. The middle, 0.5, is 20 x 10^1.5, about 632.5, shown as "632 Hz". -1/3 lies a decade
// below the axis at 2 Hz and still formats.
INSTANTIATE_TEST_SUITE_P(Table, FormatPosition,
                         testing::Values(FormatCase{0.0f, "20.0 Hz"}, FormatCase{0.5f, "632 Hz"},
                                         FormatCase{1.0f, "20k Hz"}, FormatCase{1.0f / 3.0f, "200 Hz"},
                                         FormatCase{2.0f / 3.0f, "2k0 Hz"},
                                         // Beyond the axis: not limited.
                                         FormatCase{-1.0f / 3.0f, "2.00 Hz"}));

class ParsePosition : public testing::TestWithParam<ParseCase>
{
};

// EXPECT_NEAR with 1e-6 allows for the float error of the logarithm.
TEST_P(ParsePosition, GivesThePositionOfTheFrequency)
{
    const float result = parsePosition(GetParam().text);
    if (std::isnan(GetParam().value))
        EXPECT_TRUE(std::isnan(result)) << result;
    else
        EXPECT_NEAR(result, GetParam().value, 1e-6);
}

// The rows invert the mapping as log10(f / 20) / 3: "632" gives log10(31.6) / 3, about 0.5, and
// "200k" gives 4/3. Any text whose frequency is not above 0, including empty and negative text,
// must give NaN, since the logarithm has no value there.
INSTANTIATE_TEST_SUITE_P(Table, ParsePosition,
                         testing::Values(ParseCase{"20", 0.0f}, ParseCase{"20k", 1.0f}, ParseCase{"200", 1.0f / 3.0f},
                                         ParseCase{"2k", 2.0f / 3.0f},
                                         ParseCase{"632", static_cast<float>(std::log10(632.0 / 20.0) / 3.0)},
                                         // Unclipped outside the axis.
                                         ParseCase{"2", -1.0f / 3.0f}, ParseCase{"200k", 4.0f / 3.0f},
                                         // No frequency above 0: no value.
                                         ParseCase{"", NAN}, ParseCase{"0", NAN}, ParseCase{".5", NAN},
                                         ParseCase{"k", NAN}, ParseCase{"-", NAN}, ParseCase{"-1k", NAN},
                                         ParseCase{"-0.5", NAN}, ParseCase{"abc", NAN}));

// Exact equality, not nearness: the two ends must land on 1 and 0 with no float error, so a
// frequency typed at an end of the axis lies on it.
TEST(ParsePosition, TwentyKilohertzIsExactlyTheEndOfTheAxis)
{
    EXPECT_EQ(parsePosition("20k"), 1.0f);
    EXPECT_EQ(parsePosition("20"), 0.0f);
}

TEST(ParsePosition, ReadsBackTheFormattedPositionWithinTheTextsResolution)
{
    // The texts cut towards lower frequencies, by at most a tenth (10999 Hz shows as 10k): log10(1.1) / 3
    // of the axis. They round up only by the last decimal below 100 Hz: 0.05 Hz at 20 Hz.
    const float resolution = static_cast<float>(std::log10(1.1) / 3.0);
    // 1001 positions from 0 to 1 in steps of 0.001.
    for (int i = 0; i <= 1000; ++i)
    {
        const float x = static_cast<float>(i) / 1000.0f;
        const float back = parsePosition(formatPosition(x));
        // The upper margin 5e-4 covers the round-up of the last decimal below 100 Hz: 0.05 Hz at
        // 20 Hz is log10(20.05 / 20) / 3, about 3.6e-4 of the axis.
        ASSERT_LE(back, x + 5e-4f) << x;
        // The lower margin is the cut of the k texts, log10(1.1) / 3, about 0.0138 of the axis.
        ASSERT_GE(back, x - resolution) << x;
    }
}

//==============================================================================
class FormatMilliseconds : public testing::TestWithParam<FormatCase>
{
};

TEST_P(FormatMilliseconds, ShowsTheTime)
{
    EXPECT_EQ(formatMilliseconds(GetParam().value), juce::String(GetParam().text));
}

// Milliseconds use the same bands as frequencies, without the k: 12.34 shows "12.3", 150.7 is cut
// to "150", 99.96 rounds to "100.0" and 3000 stays whole. NaN shows a dash and keeps the unit.
INSTANTIATE_TEST_SUITE_P(Table, FormatMilliseconds,
                         testing::Values(FormatCase{150.7f, "150 ms"}, FormatCase{12.34f, "12.3 ms"},
                                         FormatCase{10.0f, "10.00 ms"}, FormatCase{99.96f, "100.0 ms"},
                                         FormatCase{100.0f, "100 ms"}, FormatCase{3000.0f, "3000 ms"},
                                         FormatCase{0.0f, "0.00 ms"}, FormatCase{5.0f, "5.00 ms"},
                                         FormatCase{-5.0f, "-5.00 ms"}, FormatCase{NAN, "- ms"}));

//==============================================================================
struct CurveTextCase
{
    Type type;
    int curve;
    float value;
    const char* text;
};

// Prints the type by name so a failing row can be found in its table.
std::ostream& operator<<(std::ostream& os, const CurveTextCase& c)
{
    return os << typeName(c.type) << " curve " << c.curve << ' ' << c.value << " -> \"" << c.text << '"';
}

class FormatCurveValue : public testing::TestWithParam<CurveTextCase>
{
};

TEST_P(FormatCurveValue, ShowsTheValueInItsUnit)
{
    const auto& c = GetParam();
    EXPECT_EQ(formatCurveValue(c.type, c.curve, c.value), juce::String(c.text));
}

// Gain curves show 0 dB at 0.5 and 18.1 dB at 1.0, which is 60 x log10(2). Above 0.5 the rows
// follow 60 x log10(2v), so 0.75 gives 60 x log10(1.5) = 10.6. Below 0.5 they follow 40 x
// log10(2v), so 0.25 gives -12.0, down to the -100 dB floor that 0.001, 0 and NaN all show. Curve
// indices outside 0 to 6 also format as gain.
INSTANTIATE_TEST_SUITE_P(Gain, FormatCurveValue,
                         testing::Values(CurveTextCase{Type::Downwards, Curve::inputCurve, 0.5f, "0.0 dB"},
                                         CurveTextCase{Type::Downwards, Curve::inputCurve, 1.0f, "18.1 dB"},
                                         CurveTextCase{Type::Downwards, Curve::inputCurve, 0.25f, "-12.0 dB"},
                                         CurveTextCase{Type::Downwards, Curve::inputCurve, 0.0f, "-100.0 dB"},
                                         CurveTextCase{Type::Downwards, Curve::inputCurve, 0.001f, "-100.0 dB"},
                                         CurveTextCase{Type::Downwards, Curve::inputCurve, NAN, "-100.0 dB"},
                                         CurveTextCase{Type::Delay, Curve::outputCurve, 0.5f, "0.0 dB"},
                                         CurveTextCase{Type::Gate, Curve::outputCurve, 0.75f, "10.6 dB"},
                                         // Any index outside the seven curves is a gain curve.
                                         CurveTextCase{Type::Upwards, 7, 1.0f, "18.1 dB"},
                                         CurveTextCase{Type::Upwards, -1, 0.25f, "-12.0 dB"}));

// Smooth and amount show the value as a percent with one decimal. The threshold shows (v - 1) x
// 100 dB, so 0.95 is -5.0 dB and 0 is -100.0 dB.
INSTANTIATE_TEST_SUITE_P(PercentAndThreshold, FormatCurveValue,
                         testing::Values(CurveTextCase{Type::Downwards, Curve::smoothCurve, 0.5f, "50.0 %"},
                                         CurveTextCase{Type::Resonator, Curve::smoothCurve, 0.0f, "0.0 %"},
                                         CurveTextCase{Type::Downwards, Curve::amountCurve, 1.0f, "100.0 %"},
                                         CurveTextCase{Type::Delay, Curve::amountCurve, 0.123f, "12.3 %"},
                                         CurveTextCase{Type::Downwards, Curve::thresholdCurve, 0.95f, "-5.0 dB"},
                                         CurveTextCase{Type::Gate, Curve::thresholdCurve, 0.0f, "-100.0 dB"},
                                         CurveTextCase{Type::Upwards, Curve::thresholdCurve, 1.0f, "0.0 dB"}));

// Attack time is v^2 times a full scale of 1000 ms for every listed type except Upwards, whose
// scale is 3000 ms: 0.5 gives 250 ms (750 for Upwards), and 0.11 gives 12.1. The millisecond bands
// then apply, so 0.1 shows "10.00 ms".
INSTANTIATE_TEST_SUITE_P(Attack, FormatCurveValue,
                         testing::Values(CurveTextCase{Type::Downwards, Curve::attackCurve, 0.1f, "10.00 ms"},
                                         CurveTextCase{Type::Downwards, Curve::attackCurve, 0.11f, "12.1 ms"},
                                         CurveTextCase{Type::Downwards, Curve::attackCurve, 0.5f, "250 ms"},
                                         CurveTextCase{Type::Downwards, Curve::attackCurve, 0.0f, "0.00 ms"},
                                         CurveTextCase{Type::Upwards, Curve::attackCurve, 0.5f, "750 ms"},
                                         CurveTextCase{Type::Upwards, Curve::attackCurve, 1.0f, "3000 ms"},
                                         // The engine delays by At^2 x 1 s.
                                         CurveTextCase{Type::Delay, Curve::attackCurve, 0.5f, "250 ms"},
                                         CurveTextCase{Type::Delay, Curve::attackCurve, 1.0f, "1000 ms"},
                                         CurveTextCase{Type::Gate, Curve::attackCurve, 0.5f, "250 ms"},
                                         CurveTextCase{Type::Resonator, Curve::attackCurve, 0.5f, "250 ms"},
                                         CurveTextCase{Type::Morph, Curve::attackCurve, 0.5f, "250 ms"}));

INSTANTIATE_TEST_SUITE_P(Release, FormatCurveValue,
                         testing::Values(CurveTextCase{Type::Upwards, Curve::releaseCurve, 0.5f, "250 ms"},
                                         CurveTextCase{Type::Delay, Curve::releaseCurve, 0.5f, "50.0 %"},
                                         CurveTextCase{Type::Delay, Curve::releaseCurve, 1.0f, "100.0 %"},
                                         CurveTextCase{Type::Downwards, Curve::releaseCurve, 0.5f, "750 ms"},
                                         CurveTextCase{Type::Downwards, Curve::releaseCurve, 1.0f, "3000 ms"},
                                         CurveTextCase{Type::Gate, Curve::releaseCurve, 0.5f, "750 ms"},
                                         CurveTextCase{Type::Resonator, Curve::releaseCurve, 0.5f, "750 ms"},
                                         CurveTextCase{Type::Morph, Curve::releaseCurve, 0.5f, "750 ms"},
                                         CurveTextCase{Type::Downwards, Curve::releaseCurve, 0.05f, "7.50 ms"}));

//==============================================================================
struct CurveParseCase
{
    Type type;
    int curve;
    const char* text;
    float value; // NaN: no value
};

std::ostream& operator<<(std::ostream& os, const CurveParseCase& c)
{
    return os << typeName(c.type) << " curve " << c.curve << " \"" << c.text << "\" -> " << c.value;
}

class ParseCurveValue : public testing::TestWithParam<CurveParseCase>
{
};

// The 1e-4 tolerance allows for the float error of the dB and square-root inversions; NaN rows
// must give NaN.
TEST_P(ParseCurveValue, GivesTheValue)
{
    const auto& c = GetParam();
    const float result = parseCurveValue(c.type, c.curve, c.text);
    if (std::isnan(c.value))
        EXPECT_TRUE(std::isnan(result)) << result;
    else
        EXPECT_NEAR(result, c.value, 1e-4);
}

// The expected value for "24" on a gain curve: half the cube root of 10^(24/20), the linear gain
// of 24 dB, which inverts the 60 x log10(2v) rule above 0 dB.
const float cbrtOfTenToTheSixFifths = static_cast<float>(0.5 * std::cbrt(std::pow(10.0, 1.2)));

// The rows invert the gain rule on both sides of 0 dB: "-12" gives 0.2506, "6 dB" gives 0.5 x
// cbrt(10^0.3) = 0.62946, and "-100" or less gives 0, the floor. A dB text with no number gives
// NaN rather than the middle value, and 100000 dB must give NaN too.
INSTANTIATE_TEST_SUITE_P(Gain, ParseCurveValue,
                         testing::Values(CurveParseCase{Type::Downwards, Curve::inputCurve, "0", 0.5f},
                                         CurveParseCase{Type::Downwards, Curve::inputCurve, "-12", 0.2506f},
                                         CurveParseCase{Type::Downwards, Curve::inputCurve, "18.06", 1.0f},
                                         CurveParseCase{Type::Downwards, Curve::inputCurve, "6 dB", 0.62946f},
                                         CurveParseCase{Type::Downwards, Curve::inputCurve, "-99.9", 0.00158f},
                                         CurveParseCase{Type::Downwards, Curve::inputCurve, "-100", 0.0f},
                                         CurveParseCase{Type::Downwards, Curve::inputCurve, "-150", 0.0f},
                                         // Above the range: unclipped, the parameter limits it.
                                         CurveParseCase{Type::Downwards, Curve::outputCurve, "24",
                                                        cbrtOfTenToTheSixFifths},
                                         CurveParseCase{Type::Delay, 9, "0", 0.5f},
                                         // No number: no value (not 0 dB).
                                         CurveParseCase{Type::Downwards, Curve::inputCurve, "", NAN},
                                         CurveParseCase{Type::Downwards, Curve::inputCurve, "-", NAN},
                                         CurveParseCase{Type::Downwards, Curve::outputCurve, "k", NAN},
                                         CurveParseCase{Type::Downwards, Curve::outputCurve, ".", NAN},
                                         CurveParseCase{Type::Downwards, Curve::outputCurve, "dB", NAN},
                                         // Too large for a float.
                                         CurveParseCase{Type::Downwards, Curve::outputCurve, "100000", NAN}));

// Percents read back divided by 100 and are not clipped (150 gives 1.5, -10 gives -0.1). A
// threshold in dB reads back as 1 + dB / 100, so "-5" gives 0.95.
INSTANTIATE_TEST_SUITE_P(PercentAndThreshold, ParseCurveValue,
                         testing::Values(CurveParseCase{Type::Downwards, Curve::smoothCurve, "50", 0.5f},
                                         CurveParseCase{Type::Downwards, Curve::amountCurve, "100 %", 1.0f},
                                         CurveParseCase{Type::Downwards, Curve::amountCurve, "150", 1.5f},
                                         CurveParseCase{Type::Downwards, Curve::amountCurve, "-10", -0.1f},
                                         CurveParseCase{Type::Downwards, Curve::smoothCurve, "", NAN},
                                         CurveParseCase{Type::Downwards, Curve::thresholdCurve, "-5", 0.95f},
                                         CurveParseCase{Type::Downwards, Curve::thresholdCurve, "0", 1.0f},
                                         CurveParseCase{Type::Downwards, Curve::thresholdCurve, "-100", 0.0f},
                                         CurveParseCase{Type::Downwards, Curve::thresholdCurve, "-", NAN}));

INSTANTIATE_TEST_SUITE_P(Attack, ParseCurveValue,
                         testing::Values(CurveParseCase{Type::Downwards, Curve::attackCurve, "250", 0.5f},
                                         CurveParseCase{Type::Downwards, Curve::attackCurve, "1000 ms", 1.0f},
                                         CurveParseCase{Type::Upwards, Curve::attackCurve, "750", 0.5f},
                                         CurveParseCase{Type::Delay, Curve::attackCurve, "250", 0.5f},
                                         CurveParseCase{Type::Gate, Curve::attackCurve, "250", 0.5f},
                                         CurveParseCase{Type::Resonator, Curve::attackCurve, "250", 0.5f},
                                         CurveParseCase{Type::Morph, Curve::attackCurve, "250", 0.5f},
                                         CurveParseCase{Type::Downwards, Curve::attackCurve, "0", 0.0f},
                                         CurveParseCase{Type::Downwards, Curve::attackCurve, "-0", 0.0f},
                                         // A negative time or no number: no value.
                                         CurveParseCase{Type::Downwards, Curve::attackCurve, "-5", NAN},
                                         CurveParseCase{Type::Upwards, Curve::attackCurve, "-0.01", NAN},
                                         CurveParseCase{Type::Downwards, Curve::attackCurve, "", NAN},
                                         CurveParseCase{Type::Downwards, Curve::attackCurve, "ms", NAN}));

// Release uses the swapped scales. Delay's percent release reads back unclipped, so "-10" gives
// -0.1 there, while a negative time on the other types gives NaN.
INSTANTIATE_TEST_SUITE_P(Release, ParseCurveValue,
                         testing::Values(CurveParseCase{Type::Upwards, Curve::releaseCurve, "250", 0.5f},
                                         CurveParseCase{Type::Delay, Curve::releaseCurve, "50", 0.5f},
                                         CurveParseCase{Type::Delay, Curve::releaseCurve, "-10", -0.1f},
                                         CurveParseCase{Type::Downwards, Curve::releaseCurve, "750", 0.5f},
                                         CurveParseCase{Type::Gate, Curve::releaseCurve, "750", 0.5f},
                                         CurveParseCase{Type::Resonator, Curve::releaseCurve, "750", 0.5f},
                                         CurveParseCase{Type::Morph, Curve::releaseCurve, "3000", 1.0f},
                                         CurveParseCase{Type::Downwards, Curve::releaseCurve, "-1", NAN},
                                         CurveParseCase{Type::Upwards, Curve::releaseCurve, "-1", NAN},
                                         CurveParseCase{Type::Delay, Curve::releaseCurve, "", NAN}));

// signbit tells -0.0 from 0.0, which compare equal, so the NEAR rows above cannot catch a minus
// sign carried through from "-0".
TEST(ParseCurveValue, NeverGivesNegativeZero)
{
    EXPECT_FALSE(std::signbit(parseCurveValue(Type::Downwards, Curve::attackCurve, "-0")));
    EXPECT_FALSE(std::signbit(parseCurveValue(Type::Downwards, Curve::amountCurve, "-0")));
}

//==============================================================================
class CurveValueRoundTrip : public testing::TestWithParam<int>
{
};

TEST_P(CurveValueRoundTrip, ReadsBackEveryShownValueWithinTheTextsRounding)
{
    // The coarsest steps: whole milliseconds above 100 ms (1 / (2 sqrt(100 x 1000)) in value), a
    // hundredth of a millisecond near 0 (sqrt(0.005 / 1000)), the -100 dB floor of the gain curves
    // (values below 0.5 x 10^-2.5 show the floor and read back as 0).
    constexpr float tolerance = 0.0025f;
    const int curve = GetParam();
    // 1001 values from 0 to 1 for each of the six types, so each curve is checked under every unit
    // a type gives it.
    for (const Type type : allTypes)
        for (int i = 0; i <= 1000; ++i)
        {
            const float y = static_cast<float>(i) / 1000.0f;
            const auto text = formatCurveValue(type, curve, y);
            const float back = parseCurveValue(type, curve, text);
            // The message names the type, the value and the shown text, since a failure depends on
            // all three.
            ASSERT_NEAR(back, y, tolerance) << typeName(type) << " " << y << " \"" << text << '"';
        }
}

// Range(0, 7) yields the seven curve indices 0 to 6.
INSTANTIATE_TEST_SUITE_P(EveryCurve, CurveValueRoundTrip, testing::Range(0, 7));

} // namespace
