#include "framework/state/Keys.h"
#include "framework/state/StoredValue.h"
#include "framework/state/XmlWrittenSize.h"
#include "plugin/editor/EditorSettings.h"
#include "plugin/processor/QuorlinthAudioProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// What the plug-in accepts from outside it can write back readable, after any user action too:
// the check counts each value the plug-in may write at its longest. A state whose own values all
// stand at their longest and whose written size is exactly the limit is taken; one byte more is
// refused, also when any one own value is missing or short in the state, since the plug-in would
// write it at its longest later.
namespace
{
using Holder = vnt::AudioProcessorStateHolder;

const juce::Identifier filler{"zfiller"};

juce::String plain(size_t bytes)
{
    return juce::String::repeatedString("0", static_cast<int>(bytes));
}

/** The state as the plug-in may come to write it: each own value at its longest text. */
juce::ValueTree longestState(QuorlinthAudioProcessor& p)
{
    auto state = p.getStateWithAttributes();
    const auto& keys = p.getOwnKeys();
    for (auto param : state.getChildWithName(vnt::keys::Parameters))
        param.setProperty(vnt::keys::value, plain(vnt::stored::longestNumberText), nullptr);
    auto properties = state.getChildWithName(vnt::keys::Properties);
    for (const auto& key : keys.properties)
        properties.setProperty(key.name, plain(key.longestText), nullptr);
    for (auto record : state.getChildWithName(vnt::keys::Serialized))
        for (int i = 0; i < record.getNumProperties(); ++i)
            record.setProperty(record.getPropertyName(i), plain(vnt::stored::longestNumberText), nullptr);
    auto attributes = state.getChildWithName(vnt::keys::Attributes);
    attributes.removeAllChildren(nullptr);
    for (const auto& key : keys.attributes)
        attributes.setProperty(key.name, plain(key.longestText), nullptr);
    for (const auto& name : keys.componentTrees)
        attributes.appendChild(juce::ValueTree(name), nullptr);
    properties.setProperty(filler, "", nullptr);
    return state;
}

/** `state` with the filler grown so that its written size is the limit plus `over`. */
void fillTo(juce::ValueTree& state, long over)
{
    const auto size = static_cast<long>(vnt::XmlWrittenSize::ofDocument(state));
    const auto room = static_cast<long>(Holder::maxStateTextBytes) + over - size;
    ASSERT_GT(room, 0);
    state.getChildWithName(vnt::keys::Properties).setProperty(filler, plain(static_cast<size_t>(room)), nullptr);
    ASSERT_EQ(vnt::XmlWrittenSize::ofDocument(state), static_cast<size_t>(Holder::maxStateTextBytes + over));
}

struct Shortening
{
    juce::String what;
    std::function<void(juce::ValueTree& state)> apply;
};

std::vector<Shortening> shortenings(QuorlinthAudioProcessor& p)
{
    std::vector<Shortening> list{{"nothing", [](juce::ValueTree&) {}}};
    const auto& keys = p.getOwnKeys();
    for (const auto& [treeName, ownKeys] :
         {std::pair{vnt::keys::Properties, keys.properties}, std::pair{vnt::keys::Attributes, keys.attributes}})
        for (const auto& key : ownKeys)
        {
            list.push_back({treeName.toString() + " " + key.name.toString() + " missing",
                            [treeName = treeName, name = key.name](juce::ValueTree& s)
                            { s.getChildWithName(treeName).removeProperty(name, nullptr); }});
            if (key.longestText > 1)
                list.push_back({treeName.toString() + " " + key.name.toString() + " short",
                                [treeName = treeName, name = key.name](juce::ValueTree& s)
                                { s.getChildWithName(treeName).setProperty(name, "0", nullptr); }});
        }
    for (const auto& name : keys.componentTrees)
        list.push_back({"component tree " + name + " missing", [name](juce::ValueTree& s)
                        {
                            auto attributes = s.getChildWithName(vnt::keys::Attributes);
                            attributes.removeChild(attributes.getChildWithName(name), nullptr);
                        }});
    list.push_back({"one parameter missing", [](juce::ValueTree& s)
                    {
                        auto parameters = s.getChildWithName(vnt::keys::Parameters);
                        parameters.removeChild(0, nullptr);
                    }});
    list.push_back({"every parameter value short", [](juce::ValueTree& s)
                    {
                        for (auto param : s.getChildWithName(vnt::keys::Parameters))
                            param.setProperty(vnt::keys::value, "0", nullptr);
                    }});
    list.push_back({"the parts' records missing",
                    [](juce::ValueTree& s) { s.getChildWithName(vnt::keys::Serialized).removeAllChildren(nullptr); }});
    return list;
}
} // namespace

