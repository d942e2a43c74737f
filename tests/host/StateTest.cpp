#include "tests/host/PluginHostTest.h"
#include "tests/host/StateBlock.h"
#include "tests/support/AutomatedAudio.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
// A parameter whose saved value the tests change to see whether a block was applied.
const juce::String probeId = "p0Amountl";

class StateTest : public PluginHostTest
{
protected:
    juce::MemoryBlock state() const { return session->getStateBlock(); }
    void apply(const juce::MemoryBlock& block) { session->setComponentState(block.getData(), block.getSize()); }
    juce::String stateText() const { return StateBlock::text(state()); }
};

juce::StringArray childNames(const juce::XmlElement& element)
{
    juce::StringArray names;
    for (auto* child : element.getChildIterator())
        names.add(child->getTagName());
    return names;
}
} // namespace

TEST_F(StateTest, BlockIsMagicLengthOneLineXmlAndAZeroByte)
{
    const auto block = state();
    ASSERT_GT(block.getSize(), 9u);
    EXPECT_EQ(std::memcmp(block.getData(), "VC2!", 4), 0);
    EXPECT_EQ(StateBlock::readMagic(block), StateBlock::magic);
    const auto length = StateBlock::readLength(block);
    ASSERT_GT(length, 0);
    EXPECT_EQ(block.getSize(), static_cast<size_t>(length) + 9);
    EXPECT_EQ(block[static_cast<size_t>(length) + 8], 0);

    const auto text = StateBlock::text(block);
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <State")) << text.substring(0, 80);
    EXPECT_FALSE(text.containsAnyOf("\r\n"));
    EXPECT_EQ(text.getNumBytesAsUTF8(), static_cast<size_t>(length));
}

TEST_F(StateTest, FreshStateHoldsItsFiveChildrenInOrder)
{
    const auto xml = StateBlock::parse(state());
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "State");
    EXPECT_EQ(childNames(*xml),
              juce::StringArray({"Parameters", "Properties", "Serialized", "Modulators", "Attributes"}));

    const auto* parameters = xml->getChildByName("Parameters");
    ASSERT_NE(parameters, nullptr);
    EXPECT_EQ(parameters->getNumChildElements(), 2892);
    EXPECT_NE(parameters->getChildByAttribute("id", "p4Bypass"), nullptr);

    // Only "dirty" = false, which every applied state holds as well.
    const auto* properties = xml->getChildByName("Properties");
    ASSERT_NE(properties, nullptr);
    EXPECT_EQ(properties->getNumAttributes(), 1);
    EXPECT_EQ(properties->getStringAttribute("dirty"), "0");

    const auto* modulators = xml->getChildByName("Modulators");
    ASSERT_NE(modulators, nullptr);
    EXPECT_EQ(modulators->getNumAttributes(), 0);
    EXPECT_EQ(modulators->getNumChildElements(), 0);

    const auto* attributes = xml->getChildByName("Attributes");
    ASSERT_NE(attributes, nullptr);
    EXPECT_EQ(attributes->getStringAttribute("colour"), "ff808080");
}

// A fresh state holds "dirty" = false in "Properties", as every applied state does, so saving and
// restoring is byte for byte stable from the first round on.
TEST_F(StateTest, RoundTripGivesTheSameBytes)
{
    const auto fresh = state();
    const auto freshXml = StateBlock::parse(fresh);
    ASSERT_NE(freshXml, nullptr);
    const auto* properties = freshXml->getChildByName("Properties");
    ASSERT_NE(properties, nullptr);
    EXPECT_EQ(properties->getStringAttribute("dirty"), "0");

    apply(fresh);
    const auto once = state();
    EXPECT_TRUE(once == fresh);

    apply(once);
    EXPECT_TRUE(state() == once);
}

TEST_F(StateTest, AppliedStateReachesProcessorAndController)
{
    apply(StateBlock::frame(StateBlock::withParameterValue(stateText(), probeId, "0.25")));
    EXPECT_NEAR(session->getParameter(probeId), 0.25f, 1.0e-6);
    const auto xml = StateBlock::parse(state());
    ASSERT_NE(xml, nullptr);
    const auto* param = xml->getChildByName("Parameters")->getChildByAttribute("id", probeId);
    ASSERT_NE(param, nullptr);
    EXPECT_NEAR(param->getDoubleAttribute("value"), 0.25, 1.0e-6);
}

