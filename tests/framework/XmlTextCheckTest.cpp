/*
 * Tests for XmlTextCheck::isSafeToParse, which must accept everything JUCE writes for a state and
 * reject text whose structure is off. That includes text where a quote, comment, CDATA section or
 * instruction would make the parser read the markup differently. Other tests cover references, raw
 * bytes that decode to markup and the default depth, attribute and name limits. The helpers at the
 * top build deeply nested or attribute-heavy text for those boundaries.
 */
#include "framework/XmlTextCheck.h"

#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>

#include <string>

using vnt::XmlTextCheck;

namespace
{
// Repeats the opening tag without closing it, so nested("<a>", 3) gives "<a><a><a>".
juce::String nested(const juce::String& open, int depth)
{
    return juce::String::repeatedString(open, depth);
}

// Each attribute gets its own name, so elementWithAttributes(2) gives <State a0="0" a1="0"/>.
juce::String elementWithAttributes(int count, const juce::String& namePrefix = "a")
{
    juce::String text("<State");
    for (int i = 0; i < count; ++i)
        text << " " << namePrefix << i << "=\"0\"";
    return text + "/>";
}

/** Text as JUCE writes a tree: whatever a state holds, the check must let it through. */
juce::String writtenByJuce()
{
    juce::String everyCharacter;
    // Every code point from 1 up to 0x2FF goes into one property, control characters included, so
    // whatever escaping JUCE applies is seen by the check.
    for (juce::juce_wchar c = 1; c < 0x300; ++c)
        everyCharacter << juce::String::charToString(c);
    everyCharacter << juce::String(juce::CharPointer_UTF8("\xf0\x9f\x8e\xb9 \xe2\x82\xac"));

    juce::ValueTree state("State");
    juce::ValueTree properties("Properties");
    properties.setProperty("text", everyCharacter, nullptr);
    properties.setProperty("number", 0.25, nullptr);
    properties.setProperty("quotes", "it's \"quoted\" <here> & there", nullptr);
    state.appendChild(properties, nullptr);
    juce::ValueTree parameters("Parameters");
    // 300 sibling elements test width, not depth.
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
    // A chain of 40 Level elements under Modulators under State makes this text 42 levels deep,
    // which the default limits must allow.
    for (int i = 0; i < 40; ++i)
    {
        juce::ValueTree child("Level");
        inner.appendChild(child, nullptr);
        inner = child;
    }
    state.appendChild(deep, nullptr);
    return state.toXmlString();
}
} // namespace

TEST(XmlTextCheck, LetsThroughWhatJuceWrites)
{
    const auto text = writtenByJuce();
    EXPECT_TRUE(XmlTextCheck::isSafeToParse(text));
    // Windows line endings must pass as well.
    EXPECT_TRUE(XmlTextCheck::isSafeToParse(text.replace("\n", "\r\n")));
    // One line, as the host's state block holds it.
    const auto xml = juce::parseXML(text);
    ASSERT_NE(xml, nullptr);
    EXPECT_TRUE(XmlTextCheck::isSafeToParse(xml->toString(juce::XmlElement::TextFormat().singleLine())));
}

