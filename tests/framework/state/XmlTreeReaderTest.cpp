/*
 * Tests XmlTreeReader, a strict reader that turns XML text or raw bytes into a juce::ValueTree,
 * and XmlWrittenSize, which counts the bytes JUCE writes for a value or document. The reader must
 * return trees that JUCE writes back to identical text and keep attribute values exactly as read.
 * It must also refuse anything outside the plain form trees are written in, returning an invalid
 * tree. Limits on depth, size, attributes per element and distinct names are checked on text and,
 * through isWithinLimits, on trees already in memory.
 */
#include "framework/state/XmlTreeReader.h"
#include "framework/state/XmlWrittenSize.h"

#include <gtest/gtest.h>

#include <string>

using vnt::XmlTreeReader;

namespace
{
// Default limits shared by the helpers; tests that need other limits build their own Limits.
const XmlTreeReader::Limits defaults;

juce::ValueTree read(const juce::String& text, const XmlTreeReader::Limits& limits = defaults)
{
    return XmlTreeReader::read(text, limits);
}

// An invalid tree is the reader's only sign of refusal, so validity stands for acceptance.
bool accepted(const juce::String& text, const XmlTreeReader::Limits& limits = defaults)
{
    return read(text, limits).isValid();
}

// Makes a juce::String from raw bytes, so the writability checks see what JUCE builds from bytes
// that are not valid UTF-8.
juce::String fromBytes(const std::string& bytes)
{
    return juce::String::fromUTF8(bytes.data(), static_cast<int>(bytes.size()));
}

// Hands the bytes straight to the reader with their explicit length, so its own UTF-8 check sees
// them unchanged, embedded zero included.
juce::ValueTree readBytes(const std::string& bytes)
{
    return XmlTreeReader::read(bytes.data(), bytes.size(), defaults);
}

juce::String nested(const juce::String& open, int depth)
{
    return juce::String::repeatedString(open, depth);
}

// For tag "e" and count 2 this gives <e a0="0" a1="0"/>; the distinct names keep clear of the
// repeated-attribute refusal.
juce::String elementWithAttributes(const juce::String& tag, int count)
{
    juce::String text("<" + tag);
    for (int i = 0; i < count; ++i)
        text << " a" << i << "=\"0\"";
    return text + "/>";
}

/** A tree with every character a value can hold, numbers, quotes, many children and depth. */
juce::ValueTree everythingATreeHolds()
{
    juce::String everyCharacter;
    // Starts at 1 because the reader refuses a zero character. Control characters in the range
    // must come back through references.
    for (juce::juce_wchar c = 1; c < 0x300; ++c)
        everyCharacter << juce::String::charToString(c);
    everyCharacter << juce::String(juce::CharPointer_UTF8("\xf0\x9f\x8e\xb9 \xe2\x82\xac \xef\xbf\xbf"));

    juce::ValueTree state("State");
    juce::ValueTree properties("Properties");
    properties.setProperty("text", everyCharacter, nullptr);
    properties.setProperty("number", 0.25, nullptr);
    properties.setProperty("quotes", "it's \"quoted\" <here> & there", nullptr);
    properties.setProperty("empty", "", nullptr);
    state.appendChild(properties, nullptr);
    juce::ValueTree parameters("Parameters");
    for (int i = 0; i < 300; ++i)
    {
        juce::ValueTree param("PARAM");
        param.setProperty("id", "p" + juce::String(i), nullptr);
        param.setProperty("value", i * 0.5, nullptr);
        parameters.appendChild(param, nullptr);
    }
    state.appendChild(parameters, nullptr);
    juce::ValueTree deep("Modulators");
    auto inner = deep;
    // Forty nested levels, which the round-trip test expects the default limits to accept.
    for (int i = 0; i < 40; ++i)
    {
        juce::ValueTree child("Level");
        inner.appendChild(child, nullptr);
        inner = child;
    }
    state.appendChild(deep, nullptr);
    return state;
}
} // namespace

TEST(XmlTreeReader, ReadsWhatJuceWritesBackToTheSameText)
{
    const auto tree = everythingATreeHolds();
    const auto xml = tree.createXml();
    // Both the indented and the single-line form must round-trip, so blanks between elements are
    // accepted and never kept as text.
    for (const auto& format : {juce::XmlElement::TextFormat(), juce::XmlElement::TextFormat().singleLine()})
    {
        const auto text = xml->toString(format);
        const auto back = read(text);
        ASSERT_TRUE(back.isValid());
        // Comparing the written text checks attribute order, value types and escaping all at once.
        EXPECT_EQ(back.createXml()->toString(format), text);
        EXPECT_EQ(back.getChildWithName("Properties")["text"].toString(),
                  tree.getChildWithName("Properties")["text"].toString());
        // The written size counts at least what was written, in either format.
        EXPECT_GE(vnt::XmlWrittenSize::ofDocument(back), static_cast<size_t>(text.getNumBytesAsUTF8()));
    }
}