// Every broken block below carries a changed parameter value, so a block that were applied would
// show in the saved bytes.
TEST_F(StateTest, BrokenOrForeignBlocksChangeNothing)
{
    apply(StateBlock::frame(StateBlock::withParameterValue(stateText(), probeId, "0.25")));
    const auto before = state();
    const auto changed = StateBlock::withParameterValue(StateBlock::text(before), probeId, "0.75");
    const auto changedBlock = StateBlock::frame(changed);

    auto renamedRoot = StateBlock::parse(changedBlock);
    renamedRoot->setTagName("Preset");
    const auto afterDeclaration = changed.fromFirstOccurrenceOf("?>", false, false);
    const auto withDocType = changed.upToFirstOccurrenceOf("?>", true, false) +
                             " <!DOCTYPE State [<!ENTITY v \"0.75\">]>" + afterDeclaration;

    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
    };
    const Case cases[] = {
        {"empty", {}},
        {"header only", juce::MemoryBlock(changedBlock.getData(), 8)},
        {"five bytes", juce::MemoryBlock(changedBlock.getData(), 5)},
        {"wrong magic", StateBlock::frame(changed, StateBlock::magic ^ 1u)},
        {"plain XML without header", juce::MemoryBlock(changed.toRawUTF8(), changed.getNumBytesAsUTF8())},
        {"length 0", StateBlock::frame(changed, StateBlock::magic, 0)},
        {"negative length", StateBlock::frame(changed, StateBlock::magic, -5)},
        {"root is not State", StateBlock::frame(StateBlock::toText(*renamedRoot))},
        {"DOCTYPE with an ENTITY", StateBlock::frame(withDocType)},
        {"text that is not XML", StateBlock::frame("<State><Parameters>")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        apply(c.block);
        EXPECT_TRUE(state() == before);
        EXPECT_NEAR(session->getParameter(probeId), 0.25f, 1.0e-6);
    }
}

TEST_F(StateTest, LowerCaseRootIsAccepted)
{
    auto xml = StateBlock::parse(StateBlock::frame(StateBlock::withParameterValue(stateText(), probeId, "0.75")));
    ASSERT_NE(xml, nullptr);
    xml->setTagName("state");
    apply(StateBlock::frame(StateBlock::toText(*xml)));
    EXPECT_NEAR(session->getParameter(probeId), 0.75f, 1.0e-6);
}

// A host may leave a switch at any raw value. The switch is then off (or on) as it is for the
// stored 0 (or 1), yet after a state load it must report exactly what the state holds.
TEST_F(StateTest, SwitchesReportTheStoredValueAfterAStateLoad)
{
    struct Case
    {
        const char* id;
        float raw;
        const char* stored;
        float reported;
    };
    const Case cases[] = {
        {"p0Bypass", 0.33f, "0", 0.0f},
        {"p0Bypass", 0.8f, "1", 1.0f},
        {"p2Output5on", 0.2f, "0", 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.id) + " at " + juce::String(c.raw));
        ASSERT_TRUE(session->setParameter(c.id, c.raw));
        ASSERT_NEAR(session->getParameter(c.id), c.raw, 1.0e-6);
        apply(StateBlock::frame(StateBlock::withParameterValue(stateText(), c.id, c.stored)));
        EXPECT_EQ(session->getParameter(c.id), c.reported);
    }
}

// The host restores states on its own thread, again and again, while its audio thread processes
// with one parameter automated and the plug-in's own message thread writes parameter values into
// the same tree (no editor is open); then the plug-in is destroyed.
TEST_F(StateTest, RepeatedStateLoadsWhileProcessingThenDestruction)
{
    prepare(2, 0);
    const auto low = StateBlock::frame(StateBlock::withParameterValue(stateText(), probeId, "0.25"));
    const auto high = StateBlock::frame(StateBlock::withParameterValue(stateText(), probeId, "0.75"));
    auto& plugin = session->instance();
    auto* automated = plugin.getParameters()[session->findParameter("p1Inputl")];
    ASSERT_NE(automated, nullptr);

    test::AutomatedAudio audio(plugin, *automated, 1, std::chrono::milliseconds(2));

    const auto end = juce::Time::getMillisecondCounter() + 2000;
    for (int i = 0; juce::Time::getMillisecondCounter() < end; ++i)
        apply(i % 2 == 0 ? low : high);
    audio.stop();
    EXPECT_GT(audio.blocks.load(), 100);
    EXPECT_TRUE(audio.finite);

    apply(low);
    const auto xml = StateBlock::parse(state());
    ASSERT_NE(xml, nullptr);
    const auto* param = xml->getChildByName("Parameters")->getChildByAttribute("id", probeId);
    ASSERT_NE(param, nullptr);
    EXPECT_NEAR(param->getDoubleAttribute("value"), 0.25, 1.0e-6);
    session.reset();
}