TEST(XmlTextCheck, CommentsCdataAndInstructionsEndWhereXmlEndsThem)
{
    // One hundred properly closed elements, put inside comments and CDATA where they are only text
    // and add no depth.
    const auto deep = nested("<a>", 100) + juce::String::repeatedString("</a>", 100);
    struct Case
    {
        const char* what;
        juce::String text;
        bool accepted;
    };
    // In the "then deep" cases a quote inside a comment, CDATA or instruction comes before 100
    // open tags. The cases expect rejection, so the quote must not be taken as opening a value
    // that hides those tags from the depth count.
    const Case cases[] = {
        {"a comment holding a quote", "<State><!-- don't --><a/></State>", true},
        {"a comment holding tags", "<State><!-- " + deep + " --></State>", true},
        {"CDATA holding a quote and tags", "<State><![CDATA[ it's " + deep + " ]]></State>", true},
        {"an instruction holding a quote", "<?xml version=\"1.0\"?><State><?note it's?><a/></State>", true},
        {"a quoted value holding a comment opening", "<State a=\"<!--\"/>", false},
        {"a value holding the other quote", "<State a=\"it's\" b='say \"so\"'/>", true},
        {"a comment after the root", "<State/><!-- the end -->\r\n", true},

        {"a comment holding a quote, then deep", "<State><!-- don't -->" + nested("<a>", 100), false},
        {"CDATA holding a quote, then deep", "<State><![CDATA[ it's ]]>" + nested("<a>", 100), false},
        {"an instruction holding a quote, then deep", "<State><?note it's?>" + nested("<a>", 100), false},
        {"a stray quote in a tag", "<State \"" + nested("<a>", 100) + "\"/>", false},
        {"a quote before any value", "<State a\"=\"1\"/>", false},
        {"a comment inside a tag", "<State <!-- x --> a=\"1\"/>", false},
        {"an unterminated comment", "<State><!-- " + deep + "</State>", false},
        {"unterminated CDATA", "<State><![CDATA[" + deep, false},
        {"an unterminated instruction", "<?xml version=\"1.0\"", false},
        {"CDATA outside the root", "<![CDATA[x]]><State/>", false},
        {"text outside the root", "x<State/>", false},
        {"a second root", "<State/><State/>", false},
        {"an unclosed root", "<State>", false},
        {"a close without an open", "<State/></State>", false},
        {"a blank after the opening bracket", "< State/>", false},
        {"attributes without a blank between", "<State a=\"1\"b=\"2\"/>", false},
        {"a value without quotes", "<State a=1/>", false},
        {"a declaration", "<!ELEMENT State ANY><State/>", false},
        {"a document type", "<!DOCTYPE State><State/>", false},
        {"an entity declaration in a comment", "<State><!-- <!ENTITY x \"y\"> --></State>", false},
        {"an empty document", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XmlTextCheck::isSafeToParse(c.text), c.accepted) << c.what;
}

TEST(XmlTextCheck, ReferencesMustBeReadTheWayXmlReadsThem)
{
    // JUCE's parser reads some malformed references past the closing quote or expands an unknown
    // name up to the next ";" into elements; only well-formed ones pass.
    struct Case
    {
        const char* reference;
        bool accepted;
    };
    // Accepted are the five predefined names and decimal or hex character references up to
    // 1114111, the largest code point. Rejected are wrong case, unknown names, empty or
    // unterminated references, zero, a surrogate, anything past the largest code point and a bare
    // ampersand.
    const Case cases[] = {
        {"&amp;", true},     {"&lt;", true},        {"&gt;", true},         {"&quot;", true},    {"&apos;", true},
        {"&#10;", true},     {"&#x1F3B9;", true},   {"&#1114111;", true},   {"&AMP;", false},    {"&nbsp;", false},
        {"&#x\"", false},    {"&#1\"", false},      {"&#;", false},         {"&#x;", false},     {"&#0;", false},
        {"&#xD800;", false}, {"&#1114112;", false}, {"&#12345678;", false}, {"&<a><a>;", false}, {"& ", false},
    };
    for (const auto& c : cases)
    {
        // Each reference is tried in an attribute value and in element text, followed by an "x" so
        // that it is not the last character.
        EXPECT_EQ(XmlTextCheck::isSafeToParse(juce::String("<State a=\"") + c.reference + "x\"/>"), c.accepted)
            << "in a value: " << c.reference;
        EXPECT_EQ(XmlTextCheck::isSafeToParse(juce::String("<State>") + c.reference + "x</State>"), c.accepted)
            << "in text: " << c.reference;
    }
}

TEST(XmlTextCheck, BytesAreReadAsTheParserDecodesThem)
{
    // A lone continuation byte decodes to the character of its low seven bits: 0xbc is "<" to the
    // parser, so it opens an element here as well.
    const auto fromBytes = [](const std::string& bytes)
    { return juce::String::fromUTF8(bytes.data(), static_cast<int>(bytes.size())); };
    // The decoded "<" opens an element that is never closed, so this is rejected, while the next
    // case closes it and passes.
    EXPECT_FALSE(XmlTextCheck::isSafeToParse(fromBytes("<State>\xbc"
                                                       "a></State>")));
    EXPECT_TRUE(XmlTextCheck::isSafeToParse(fromBytes("<State>\xbc"
                                                      "a></a></State>")));
    // Names are plain ASCII; a letter from a longer sequence could continue one.
    EXPECT_FALSE(XmlTextCheck::isSafeToParse(fromBytes("<St\xc3\xa4te/>")));
    // A non-ASCII letter is rejected in an attribute name, yet the next case accepts the same
    // letter in a value and in text.
    EXPECT_FALSE(XmlTextCheck::isSafeToParse(fromBytes("<State a\xc3\xa4=\"1\"/>")));
    EXPECT_TRUE(XmlTextCheck::isSafeToParse(fromBytes("<State a=\"\xc3\xa4\">\xc3\xa4</State>")));
}

TEST(XmlTextCheck, LimitsDepthAttributesAndNames)
{
    // Default limits, so the boundaries below follow whatever values the check uses.
    const XmlTextCheck::Limits limits;
    const auto closed = [](int depth) { return nested("<a>", depth) + juce::String::repeatedString("</a>", depth); };
    EXPECT_TRUE(XmlTextCheck::isSafeToParse(closed(limits.maxDepth)));
    // Exactly maxDepth closed levels pass, and one more fails.
    EXPECT_FALSE(XmlTextCheck::isSafeToParse(closed(limits.maxDepth + 1)));
    // A hundred thousand unclosed opens must be rejected without trouble.
    EXPECT_FALSE(XmlTextCheck::isSafeToParse(nested("<a>", 100000)));

    EXPECT_TRUE(XmlTextCheck::isSafeToParse(elementWithAttributes(limits.maxAttributesPerElement)));
    EXPECT_FALSE(XmlTextCheck::isSafeToParse(elementWithAttributes(limits.maxAttributesPerElement + 1)));

    // Different names, spread over elements that each stay within the attribute limit.
    const auto spread = [](int names)
    {
        juce::String text("<State>");
        for (int i = 0; i < names; ++i)
            text << "<e n" << i << "=\"0\"/>";
        return text + "</State>";
    };
    // The distinct names total names + 2. Passing maxDifferentNames - 2 therefore reaches the
    // limit exactly, and one more exceeds it. Each e holds one attribute, so the attribute limit
    // never interferes.
    const int otherNames = 2; // "State" and "e"
    EXPECT_TRUE(XmlTextCheck::isSafeToParse(spread(limits.maxDifferentNames - otherNames)));
    EXPECT_FALSE(XmlTextCheck::isSafeToParse(spread(limits.maxDifferentNames - otherNames + 1)));

    XmlTextCheck::Limits tight;
    // Depth counts open elements. With a limit of 2, a and b fill it, and an opened c would make
    // three.
    tight.maxDepth = 2;
    EXPECT_TRUE(XmlTextCheck::isSafeToParse("<a><b><c/></b></a>", tight)); // "c" opens nothing
    EXPECT_FALSE(XmlTextCheck::isSafeToParse("<a><b><c></c></b></a>", tight));
}