TEST(StateClosureTest, EveryOwnValueIsCountedAtItsLongestAtTheLimit)
{
    QuorlinthAudioProcessor p;
    const auto full = longestState(p);
    for (const auto& shortening : shortenings(p))
        for (const long over : {0L, 1L})
        {
            SCOPED_TRACE(shortening.what + (over == 0 ? ", at the limit" : ", one byte over"));
            auto state = full.createCopy();
            fillTo(state, over);
            shortening.apply(state);
            EXPECT_EQ(p.applyOutsideState(state, Holder::Origin::hostState), over == 0);
        }
}

TEST(StateClosureTest, TheOwnKeysAreDeclaredWithTheirLongestText)
{
    QuorlinthAudioProcessor p;
    const auto& keys = p.getOwnKeys();
    struct Case
    {
        const std::vector<vnt::OwnKeys::Key>& list;
        const char* name;
        size_t longest;
    };
    const Case cases[] = {
        {keys.properties, "fftorder", 2},
        {keys.properties, "overlaporder", 3},
        {keys.properties, "limiter", 1},
        {keys.properties, "sel_pro", 1},
        {keys.properties, "sel_cur", 1},
        {keys.properties, "colour", 8},
        {keys.properties, "colour_0", 8},
        {keys.properties, "colour_4", 8},
        {keys.properties, "dirty", 1},
        {keys.attributes, "colour", 8},
        {keys.attributes, "fftlock", 1},
        {keys.attributes, "dirty", 1},
        {keys.attributes, "preset", Holder::maxPresetPathBytes},
        {keys.settings, "blur", 32},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vnt::OwnKeys::longestOf(c.list, c.name), c.longest) << c.name;
    for (const auto* name : {"TopBar", "Presets", "pEditors", "paramTabs", "procTabs", "p0", "p1", "p2", "p3", "p4"})
        EXPECT_TRUE(keys.componentTrees.contains(name)) << name;
}

// A colour of megabytes of text is taken as it stands; whatever the editor then copies of it is the
// colour it draws, so the next saved state still loads.
TEST(StateClosureTest, ColourCopiesByTheEditorKeepTheStateLoadable)
{
    struct Case
    {
        const char* what;
        std::function<void(Holder&)> action;
    };
    const Case cases[] = {
        {"nothing", [](Holder&) {}},
        {"first tab clicked", [](Holder& h) { selectStoredColour(h, 0); }},
        {"first tab dragged to the third", [](Holder& h) { moveStoredColour(h, 0, 2), selectStoredColour(h, 2); }},
        {"second tab removed", [](Holder& h) { moveStoredColour(h, 1, 4), selectStoredColour(h, 0); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        QuorlinthAudioProcessor first;
        auto state = first.getStateWithAttributes();
        state.getChildWithName(vnt::keys::Properties)
            .setProperty("colour_0", juce::String::repeatedString("a", 2'800'000), nullptr);
        ASSERT_TRUE(first.applyOutsideState(state, Holder::Origin::hostState));
        c.action(first);
        juce::MemoryBlock saved;
        first.getStateInformation(saved);
        QuorlinthAudioProcessor second;
        EXPECT_TRUE(second.applyStateBlock(saved.getData(), static_cast<int>(saved.getSize())))
            << saved.getSize() << " bytes";
        EXPECT_LE(first.properties["colour"].toString().length(), 8);
    }
}
