/*
 * Exercises the state holder behind test::RecordingProcessor. It covers the child layout of a
 * fresh state tree, registration of processors by id, how applying a state resets "dirty" without
 * touching attributes, and the host block that getStateInformation writes and setStateInformation
 * reads. The helpers build host blocks by hand so that damaged input can be fed in, and every
 * refused block must leave the saved block byte for byte as before. Parameter loading is checked
 * with bad, repeated and missing values.
 */
#include "framework/TestProcessor.h"

#include <gtest/gtest.h>

namespace
{
// A processor with no behaviour, used only to register under an id with a holder; its id is passed
// for both name arguments.
struct Dummy : vnt::Processor
{
    Dummy(vnt::AudioProcessorStateHolder* h, const juce::String& dummyId) : vnt::Processor(h, dummyId, dummyId, nullptr)
    {
    }
    void prepare(vnt::ProcessSpec) override {}
    void process(vnt::ProcessContext&) override {}
};

// Keeps the children's order, so comparisons check order as well as membership.
juce::StringArray childTypes(const juce::ValueTree& tree)
{
    juce::StringArray types;
    for (const auto& child : tree)
        types.add(child.getType().toString());
    return types;
}

juce::MemoryBlock stateBlock(juce::AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}

// Builds a host block in the layout the round-trip test checks: a four-byte little-endian magic
// value, a four-byte little-endian text length, then the UTF-8 text with its terminating zero. For
// "ab" the length field is 2 and the block is 4 + 4 + 3 = 11 bytes.
juce::MemoryBlock blockOf(const juce::String& xmlText)
{
    juce::MemoryBlock block;
    const auto utf8 = xmlText.toUTF8();
    // sizeInBytes counts the terminating zero, which the length field leaves out.
    const auto length = static_cast<juce::uint32>(utf8.sizeInBytes() - 1);
    const juce::uint32 magic = juce::ByteOrder::swapIfBigEndian(static_cast<juce::uint32>(0x21324356));
    const juce::uint32 le = juce::ByteOrder::swapIfBigEndian(length);
    block.append(&magic, 4);
    block.append(&le, 4);
    block.append(utf8.getAddress(), length + 1);
    return block;
}

TEST(StateHolder, FreshStateHasItsChildrenInOrder)
{
    test::RecordingProcessor p;
    const auto state = p.getStateWithAttributes();
    EXPECT_EQ(state.getType().toString(), "State");
    EXPECT_EQ(childTypes(state),
              juce::StringArray({"Parameters", "Properties", "Serialized", "Modulators", "Attributes"}));
    // "Properties" holds only "dirty" = false, as after any applied state.
    EXPECT_EQ(state.getChildWithName("Properties").getNumProperties(), 1);
    EXPECT_EQ(state.getChildWithName("Properties")["dirty"], juce::var(false));
    EXPECT_EQ(state.getChildWithName("Modulators").getNumChildren(), 0);
    EXPECT_EQ(state.getChildWithName("Attributes")["colour"].toString(), "ff808080");
    EXPECT_EQ(state.getChildWithName("Parameters").getNumChildren(), 5);
    // Only getStateWithAttributes adds the "Attributes" child; the plain state lacks it.
    EXPECT_FALSE(p.getState().getChildWithName("Attributes").isValid());
}

TEST(StateHolder, RegistryOrderAndSameIdReplacement)
{
    test::RecordingProcessor p;
    // Constructed out of id order, yet the Serialized children come out as p, p0, p3 after
    // "AudioProcessor".
    Dummy p3(&p, "p3"), chain(&p, "p"), p0(&p, "p0");
    EXPECT_EQ(childTypes(p.getState().getChildWithName("Serialized")),
              juce::StringArray({"AudioProcessor", "p", "p0", "p3"}));

    {
        // A second registration under "p0" takes over both map entries, and its destruction
        // removes the id outright rather than restoring the first p0.
        Dummy again(&p, "p0");
        EXPECT_EQ(p.processors.at("p0"), &again);
        EXPECT_EQ(p.serializables.at("p0"), &again);
    }
    EXPECT_EQ(p.processors.count("p0"), 0u);
    EXPECT_EQ(p.serializables.count("p0"), 0u);
    EXPECT_FALSE(vnt::ProcessSpec{}.isPrepared());
}

struct PropertyListener : juce::ValueTree::Listener
{
    // Counts only changes to "dirty", so other properties set while applying a state are ignored.
    void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier& property) override
    {
        if (property.toString() == "dirty")
            ++dirtyChanges;
    }
    int dirtyChanges = 0;
};

