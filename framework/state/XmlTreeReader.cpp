/*
 * Parses XML text into a ValueTree under size, depth, name and attribute limits, accepting only
 * elements and attributes. read checks the whole buffer for well-formed UTF-8, then Reader walks
 * it with a single pointer, building elements on an explicit stack and refusing character data,
 * CDATA, instructions and binary-prefixed attributes. NameCount, used by both Reader and
 * isWithinLimits, is seeded with the program's own names, so outside names are counted against
 * what remains. isWithinLimits applies the same name, attribute and depth counts to a tree already
 * in memory.
 */
#include "framework/state/XmlTreeReader.h"

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vnt
{
namespace
{
using Limits = XmlTreeReader::Limits;

// JUCE's tree conversion decodes an attribute so named as a block of bytes of the size it claims.
constexpr std::string_view binaryPrefix{"base64:"};

bool isBlank(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isNameStart(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}

bool isNameCharacter(unsigned char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Zero, surrogates and anything past U+10FFFF are refused, both as decoded UTF-8 and as character
// references.
bool isWritableCharacter(juce::uint32 c)
{
    return c >= 1 && c <= 0x10ffff && (c < 0xd800 || c > 0xdfff);
}

/** The length of the well-formed UTF-8 sequence at `p` (shortest form, no surrogate, nothing
    beyond U+10FFFF, no zero byte), or 0. */
size_t sequenceLength(const unsigned char* p, size_t left)
{
    const auto lead = p[0];
    if (lead < 0x80)
        return lead == 0 ? 0 : 1;
    size_t length = 0;
    juce::uint32 code = 0, smallest = 0;
    // Example: 0xC3 0xA9 gives length 2 and code (0x03 << 6) | 0x29 = 0xE9, at least 0x80, so 2 is
    // returned; 0xC0 0x80 decodes to 0, below 0x80, and is refused as overlong.
    if ((lead & 0xe0) == 0xc0)
    {
        length = 2;
        code = lead & 0x1fu;
        smallest = 0x80;
    }
    else if ((lead & 0xf0) == 0xe0)
    {
        length = 3;
        code = lead & 0x0fu;
        smallest = 0x800;
    }
    else if ((lead & 0xf8) == 0xf0)
    {
        length = 4;
        code = lead & 0x07u;
        smallest = 0x10000;
    }
    // A stray continuation byte or a lead of 0xF8 and above leaves length 0; a sequence cut off by
    // the buffer end fails here too.
    if (length == 0 || length > left)
        return 0;
    for (size_t i = 1; i < length; ++i)
    {
        if ((p[i] & 0xc0) != 0x80)
            return 0;
        code = (code << 6) | (p[i] & 0x3fu);
    }
    return code >= smallest && isWritableCharacter(code) ? length : 0;
}

bool isWellFormedUtf8(const unsigned char* p, size_t size)
{
    for (size_t i = 0; i < size;)
    {
        const auto length = sequenceLength(p + i, size - i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

void appendUtf8(std::string& out, juce::uint32 c)
{
    // Encodes a code point that has already passed the writable check, since readReference only
    // succeeds for such codes.
    if (c < 0x80)
    {
        out += static_cast<char>(c);
        return;
    }
    if (c < 0x800)
    {
        out += static_cast<char>(0xc0 | (c >> 6));
    }
    else
    {
        if (c < 0x10000)
        {
            out += static_cast<char>(0xe0 | (c >> 12));
        }
        else
        {
            out += static_cast<char>(0xf0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        }
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    }
    out += static_cast<char>(0x80 | (c & 0x3f));
}

juce::Identifier identifierOf(std::string_view name)
{
    return juce::Identifier(juce::String::fromUTF8(name.data(), static_cast<int>(name.size())));
}

/** Counts names as `read` does: every name the program writes is counted from the start. */
class NameCount
{
public:
    explicit NameCount(const Limits& l) : limits(l)
    {
        // The program's own names are inserted first, so they never count as new and outside names
        // get only what is left of maxDifferentNames.
        for (const auto& name : limits.ownNames)
            names.insert(name.toStdString());
    }

    /** Counts `name`; false once there are too many different ones. */
    bool add(std::string_view name)
    {
        std::string text(name);
        if (names.count(text) != 0)
            return true;
        names.insert(std::move(text));
        // Once the set exceeds the limit, each further new name fails, while names already seen
        // still pass.
        return static_cast<int>(names.size()) <= limits.maxDifferentNames;
    }

    /** The count of `element`'s attributes with those the program may add; false when too many. */
    bool attributesFit(std::string_view elementName, const juce::ValueTree& element) const
    {
        // Own attributes the element lacks are added, since the program may write them later; an
        // element name absent from ownAttributes counts only its present properties.
        int count = element.getNumProperties();
        const auto own =
            limits.ownAttributes.find(juce::String::fromUTF8(elementName.data(), static_cast<int>(elementName.size())));
        if (own != limits.ownAttributes.end())
            for (const auto& name : own->second)
                if (!element.hasProperty(juce::Identifier(name)))
                    ++count;
        return count <= limits.maxAttributesPerElement;
    }

private:
    const Limits& limits;
    std::unordered_set<std::string> names;
};

class Reader
{
public:
    Reader(const unsigned char* data, size_t size, const Limits& l) : p(data), end(data + size), limits(l), names(l) {}

    juce::ValueTree readDocument()
    {
        if (startsWith("\xef\xbb\xbf"))
            p += 3;
        // A declaration is only skipped when "<?xml" is followed by a blank; any other "<?"
        // reaches readRoot and fails there as a name.
        if (startsWith("<?xml") && p + 5 < end && isBlank(p[5]) && !skipDeclaration())
            return {};
        if (!skipBlanksAndComments() || p == end || *p != '<')
            return {};
        auto root = readRoot();
        // Only blanks and comments may follow the root.
        if (!root.isValid() || !skipBlanksAndComments() || p != end)
            return {};
        return root;
    }

private:
    bool startsWith(std::string_view s) const
    {
        return static_cast<size_t>(end - p) >= s.size() && std::memcmp(p, s.data(), s.size()) == 0;
    }

    /** Moves past the next `closing`; false when there is none. */
    bool skipPast(std::string_view closing)
    {
        const std::string_view rest(reinterpret_cast<const char*>(p), static_cast<size_t>(end - p));
        const auto at = rest.find(closing);
        if (at == std::string_view::npos)
            return false;
        p += at + closing.size();
        return true;
    }

    bool skipDeclaration()
    {
        // Pseudo-attributes only: no markup before its end.
        for (p += 5; p < end && !startsWith("?>"); ++p)
            if (*p == '<' || *p == '>')
                return false;
        // Reaching the end without "?>" refuses the document.
        if (p == end)
            return false;
        p += 2;
        return true;
    }

    bool skipBlanks()
    {
        const auto* start = p;
        while (p < end && isBlank(*p))
            ++p;
        return p != start;
    }

    bool skipBlanksAndComments()
    {
        for (;;)
        {
            skipBlanks();
            if (!startsWith("<!--"))
                return true;
            p += 4;
            // An unclosed comment refuses the document rather than swallowing the rest.
            if (!skipPast("-->"))
                return false;
        }
    }

    bool readName(std::string_view& name)
    {
        const auto* start = p;
        if (p == end || !isNameStart(*p))
            return false;
        while (p < end && isNameCharacter(*p))
            ++p;
        name = std::string_view(reinterpret_cast<const char*>(start), static_cast<size_t>(p - start));
        // Every name read, of an element or an attribute, is counted, so a document with too many
        // different names fails at the first name over the limit.
        return names.add(name);
    }

    /** Reads the elements from the root's "<" to its end, without recursion. */
    juce::ValueTree readRoot()
    {
        // open holds the elements still awaiting their closing tag and openNames their names, so
        // nesting depth costs heap rather than call stack.
        juce::ValueTree root;
        std::vector<juce::ValueTree> open;
        std::vector<std::string_view> openNames;
        for (;;)
        {
            std::string_view name;
            juce::ValueTree element;
            bool isEmpty = false;
            if (!readStartTag(name, element, isEmpty))
                return {};
            if (open.empty())
                root = element;
            else
                open.back().appendChild(element, nullptr);
            if (!isEmpty)
            {
                // Only elements with content are pushed, so maxDepth bounds the open elements:
                // with maxDepth 2 a root and a child may be open and a third non-empty level
                // fails, while a self-closing element there is still accepted.
                if (static_cast<int>(open.size()) >= limits.maxDepth)
                    return {};
                open.push_back(element);
                openNames.push_back(name);
            }

            // Up to the next start tag, closing elements on the way.
            for (;;)
            {
                // An empty stack means the root has closed or was self-closing; readDocument then
                // checks what follows it.
                if (open.empty())
                    return root;
                if (!skipBlanksAndComments() || p == end)
                    return {};
                if (startsWith("</"))
                {
                    p += 2;
                    std::string_view closing;
                    // A closing tag must match the innermost open name exactly.
                    if (!readName(closing) || closing != openNames.back())
                        return {};
                    skipBlanks();
                    if (p == end || *p != '>')
                        return {};
                    ++p;
                    open.pop_back();
                    openNames.pop_back();
                    continue;
                }
                // A '<' followed by a name start is the next child's start tag, handled by the
                // outer loop.
                if (*p == '<' && p + 1 < end && isNameStart(p[1]))
                    break;
                return {}; // character data, CDATA, an instruction or a declaration
            }
        }
    }

    bool readStartTag(std::string_view& name, juce::ValueTree& element, bool& isEmpty)
    {
        ++p; // '<'
        if (!readName(name))
            return false;
        element = juce::ValueTree(identifierOf(name));
        for (;;)
        {
            const bool blank = skipBlanks();
            if (startsWith("/>"))
            {
                p += 2;
                isEmpty = true;
                break;
            }
            if (p < end && *p == '>')
            {
                ++p;
                isEmpty = false;
                break;
            }
            std::string_view attribute;
            // An attribute needs a blank before it, so "<a b='1'c='2'>" fails at c; names starting
            // with "base64:" are refused.
            if (!blank || !readName(attribute) || attribute.substr(0, binaryPrefix.size()) == binaryPrefix)
                return false;
            skipBlanks();
            if (p == end || *p != '=')
                return false;
            ++p;
            skipBlanks();
            juce::String value;
            if (!readValue(value))
                return false;
            const auto property = identifierOf(attribute);
            // A repeated attribute is refused, and the count is checked before each insertion, so
            // an element never grows past maxAttributesPerElement.
            if (element.hasProperty(property) || element.getNumProperties() >= limits.maxAttributesPerElement)
                return false;
            element.setProperty(property, value, nullptr);
        }
        // The final check adds the program's own attributes this element may still receive.
        return names.attributesFit(name, element);
    }

    bool readValue(juce::String& value)
    {
        if (p == end || (*p != '"' && *p != '\''))
            return false;
        // Either quote may open the value and only the same one closes it, so an apostrophe may
        // sit inside double quotes.
        const auto quote = *p++;
        std::string decoded;
        for (;;)
        {
            if (p == end)
                return false;
            const auto c = *p;
            if (c == quote)
                break;
            // A raw '<' inside a value is not well-formed XML.
            if (c == '<')
                return false;
            if (c == '&')
            {
                juce::uint32 code = 0;
                if (!readReference(code))
                    return false;
                appendUtf8(decoded, code);
                continue;
            }
            // Blanks are kept as they are; other control characters only arrive as references. The
            // whole text is well-formed UTF-8, so a run of other bytes is taken as it stands.
            if (c < 0x20 && !isBlank(c))
                return false;
            const auto* run = p;
            // The run stops at each byte the loop treats specially, so references and forbidden
            // bytes are still checked one at a time.
            while (p < end && *p != quote && *p != '<' && *p != '&' && (*p >= 0x20 || isBlank(*p)))
                ++p;
            decoded.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
        }
        ++p;
        // decoded holds only validated UTF-8 and writable characters, so fromUTF8 receives a
        // well-formed sequence.
        value = juce::String::fromUTF8(decoded.data(), static_cast<int>(decoded.size()));
        return true;
    }

    /** One of the five predefined entities, or a character reference in XML's own spelling. */
    bool readReference(juce::uint32& code)
    {
        ++p; // '&'
        struct Entity
        {
            std::string_view name;
            char character;
        };
        static constexpr Entity entities[] = {
            {"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}};
        // The trailing ';' is part of each entity name, so "&amp" without it falls through to the
        // '#' check and fails.
        for (const auto& entity : entities)
        {
            if (startsWith(entity.name))
            {
                p += entity.name.size();
                code = static_cast<juce::uint32>(entity.character);
                return true;
            }
        }
        if (p == end || *p != '#')
            return false;
        ++p;
        // Only a lowercase 'x' marks hex, as XML spells it; "&#X41;" is refused because 'X' is no
        // decimal digit and no digits are read.
        const bool hex = p < end && *p == 'x';
        if (hex)
            ++p;
        int digits = 0;
        code = 0;
        for (; p < end; ++p)
        {
            const auto digit = hex ? juce::CharacterFunctions::getHexDigitValue(*p)
                                   : (*p >= '0' && *p <= '9' ? static_cast<int>(*p - '0') : -1);
            if (digit < 0)
                break;
            // Six hex or seven decimal digits suffice for U+10FFFF and keep code from overflowing;
            // leading zeros count toward this limit too.
            if (++digits > (hex ? 6 : 7))
                return false;
            code = code * (hex ? 16u : 10u) + static_cast<juce::uint32>(digit);
        }
        if (digits == 0 || p == end || *p != ';')
            return false;
        ++p;
        // Example: "&#65;" gives 65 and passes, while "&#0;" and "&#xD800;" decode but are refused
        // here.
        return isWritableCharacter(code);
    }

    const unsigned char* p;
    const unsigned char* const end;
    const Limits& limits;
    NameCount names;
};

bool treeWithinLimits(const juce::ValueTree& tree, const Limits& limits, NameCount& names, int openAbove)
{
    // The element type is counted as a name, and its attributes are checked against the
    // per-element limit together with the own ones.
    const auto type = tree.getType().toString().toStdString();
    if (!names.add(type) || !names.attributesFit(type, tree))
        return false;
    for (int i = 0; i < tree.getNumProperties(); ++i)
        if (!names.add(tree.getPropertyName(i).toString().toStdString()))
            return false;
    if (tree.getNumChildren() == 0)
        return true;
    // A tree with no children adds no depth; with maxDepth 2, the root (openAbove 0) and a child
    // (1) may have children, but a grandchild (2) may not.
    if (openAbove + 1 > limits.maxDepth)
        return false;
    for (const auto& child : tree)
        if (!treeWithinLimits(child, limits, names, openAbove + 1))
            return false;
    return true;
}
} // namespace

juce::ValueTree XmlTreeReader::read(const void* utf8, size_t numBytes, const Limits& limits)
{
    const auto* bytes = static_cast<const unsigned char*>(utf8);
    // Size and encoding are checked over the whole buffer before any parsing, so Reader can rely
    // on well-formed UTF-8 with no zero bytes.
    if (bytes == nullptr || numBytes == 0 || numBytes > limits.maxBytes || !isWellFormedUtf8(bytes, numBytes))
        return {};
    return Reader(bytes, numBytes, limits).readDocument();
}

juce::ValueTree XmlTreeReader::read(const juce::String& text, const Limits& limits)
{
    // Passes the string's UTF-8 bytes, without the terminator, to the byte reader.
    return read(text.toRawUTF8(), text.getNumBytesAsUTF8(), limits);
}

bool XmlTreeReader::isWithinLimits(const juce::ValueTree& tree, const Limits& limits)
{
    if (!tree.isValid())
        return false;
    // A fresh count seeded with the own names, so the tree is judged with the same counting that
    // read applies.
    NameCount names(limits);
    return treeWithinLimits(tree, limits, names, 0);
}

bool XmlTreeReader::isWritable(const juce::String& text)
{
    // Each character must be one a character reference could carry: nonzero, no surrogate, and at
    // most U+10FFFF.
    for (auto p = text.getCharPointer(); !p.isEmpty();)
        if (!isWritableCharacter(static_cast<juce::uint32>(p.getAndAdvance())))
            return false;
    return true;
}

bool XmlTreeReader::isReadableName(const juce::String& name)
{
    // Checked on the UTF-8 bytes, so any non-ASCII name fails, because isNameCharacter accepts
    // only ASCII.
    const auto utf8 = name.toStdString();
    if (utf8.empty() || !isNameStart(static_cast<unsigned char>(utf8[0])) ||
        utf8.compare(0, binaryPrefix.size(), binaryPrefix) == 0)
        return false;
    for (const auto c : utf8)
        if (!isNameCharacter(static_cast<unsigned char>(c)))
            return false;
    return true;
}
} // namespace vnt
