#include "framework/state/Keys.h"
#include "framework/state/StoredValue.h"
#include "framework/state/XmlWrittenSize.h"
#include "plugin/editor/EditorSettings.h"
#include "plugin/processor/QuorlinthAudioProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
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

/** What the plug-in writes: each name of "Properties" and "Attributes" with its longest text. */
struct OwnValue
{
    juce::Identifier tree;
    juce::Identifier name;
    size_t longest;
};

const OwnValue ownValues[] = {
    {vnt::keys::Properties, "fftorder", 2}, {vnt::keys::Properties, "overlaporder", 3},
    {vnt::keys::Properties, "limiter", 1},  {vnt::keys::Properties, "sel_pro", 1},
    {vnt::keys::Properties, "sel_cur", 1},  {vnt::keys::Properties, "colour", 8},
    {vnt::keys::Properties, "colour_0", 8}, {vnt::keys::Properties, "colour_1", 8},
    {vnt::keys::Properties, "colour_2", 8}, {vnt::keys::Properties, "colour_3", 8},
    {vnt::keys::Properties, "colour_4", 8}, {vnt::keys::Properties, "dirty", 1},
    {vnt::keys::Attributes, "colour", 8},   {vnt::keys::Attributes, "fftlock", 1},
    {vnt::keys::Attributes, "dirty", 1},    {vnt::keys::Attributes, "preset", Holder::maxPresetPathBytes},
};

/** The trees the editor's components keep in "Attributes". */
const char* const componentTrees[] = {"TopBar", "Presets", "pEditors", "paramTabs", "procTabs",
                                      "p0",     "p1",      "p2",       "p3",        "p4"};

/** A parameter's value and a part's record value as JUCE may write them at their longest. */
constexpr size_t longestNumber = 32;

/** The state as the plug-in may come to write it: each own value at its longest text. */
juce::ValueTree longestState(QuorlinthAudioProcessor& p)
{
    auto state = p.getStateWithAttributes();
    for (auto param : state.getChildWithName(vnt::keys::Parameters))
        param.setProperty(vnt::keys::value, plain(longestNumber), nullptr);
    for (auto record : state.getChildWithName(vnt::keys::Serialized))
        for (int i = 0; i < record.getNumProperties(); ++i)
            record.setProperty(record.getPropertyName(i), plain(longestNumber), nullptr);
    auto attributes = state.getChildWithName(vnt::keys::Attributes);
    attributes.removeAllChildren(nullptr);
    for (const auto* name : componentTrees)
        attributes.appendChild(juce::ValueTree(name), nullptr);
    for (const auto& v : ownValues)
        state.getChildWithName(v.tree).setProperty(v.name, plain(v.longest), nullptr);
    state.getChildWithName(vnt::keys::Properties).setProperty(filler, "", nullptr);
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

std::vector<Shortening> shortenings()
{
    std::vector<Shortening> list{{"nothing", [](juce::ValueTree&) {}}};
    for (const auto& v : ownValues)
    {
        list.push_back({v.tree.toString() + " " + v.name.toString() + " missing",
                        [v](juce::ValueTree& s) { s.getChildWithName(v.tree).removeProperty(v.name, nullptr); }});
        if (v.longest > 1)
            list.push_back({v.tree.toString() + " " + v.name.toString() + " short",
                            [v](juce::ValueTree& s) { s.getChildWithName(v.tree).setProperty(v.name, "0", nullptr); }});
    }
    for (const auto* name : componentTrees)
        list.push_back({juce::String("component tree ") + name + " missing", [name](juce::ValueTree& s)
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
    for (const auto& shortening : shortenings())
        for (const long over : {0L, 1L})
        {
            SCOPED_TRACE(shortening.what + (over == 0 ? ", at the limit" : ", one byte over"));
            auto state = full.createCopy();
            fillTo(state, over);
            shortening.apply(state);
            EXPECT_EQ(p.applyOutsideState(state, Holder::Origin::hostState), over == 0);
        }
}

// The plug-in's declaration names nothing beyond what the table above counts, and the settings
// file's "blur" at the longest text of a number.
TEST(StateClosureTest, TheDeclaredKeysAreThoseTheStateHolds)
{
    QuorlinthAudioProcessor p;
    const auto& keys = p.getOwnKeys();
    for (const auto& [treeName, declared] :
         {std::pair{vnt::keys::Properties, keys.properties}, std::pair{vnt::keys::Attributes, keys.attributes}})
    {
        // A lambda may not capture a structured binding before C++20.
        const auto& tree = treeName;
        for (const auto& key : declared)
            EXPECT_TRUE(std::any_of(std::begin(ownValues), std::end(ownValues),
                                    [&](const OwnValue& v)
                                    { return v.tree == tree && v.name == key.name && v.longest == key.longestText; }))
                << tree.toString() << " " << key.name.toString() << " " << key.longestText;
    }
    EXPECT_EQ(keys.componentTrees.size(), static_cast<int>(std::size(componentTrees)));
    EXPECT_EQ(vnt::OwnKeys::longestOf(keys.settings, vnt::keys::blur), longestNumber);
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