TEST(StateHolder, ApplyingAStateMarksItCleanAndLeavesAttributesAlone)
{
    test::RecordingProcessor p;
    p.attributes.setProperty("preset", "/a/b.preset", nullptr);
    PropertyListener listener;
    p.properties.addListener(&listener);

    // A preset read from text holds every value as text, so "dirty" always changes: first to what
    // the preset holds (the text every saved state carries, or nothing in one written otherwise),
    // then back to the boolean false.
    const auto preset = juce::ValueTree::fromXml(*p.getState().createXml());
    // Going through XML turns the boolean false into the text "0", so the preset's value differs
    // from the live one.
    ASSERT_EQ(preset.getChildWithName("Properties")["dirty"].toString(), "0");
    auto older = preset.createCopy();
    older.getChildWithName("Properties").removeProperty("dirty", nullptr);
    for (const auto& [tree, changes] : {std::pair{preset, 2}, std::pair{older, 2}})
    {
        listener.dirtyChanges = 0;
        p.setState(tree);
        EXPECT_EQ(listener.dirtyChanges, changes);
        EXPECT_TRUE(p.properties.hasProperty("dirty"));
        EXPECT_EQ(p.properties["dirty"], juce::var(false));
        EXPECT_TRUE(p.getState().getChildWithName("Properties").hasProperty("dirty"));
        EXPECT_EQ(p.attributes["preset"].toString(), "/a/b.preset");
    }
    p.properties.removeListener(&listener);
}

TEST(StateHolder, HostBlockRoundTripsByteForByte)
{
    test::RecordingProcessor p;
    p.parameterState.getParameter("f")->setValueNotifyingHost(0.3f);
    p.properties.setProperty("fftorder", 13, nullptr);
    p.setState(p.getState()); // every application adds "dirty" = false; from then on the block is stable
    const auto first = stateBlock(p);
    // More than the 8 header bytes plus the terminating zero, so the block carries some text.
    ASSERT_GT(first.getSize(), 9u);
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(first.getData()), 0x21324356u);
    // The length field equals the size minus 9: the 8 header bytes and the zero after the text.
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(static_cast<const char*>(first.getData()) + 4), first.getSize() - 9);

    test::RecordingProcessor q;
    q.setStateInformation(first.getData(), static_cast<int>(first.getSize()));
    const auto second = stateBlock(q);
    // Equal only if every parameter, property and child survives the round trip and is written
    // back in the same order.
    EXPECT_EQ(first, second);
    EXPECT_FLOAT_EQ(q.parameterState.getRawParameterValue("f")->load(), 0.3f);
}

TEST(StateHolder, AFreshStateRoundTripsByteForByte)
{
    test::RecordingProcessor p;
    const auto first = stateBlock(p);
    p.setStateInformation(first.getData(), static_cast<int>(first.getSize()));
    EXPECT_EQ(stateBlock(p), first);

    test::RecordingProcessor q;
    q.setStateInformation(first.getData(), static_cast<int>(first.getSize()));
    EXPECT_EQ(stateBlock(q), first);
}