TEST(XmlTreeReader, ValuesKeepEveryCharacterAsRead)
{
    // Nothing is normalised: blanks stay, references become their characters.
    const auto tree = read("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a x=\"1\t2\r\n3\" y='say \"so\"' "
                           "z=\"&amp;&lt;&gt;&quot;&apos;&#233;&#x1F3B9;&#1;\"/>");
    ASSERT_TRUE(tree.isValid());
    EXPECT_EQ(tree["x"].toString(), "1\t2\r\n3");
    EXPECT_EQ(tree["y"].toString(), "say \"so\"");
    EXPECT_EQ(tree["z"].toString(), juce::String(juce::CharPointer_UTF8("&<>\"'\xc3\xa9\xf0\x9f\x8e\xb9\x01")));
    // A value that looks like a number is still kept as a string.
    EXPECT_TRUE(tree["x"].isString());
}

TEST(XmlTreeReader, ReadsOnlyThePlainFormTreesAreWrittenIn)
{
    const auto deep = nested("<a>", 100) + juce::String::repeatedString("</a>", 100);
    struct Case
    {
        const char* what;
        juce::String text;
        bool accepted;
    };
    // The accepted cases show that a comment is skipped whole, quote and tags included, and that
    // blanks are allowed inside a tag but not right after "<". Every refused case returns an
    // invalid tree rather than a partial one.
    const Case cases[] = {
        {"a comment holding a quote and tags", "<State><!-- don't " + deep + " --><a/></State>", true},
        {"comments before and after the root", "<!-- a --><State/><!-- the end -->\r\n", true},
        {"a byte order mark", juce::String(juce::CharPointer_UTF8("\xef\xbb\xbf<State/>")), true},
        {"blanks around '=' and before '>'", "<State a = \"1\" ></State >", true},

        {"text in an element", "<State>x</State>", false},
        {"a reference in an element", "<State>&amp;</State>", false},
        {"CDATA", "<State><![CDATA[ it's ]]></State>", false},
        {"an instruction", "<State><?note it's?><a/></State>", false},
        {"an instruction followed by text", "<State><?x?>a</State>", false},
        {"an instruction before the root", "<?note?><State/>", false},
        {"a declaration not at the start", " <?xml version=\"1.0\"?><State/>", false},
        {"an unterminated declaration", "<?xml version=\"1.0\"", false},
        {"a document type", "<!DOCTYPE State><State/>", false},
        {"a declaration", "<!ELEMENT State ANY><State/>", false},
        {"a binary attribute", "<State base64:x=\"-1.A\"/>", false},
        {"a binary attribute, huge", "<State><Properties dirty=\"0\" base64:x=\"400000000.A\"/></State>", false},
        {"a name starting with a digit", "<State 1a=\"1\"/>", false},
        {"an attribute twice", "<State a=\"1\" a=\"2\"/>", false},
        {"a closing tag of another name", "<State></Other>", false},
        {"a comment inside a tag", "<State <!-- x --> a=\"1\"/>", false},
        {"an unterminated comment", "<State><!-- " + deep + "</State>", false},
        {"a quoted value holding '<'", "<State a=\"<!--\"/>", false},
        {"a stray quote in a tag", "<State \"" + deep + "\"/>", false},
        {"attributes without a blank between", "<State a=\"1\"b=\"2\"/>", false},
        {"a value without quotes", "<State a=1/>", false},
        {"an unterminated value", "<State a=\"1/>", false},
        {"a raw control character in a value", juce::String("<State a=\"") + juce::juce_wchar(1) + "\"/>", false},
        {"text outside the root", "x<State/>", false},
        {"a second root", "<State/><State/>", false},
        {"an unclosed root", "<State>", false},
        {"a close without an open", "<State/></State>", false},
        {"a blank after the opening bracket", "< State/>", false},
        {"an empty document", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(accepted(c.text), c.accepted) << c.what;
}

TEST(XmlTreeReader, ReferencesOnlyInXmlsOwnSpellingAndForWritableCharacters)
{
    struct Case
    {
        const char* reference;
        bool accepted;
    };
    // Accepted are the five named references and decimal or lower-case hex numbers for characters
    // from 1 up to 1114111, outside the surrogate range. "&#1114112;" is one beyond, and
    // upper-case X or a zero is refused.
    const Case cases[] = {
        {"&amp;", true},   {"&lt;", true},         {"&gt;", true},       {"&quot;", true},     {"&apos;", true},
        {"&#10;", true},   {"&#x1F3B9;", true},    {"&#1114111;", true}, {"&#0000065;", true}, {"&#1;", true},
        {"&AMP;", false},  {"&nbsp;", false},      {"&#x\"", false},     {"&#1\"", false},     {"&#;", false},
        {"&#x;", false},   {"&#0;", false},        {"&#xD800;", false},  {"&#55296;", false},  {"&#1114112;", false},
        {"&#X41;", false}, {"&#12345678;", false}, {"&<a><a>;", false},  {"& ", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(accepted(juce::String("<State a=\"") + c.reference + "x\"/>"), c.accepted) << c.reference;
}

TEST(XmlTreeReader, OnlyWellFormedUtf8)
{
    // Well-formed multi-byte sequences in a value are accepted, so each refusal below comes from
    // the fault it is labelled with.
    EXPECT_TRUE(readBytes("<State a=\"\xc3\xa4\xf4\x8f\xbf\xbf\"/>").isValid());
    const std::string bads[] = {
        "<State a=\"2.\x94\"/>",                // a lone continuation byte
        "<State a=\"\xed\xa0\x80\"/>",          // a surrogate
        "<State a=\"\xf4\x90\x80\x80\"/>",      // beyond U+10FFFF
        "<State a=\"\xc0\xbc\"/>",              // an overlong "<"
        "<State a=\"\xe2\x82\"/>",              // cut short
        std::string("<State a=\"\0\"/>", 14),   // a zero byte
        "<State><!-- \xad\xad\xbe --></State>", // bytes a loose decoder reads as "-->"
        "<St\xc3\xa4te/>",                      // a name beyond ASCII
        "<State a\xc3\xa4=\"1\"/>",
    };
    for (const auto& bad : bads)
        EXPECT_FALSE(readBytes(bad).isValid()) << juce::String(juce::CharPointer_UTF8(bad.c_str())).quoted();
}

TEST(XmlTreeReader, LimitsCountWhatTheProgramMayAdd)
{
    const auto closed = [](int depth) { return nested("<a>", depth) + juce::String::repeatedString("</a>", depth); };
    // Exactly maxDepth open elements is accepted; one more is refused.
    EXPECT_TRUE(accepted(closed(defaults.maxDepth)));
    EXPECT_FALSE(accepted(closed(defaults.maxDepth + 1)));
    // Deep nesting is refused even when nothing closes.
    EXPECT_FALSE(accepted(nested("<a>", 100000)));
    // maxBytes blanks plus the element exceed the byte limit, though the document is otherwise
    // valid.
    EXPECT_FALSE(accepted(juce::String::repeatedString(" ", static_cast<int>(defaults.maxBytes)) + "<a/>"));

    EXPECT_TRUE(accepted(elementWithAttributes("State", defaults.maxAttributesPerElement)));
    EXPECT_FALSE(accepted(elementWithAttributes("State", defaults.maxAttributesPerElement + 1)));

    // Attributes the program adds to an element count whether they are there or not.
    XmlTreeReader::Limits own;
    own.ownAttributes["Properties"] = {"dirty"};
    own.ownNames = {"Properties", "dirty"};
    // With "dirty" reserved for Properties, maxAttributesPerElement written attributes plus the
    // one the program adds is one too many, so one fewer fits.
    EXPECT_FALSE(accepted(elementWithAttributes("Properties", own.maxAttributesPerElement), own));
    EXPECT_TRUE(accepted(elementWithAttributes("Properties", own.maxAttributesPerElement - 1), own));
    // "Other" has no reserved attributes, so the full count fits.
    EXPECT_TRUE(accepted(elementWithAttributes("Other", own.maxAttributesPerElement), own));
    // Writing "dirty" itself does not count twice: it takes the reserved attribute's place.
    EXPECT_TRUE(
        accepted(elementWithAttributes("Properties", own.maxAttributesPerElement - 1).replace("a0=", "dirty="), own));

    // Different names, spread over elements that each stay within the attribute limit; the
    // program's own names count from the start.
    const auto spread = [](int names)
    {
        juce::String text("<State>");
        for (int i = 0; i < names; ++i)
            text << "<e n" << i << "=\"0\"/>";
        return text + "</State>";
    };
    const int otherNames = 2; // "State" and "e"
    // With the defaults, maxDifferentNames - 2 attribute names plus "State" and "e" reach the
    // limit exactly, and one more is refused.
    EXPECT_TRUE(accepted(spread(defaults.maxDifferentNames - otherNames)));
    EXPECT_FALSE(accepted(spread(defaults.maxDifferentNames - otherNames + 1)));
    // Here "Properties" and "dirty" count in advance, so two fewer attribute names remain.
    EXPECT_FALSE(accepted(spread(own.maxDifferentNames - otherNames), own));
    EXPECT_TRUE(accepted(spread(own.maxDifferentNames - otherNames - 2), own));

    XmlTreeReader::Limits tight;
    tight.maxDepth = 2;
    EXPECT_TRUE(accepted("<a><b><c/></b></a>", tight)); // "c" opens nothing
    // "c" opens here, making three open levels against a limit of 2.
    EXPECT_FALSE(accepted("<a><b><c></c></b></a>", tight));

    // A tree counts as its text would.
    const auto tree = read(spread(10));
    ASSERT_TRUE(tree.isValid());
    // isWithinLimits applies the same counts to a tree already in memory.
    EXPECT_TRUE(XmlTreeReader::isWithinLimits(tree, defaults));
    auto wide = tree.createCopy();
    // maxAttributesPerElement + 1 properties on the root exceed the per-element limit.
    for (int i = 0; i < defaults.maxAttributesPerElement + 1; ++i)
        wide.setProperty("w" + juce::String(i), 1, nullptr);
    EXPECT_FALSE(XmlTreeReader::isWithinLimits(wide, defaults));
    // An element without children opens nothing, as JUCE writes it ("<a/>").
    EXPECT_TRUE(XmlTreeReader::isWithinLimits(read(closed(3)), tight));
    // closed(3) is written back as <a><a><a/></a></a>, two opening levels within tight's 2;
    // closed(4) opens three.
    EXPECT_FALSE(XmlTreeReader::isWithinLimits(read(closed(4)), tight));
}

TEST(XmlTreeReader, WritableTextAndNames)
{
    // Any valid text, beyond ASCII too, is writable.
    EXPECT_TRUE(XmlTreeReader::isWritable(juce::String(juce::CharPointer_UTF8("/home/\xc3\xa9 \xf0\x9f\x8e\xb9"))));
    // What JUCE makes of a file name's bytes that are no valid UTF-8.
    EXPECT_FALSE(XmlTreeReader::isWritable(fromBytes("/presets/\xed\xa0\x80.preset")));
    EXPECT_FALSE(XmlTreeReader::isWritable(fromBytes("/presets/\xf4\x90\x80\x80.preset")));
    EXPECT_TRUE(XmlTreeReader::isReadableName("colour_0"));
    // A readable name may not start with a digit, may not be empty, and "base64:x" is refused, as
    // in the binary attribute cases above.
    EXPECT_FALSE(XmlTreeReader::isReadableName("base64:x"));
    EXPECT_FALSE(XmlTreeReader::isReadableName("0a"));
    EXPECT_FALSE(XmlTreeReader::isReadableName(""));
}

TEST(XmlWrittenSize, CountsReferencesAsJuceWritesThem)
{
    struct Case
    {
        juce::String text;
        size_t bytes;
    };
    // Bytes of each value as JUCE escapes it. & is &amp; (5), a double quote &quot; (6), < and >
    // four each, and the apostrophe stays raw. Numeric references count their digits, so "\n\t"
    // gives &#10;&#9; = 5 + 4 = 9.
    const Case cases[] = {
        {"abc 1.5", 7},
        {"&", 5},
        {"\"", 6},
        {"<>", 8},
        {"'", 1},
        {juce::String(juce::CharPointer_UTF8("\xc3\xa9")), 6},          // &#233;
        {juce::String(juce::CharPointer_UTF8("\xf4\x8f\xbf\xbf")), 10}, // &#1114111;
        {"\n\t", 9},                                                    // &#10;&#9;
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(vnt::XmlWrittenSize::ofValue(c.text), c.bytes) << c.text;
        juce::XmlElement element("a");
        element.setAttribute("v", c.text);
        const auto written = element.toString(juce::XmlElement::TextFormat().singleLine().withoutHeader());
        // The opening <a v=" is 6 bytes and the closing "/> is 3, so the whole element is the
        // value's count plus 9. This ties ofValue to JUCE's own writer.
        EXPECT_EQ(static_cast<size_t>(written.getNumBytesAsUTF8()), c.bytes + 9) << written;
    }
}
