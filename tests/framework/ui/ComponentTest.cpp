/*
 * Tests how vnt::Component finds its state tree in a processor by its name. It reuses the child of
 * that type in attributes or properties, adds one to attributes only when none exists, and has no
 * tree when there is no holder or the name cannot be an element. Also checks the stopped repaint
 * timer and animator, and how getAttributesAccentColour reads the colour.
 */
#include "framework/TestProcessor.h"

#include "framework/state/Keys.h"
#include "framework/ui/Component.h"

#include <gtest/gtest.h>

namespace
{
// Counts only direct children of the given type, and deeper trees are not searched.
int childrenNamed(const juce::ValueTree& tree, const juce::Identifier& type)
{
    int n = 0;
    for (const auto& child : tree)
        n += child.hasType(type) ? 1 : 0;
    return n;
}

TEST(Component, RebuildingReusesTheStateTreeSoTheSavedStateDoesNotGrow)
{
    test::RecordingProcessor p;
    const juce::Identifier type("procTabs");
    juce::ValueTree first;
    {
        // The component is destroyed at the end of this scope, but the tree it added stays in the
        // processor, so later components find it.
        vnt::Component c(&p, "procTabs");
        ASSERT_TRUE(c.state.isValid());
        EXPECT_TRUE(c.state.hasType(type));
        c.state.setProperty("probe", 1, nullptr);
        first = c.state;
    }
    // The saved XML's length is compared again after three rebuilds to show the state did not
    // grow.
    const auto sizeAfterFirst = p.getStateWithAttributes().toXmlString().length();
    for (int i = 0; i < 3; ++i) // the editor opened again, a stage editor rebuilt
    {
        vnt::Component again(&p, "procTabs");
        EXPECT_EQ(again.state, first);
        EXPECT_EQ(again.getName(), "procTabs");
    }
    EXPECT_EQ(childrenNamed(p.attributes, type), 1);
    EXPECT_EQ(p.getStateWithAttributes().toXmlString().length(), sizeAfterFirst);

    vnt::Component other(&p, "p3"); // another name has a tree of its own
    EXPECT_NE(other.state, first);
    EXPECT_EQ(childrenNamed(p.attributes, "p3"), 1);
}

TEST(Component, ATreeInPropertiesIsUsedAndNothingIsAddedToAttributes)
{
    test::RecordingProcessor p;
    juce::ValueTree kept("TopBar");
    p.properties.appendChild(kept, nullptr);
    // A tree of that type already in properties is taken, so attributes gets no copy.
    vnt::Component c(&p, "TopBar");
    EXPECT_EQ(c.state, kept);
    EXPECT_EQ(childrenNamed(p.attributes, "TopBar"), 0);
}

TEST(Component, WithoutHolderOrWithANameNoElementCanHaveThereIsNoTree)
{
    vnt::Component noHolder(nullptr, "Presets");
    EXPECT_FALSE(noHolder.state.isValid());
    test::RecordingProcessor p;
    vnt::Component noName(&p, {});
    EXPECT_FALSE(noName.state.isValid());
    vnt::Component notAnElementName(&p, "Top Bar"); // would break the saved state's XML
    EXPECT_FALSE(notAnElementName.state.isValid());
    vnt::Component binaryName(&p, "base64:x"); // a name the state's reader refuses
    EXPECT_FALSE(binaryName.state.isValid());
    // After the refused names, the saved state still reads back and attributes has stayed empty.
    const auto text = p.getStateWithAttributes().toXmlString();
    EXPECT_TRUE(p.readStateText(text.toRawUTF8(), text.getNumBytesAsUTF8()).isValid());
    EXPECT_EQ(p.attributes.getNumChildren(), 0);
}

TEST(Component, TheRepaintTimerIsLeftStopped)
{
    test::RecordingProcessor p;
    vnt::Component c(&p, "paramTabs");
    // A new component leaves its repaint timer stopped with a callback set, and its animator
    // disabled but pointing at the component.
    EXPECT_FALSE(c.repaintTimer.isTimerRunning());
    EXPECT_TRUE(static_cast<bool>(c.repaintTimer.callback));
    EXPECT_FALSE(c.animator.enabled);
    EXPECT_EQ(c.animator.component.getComponent(), &c);
}

TEST(AccentColour, ReadsTheAttributesCopy)
{
    test::RecordingProcessor p;
    EXPECT_EQ(vnt::getAttributesAccentColour(p), juce::Colour(0xff808080));
    p.attributes.setProperty(vnt::keys::colour, "ff12ab34", nullptr);
    p.properties.setProperty(vnt::keys::colour, "ffffffff", nullptr); // the other copy is not read
    EXPECT_EQ(vnt::getAttributesAccentColour(p), juce::Colour(0xff12ab34));
    p.attributes.removeProperty(vnt::keys::colour, nullptr);
    // Once the property is gone, the result is an empty, transparent Colour rather than the grey
    // read at the start.
    EXPECT_EQ(vnt::getAttributesAccentColour(p).getAlpha(), 0);
    EXPECT_EQ(vnt::getAttributesAccentColour(p), juce::Colour());
    p.attributes.setProperty(vnt::keys::colour, "not a colour", nullptr); // outside input: no crash
    (void)vnt::getAttributesAccentColour(p);
}
} // namespace
