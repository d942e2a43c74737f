/*
 * Parses stored switches, numbers, integers and colours so that only the forms the program itself
 * writes are accepted. isWrittenNumber checks the shape of text before any parse, and each reader
 * otherwise returns its fallback or nothing.
 */
#include "framework/state/StoredValue.h"

#include <cmath>
#include <limits>

namespace vnt::stored
{
namespace
{
bool isDigit(juce::juce_wchar c)
{
    return c >= '0' && c <= '9';
}

/** Skips one or more digits; false when there is none. */
bool skipDigits(juce::String::CharPointerType& p)
{
    if (!isDigit(*p))
        return false;
    while (isDigit(*p))
        ++p;
    return true;
}

/** Whether `text` is wholly a number as JUCE writes one. */
bool isWrittenNumber(const juce::String& text, bool wholeOnly)
{
    // Example: "-1.5e+3" passes, while "1.", ".5" and "1e" fail, because each part that is present
    // needs at least one digit.
    auto p = text.getCharPointer();
    if (*p == '-')
        ++p;
    if (!skipDigits(p))
        return false;
    // With wholeOnly, a '.' or 'e' is left unconsumed, so the final emptiness check refuses it.
    if (!wholeOnly && *p == '.')
    {
        ++p;
        if (!skipDigits(p))
            return false;
    }
    if (!wholeOnly && (*p == 'e' || *p == 'E'))
    {
        ++p;
        if (*p == '-' || *p == '+')
            ++p;
        if (!skipDigits(p))
            return false;
    }
    return p.isEmpty();
}
} // namespace

bool readSwitch(const juce::var& value, bool fallback)
{
    if (value.isBool())
        return static_cast<bool>(value);
    if (value.isInt() || value.isInt64() || value.isDouble())
    {
        const auto number = static_cast<double>(value);
        // Only exactly 0 and 1 count: 2 or 0.5 gives the fallback.
        return number == 0.0 ? false : number == 1.0 ? true : fallback;
    }
    if (value.isString())
    {
        const auto text = value.toString();
        // Text such as "true" or " 1" is neither, and gives the fallback.
        return text == "0" ? false : text == "1" ? true : fallback;
    }
    return fallback;
}

std::optional<double> readNumber(const juce::var& value)
{
    double number = 0.0;
    if (value.isInt() || value.isInt64() || value.isDouble())
        number = static_cast<double>(value);
    else if (value.isString())
    {
        const auto text = value.toString();
        // Bounded before parsing: a real number's text is short, outside text may be megabytes.
        if (text.length() > static_cast<int>(longestNumberText) || !isWrittenNumber(text, false))
            return std::nullopt;
        auto p = text.getCharPointer();
        number = juce::CharacterFunctions::readDoubleValue(p);
    }
    else
        return std::nullopt;
    if (!std::isfinite(number))
        return std::nullopt;
    return number;
}

std::optional<int> readInteger(const juce::var& value)
{
    constexpr auto low = static_cast<double>(std::numeric_limits<int>::min());
    constexpr auto high = static_cast<double>(std::numeric_limits<int>::max());
    if (value.isInt() || value.isInt64() || value.isDouble())
    {
        const auto number = static_cast<double>(value);
        if (!std::isfinite(number))
            return std::nullopt;
        // A double is cut towards zero and clamped: 3.7 gives 3, and 1e12 gives int's maximum.
        return static_cast<int>(juce::jlimit(low, high, number));
    }
    if (!value.isString())
        return std::nullopt;
    const auto text = value.toString();
    // Twelve characters hold "-2147483648" with room to spare and keep getLargeIntValue within
    // int64; "2147483648" parses but fails the range check below.
    if (text.length() > 12 || !isWrittenNumber(text, true))
        return std::nullopt;
    const auto number = static_cast<double>(text.getLargeIntValue());
    if (number < low || number > high)
        return std::nullopt;
    return static_cast<int>(number);
}

juce::Colour readColour(const juce::ValueTree& tree, const juce::Identifier& key, juce::Colour fallback)
{
    if (!tree.hasProperty(key))
        return fallback;
    // Text that is no colour still goes to fromString; only a missing property yields the
    // fallback.
    return juce::Colour::fromString(tree[key].toString());
}

juce::String colourText(const juce::ValueTree& tree, const juce::Identifier& key, juce::Colour fallback)
{
    return readColour(tree, key, fallback).toString();
}
} // namespace vnt::stored