TEST(StateHolder, RefusedBlocksChangeNothing)
{
    test::RecordingProcessor p;
    const auto before = stateBlock(p);
    const juce::String changed = "<State><Parameters><PARAM id=\"f\" value=\"0.9\"/></Parameters>"
                                 "<Properties fftorder=\"9\"/></State>";
    const juce::String entity = "<?xml version=\"1.0\"?><!DOCTYPE State [<!ENTITY a \"0.9\">]>"
                                "<State><Parameters><PARAM id=\"f\" value=\"&a;\"/></Parameters></State>";

    std::vector<juce::MemoryBlock> refused;
    // A well-formed document whose root has another name.
    refused.push_back(blockOf("<Other><Properties fftorder=\"9\"/></Other>"));
    refused.push_back(blockOf(entity));
    refused.push_back(blockOf("not xml at all"));
    // Deep enough to exhaust a recursive parser's stack.
    refused.push_back(blockOf(juce::String::repeatedString("<State>", 100000)));
    auto wrongMagic = blockOf(changed);
    // Only the first magic byte is changed; the text itself would be accepted.
    static_cast<char*>(wrongMagic.getData())[0] = 'X';
    refused.push_back(wrongMagic);
    auto zeroLength = blockOf(changed);
    // Zeroes the length field while the text is still present.
    std::memset(static_cast<char*>(zeroLength.getData()) + 4, 0, 4);
    refused.push_back(zeroLength);
    // The 8-byte header alone, with no text after it.
    refused.push_back(juce::MemoryBlock(blockOf(changed).getData(), 8));

    for (const auto& block : refused)
    {
        p.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
        EXPECT_EQ(stateBlock(p), before);
    }
    // A null pointer with zero size is refused the same way.
    p.setStateInformation(nullptr, 0);
    EXPECT_EQ(stateBlock(p), before);

    // The root's name is compared without regard to case.
    const auto lower = blockOf("<state><Properties fftorder=\"9\"/></state>");
    // Unlike the refused blocks, this one applies: the lower-case root is accepted.
    p.setStateInformation(lower.getData(), static_cast<int>(lower.getSize()));
    EXPECT_EQ(static_cast<int>(p.properties["fftorder"]), 9);
    EXPECT_EQ(p.attributes.getNumProperties(), 0); // no "Attributes" child
}

TEST(StateHolder, MissingOrBadParameterValuesKeepTheirParameters)
{
    test::RecordingProcessor p;
    // convertTo0to1 turns the real value 7 into the normalised value the host setter takes, so "q"
    // holds 7 before the state is applied.
    p.parameterState.getParameter("q")->setValueNotifyingHost(p.parameterState.getParameter("q")->convertTo0to1(7.0f));

    juce::ValueTree state("State");
    juce::ValueTree params("Parameters");
    const auto param = [&](const char* id, const juce::var& v)
    {
        juce::ValueTree c("PARAM");
        c.setProperty("id", id, nullptr);
        c.setProperty("value", v, nullptr);
        params.appendChild(c, nullptr);
    };
    param("f", "nan");
    param("b", "abc");
    param("i", std::numeric_limits<double>::infinity());
    param("t", "5");
    param("t", "3"); // a repeated id: the last one counts
    // "q" is missing altogether.
    state.appendChild(params, nullptr);
    p.setState(state);

    // The expected values under bad input: "f" reads 0.5 after "nan", "b" 0 after "abc", and an
    // infinite "i" ends at 12. "t" takes "3", the last of its two entries.
    EXPECT_FLOAT_EQ(p.parameterState.getRawParameterValue("f")->load(), 0.5f);
    EXPECT_FLOAT_EQ(p.parameterState.getRawParameterValue("b")->load(), 0.0f);
    EXPECT_FLOAT_EQ(p.parameterState.getRawParameterValue("i")->load(), 12.0f);
    EXPECT_FLOAT_EQ(p.parameterState.getRawParameterValue("t")->load(), 3.0f);
    // "q" is absent from the state and keeps the 7 set beforehand.
    EXPECT_FLOAT_EQ(p.parameterState.getRawParameterValue("q")->load(), 7.0f);

    // Every parameter is still saved, also after a state without any "Parameters".
    p.setState(juce::ValueTree("State"));
    const auto saved = p.getState().getChildWithName("Parameters");
    // All 5 parameters are saved even though the applied state had no "Parameters" child.
    EXPECT_EQ(saved.getNumChildren(), 5);
    EXPECT_EQ(saved.getChildWithProperty("id", "q")["value"].toString(), "7.0");
    EXPECT_EQ(p.properties.getNumProperties(), 1); // only "dirty"
}
} // namespace
