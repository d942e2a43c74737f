#include "framework/XmlTextCheck.h"

#include <cstring>
#include <string_view>
#include <type_traits>
#include <unordered_set>

namespace vnt
{
namespace
{
static_assert(std::is_same_v<juce::String::CharPointerType, juce::CharPointer_UTF8>,
              "the names are kept as views of the text's UTF-8 bytes");

/** One pass over the text, decoding it exactly as JUCE's parser does: both read the same decoded
    characters (a stray continuation byte included), so a "<" this reading skips is one the parser
    skips too. */
class Reader
{
public:
    Reader(const juce::String& textToRead, const XmlTextCheck::Limits& l)
        : text(textToRead), p(textToRead.getCharPointer()), limits(l)
    {
    }

    bool readDocument()
    {
        // Looked for anywhere, also inside values and comments.
        if (text.containsIgnoreCase("<!DOCTYPE") || text.containsIgnoreCase("<!ENTITY"))
            return false;
        bool rootRead = false;
        while (!p.isEmpty())
        {
            const auto c = *p;
            if (c != '<')
            {
                // Only blanks lie outside the root element.
                if (depth == 0 && !isBlank(c))
                    return false;
                if (c != '&')
                    ++p;
                else if (!skipReference())
                    return false;
                continue;
            }
            if (startsWith("<!--"))
            {
                if (!skipPast(4, "-->"))
                    return false;
            }
            else if (startsWith("<?"))
            {
                if (!skipPast(2, "?>"))
                    return false;
            }
            else if (startsWith("<![CDATA["))
            {
                if (depth == 0 || !skipPast(9, "]]>"))
                    return false;
            }
            else if (p[1] == '!')
            {
                return false; // a declaration: nothing a state holds
            }
            else if (p[1] == '/')
            {
                if (!readEndTag())
                    return false;
            }
            else
            {
                if (depth == 0 && rootRead)
                    return false; // a second root element
                rootRead = true;
                if (!readStartTag())
                    return false;
            }
        }
        return rootRead && depth == 0;
    }

private:
    static bool isBlank(juce::juce_wchar c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    /** The character at the reading position when it is stored as one ASCII byte, else 0. Names
        and the blanks of a tag must be plain bytes: the parser counts any letter towards a name,
        also one that a longer byte sequence stands for. */
    juce::juce_wchar plain() const
    {
        const auto byte = static_cast<unsigned char>(*p.getAddress());
        return byte < 0x80 ? static_cast<juce::juce_wchar>(byte) : 0;
    }

    static bool isNameCharacter(juce::juce_wchar c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == ':' || c == '.';
    }

    bool startsWith(const char* ascii) const
    {
        return p.compareUpTo(juce::CharPointer_ASCII(ascii), static_cast<int>(std::strlen(ascii))) == 0;
    }

    /** Steps over `opening` characters, then past the first `closing` after them. */
    bool skipPast(int opening, const char* closing)
    {
        p += opening;
        const auto at = p.indexOf(juce::CharPointer_ASCII(closing));
        if (at < 0)
            return false;
        p += at + static_cast<int>(std::strlen(closing));
        return true;
    }

    bool skipBlanks()
    {
        bool any = false;
        while (plain() != 0 && isBlank(*p))
        {
            ++p;
            any = true;
        }
        return any;
    }

    /** A name of plain characters, followed by no character that could continue it. */
    bool readName(std::string_view& name)
    {
        const auto* start = p.getAddress();
        while (plain() != 0 && isNameCharacter(*p))
            ++p;
        const auto* end = p.getAddress();
        if (end == start || (!p.isEmpty() && plain() == 0))
            return false;
        name = std::string_view(start, static_cast<size_t>(end - start));
        if (names.count(name) != 0)
            return true;
        names.insert(name);
        return static_cast<int>(names.size()) <= limits.maxDifferentNames;
    }

    /** One of the five predefined entities or a character reference, in the only spelling the
        parser reads the way XML does. */
    bool skipReference()
    {
        ++p; // '&'
        for (const char* entity : {"amp;", "lt;", "gt;", "quot;", "apos;"})
        {
            if (startsWith(entity))
            {
                p += static_cast<int>(std::strlen(entity));
                return true;
            }
        }
        if (*p != '#')
            return false;
        ++p;
        const bool hex = *p == 'x';
        if (hex)
            ++p;
        juce::int64 code = 0;
        int digits = 0;
        for (;; ++p, ++digits)
        {
            const auto c = *p;
            int digit = -1;
            if (hex)
                digit = juce::CharacterFunctions::getHexDigitValue(c);
            else if (c >= '0' && c <= '9')
                digit = static_cast<int>(c - '0');
            if (digit < 0 || digits >= (hex ? 6 : 7))
                break;
            code = code * (hex ? 16 : 10) + digit;
        }
        if (digits == 0 || *p != ';' || code < 1 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        ++p;
        return true;
    }

    bool readStartTag()
    {
        ++p; // '<'
        std::string_view name;
        if (!readName(name))
            return false;
        for (int attributes = 0;;)
        {
            const bool blank = skipBlanks();
            if (startsWith("/>"))
            {
                p += 2;
                return true;
            }
            if (plain() == '>')
            {
                ++p;
                return ++depth <= limits.maxDepth;
            }
            if (!blank || !readName(name))
                return false;
            skipBlanks();
            if (plain() != '=')
                return false;
            ++p;
            skipBlanks();
            if (!readQuotedValue() || ++attributes > limits.maxAttributesPerElement)
                return false;
        }
    }

    bool readQuotedValue()
    {
        const auto quote = plain();
        if (quote != '"' && quote != '\'')
            return false;
        ++p;
        for (;;)
        {
            const auto c = *p;
            if (c == quote)
            {
                ++p;
                return true;
            }
            if (c == 0 || c == '<')
                return false;
            if (c == '&')
            {
                if (!skipReference())
                    return false;
            }
            else
            {
                ++p;
            }
        }
    }

    bool readEndTag()
    {
        p += 2; // "</"
        std::string_view name;
        if (!readName(name))
            return false;
        skipBlanks();
        if (plain() != '>')
            return false;
        ++p;
        return --depth >= 0;
    }

    const juce::String& text;
    juce::CharPointer_UTF8 p;
    const XmlTextCheck::Limits& limits;
    int depth = 0;
    std::unordered_set<std::string_view> names;
};
} // namespace

bool XmlTextCheck::isSafeToParse(const juce::String& text, const Limits& limits)
{
    return Reader(text, limits).readDocument();
}
} // namespace vnt
