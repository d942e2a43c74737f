/*
 * Checks the modulation matrix through a recording processor: the term one connection adds for a
 * fixed source output, which connections survive loading a "Modulators" record, the record written
 * back afterwards, the defaults for attributes a record leaves out, and that a state without a
 * record drops every connection. RegisteredLfo puts a fixed source named "lfo" into the matrix and
 * accepts only the processor's own parameters as targets, putting the previous target test back
 * when it goes away. Each test builds a fresh processor and registers the source before it
 * deserializes, so connections naming "lfo" can be kept.
 */
#include "framework/TestProcessor.h"

#include "framework/parameters/ModulatorMatrix.h"
#include "framework/parameters/Parameter.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <tuple>

namespace
{
// A modulation source whose output and amount stay at the values given on construction, so the
// terms computed from it can be predicted exactly.
struct FixedSource : vnt::ModulationSource
{
    FixedSource(float o, float a) : output(o), amount(a) {}
    float getOutput() const override { return output; }
    float getAmount() const override { return amount; }
    float output, amount;
};

TEST(ModulatorMatrix, TermOfOneConnection)
{
    // Each change below keeps the fields set before it, so the third check is a bipolar connection
    // with curve 2 and otherwise default fields, fed an output of 1.
    vnt::ModulatorConnection c;
    EXPECT_FLOAT_EQ(vnt::ModulatorMatrix::applyModulationCurve(FixedSource(0.0f, 1.0f), c), 0.0f);
    c.bipolar = false;
    EXPECT_FLOAT_EQ(vnt::ModulatorMatrix::applyModulationCurve(FixedSource(0.0f, 1.0f), c), 0.125f);
    c.bipolar = true;
    c.curve = 2.0f;
    EXPECT_FLOAT_EQ(vnt::ModulatorMatrix::applyModulationCurve(FixedSource(1.0f, 1.0f), c), 0.25f);
}

/** Registers `lfo` on the processor's matrix and lets only the processor's parameters be targets,
    for as long as it lives. */
struct RegisteredLfo
{
    explicit RegisteredLfo(test::RecordingProcessor& p) : processor(p), previousIsTarget(p.modulators.isTarget)
    {
        p.modulators.sources["lfo"] = &lfo;
        // Captures the processor by reference, so the lambda is usable only while that processor
        // lives; ids such as "x" that name no parameter are refused as targets.
        p.modulators.isTarget = [&p](const juce::String& id) { return p.parameterState.getParameter(id) != nullptr; };
    }
    ~RegisteredLfo()
    {
        // Clears every source, not only "lfo", so the matrix has no sources left once the helper
        // is gone.
        processor.modulators.sources.clear();
        processor.modulators.isTarget = previousIsTarget;
    }
    test::RecordingProcessor& processor;
    std::function<bool(const juce::String&)> previousIsTarget;
    // Output 0 and amount 1, the same fixed source TermOfOneConnection starts from.
    FixedSource lfo{0.0f, 1.0f};
};

juce::ValueTree modulators(const char* xml)
{
    return juce::ValueTree::fromXml(xml);
}

/** The "Modulators" record written for connections of `lfo` on "f", in the order given. */
juce::ValueTree written(std::initializer_list<std::tuple<double, bool, double>> connections)
{
    // With no connections the record is an empty "Modulators" element, which is what a load that
    // keeps nothing must write back.
    juce::ValueTree record("Modulators");
    for (const auto& [depth, bipolar, curve] : connections)
    {
        // getOrCreateChildWithName reuses the same "f"/"lfo" child, so a second tuple would
        // overwrite the first rather than add a connection; every case passes at most one.
        auto source = record.getOrCreateChildWithName("f", nullptr).getOrCreateChildWithName("lfo", nullptr);
        source.setProperty("Depth", depth, nullptr);
        source.setProperty("Bipolar", bipolar, nullptr);
        source.setProperty("Curve", curve, nullptr);
    }
    return record;
}

TEST(ModulatorMatrix, ALoadKeepsOnlyConnectionsThatCanRunAndWritesBackWhatItKeeps)
{
    struct Case
    {
        const char* what;
        bool registerLfo;
        const char* incoming;
        size_t connections;
        juce::ValueTree record;
    };
    // Attributes left out of a kept connection are written back as depth 0.25, bipolar and curve
    // 1; a NaN depth and a negative curve are replaced by those same defaults.
    const Case cases[] = {
        {"no source registered, no such target", false, "<Modulators><x><y/></x></Modulators>", 0, written({})},
        {"no source registered, a real target", false, "<Modulators><f><lfo/></f></Modulators>", 0, written({})},
        {"dangling source", true, "<Modulators><f><y/></f></Modulators>", 0, written({})},
        {"dangling target", true, "<Modulators><x><lfo/></x></Modulators>", 0, written({})},
        {"dangling source and target", true, "<Modulators><x><y/></x></Modulators>", 0, written({})},
        {"a good one", true, R"(<Modulators><f><lfo Depth="0.5" Bipolar="0" Curve="2"/></f></Modulators>)", 1,
         written({{0.5, false, 2.0}})},
        {"a good one among dangling ones", true, "<Modulators><x><lfo/></x><f><y/><lfo/></f><z><w/></z></Modulators>",
         1, written({{0.25, true, 1.0}})},
        {"values that would make a term non-finite", true,
         R"(<Modulators><f><lfo Depth="nan" Curve="-1"/></f></Modulators>)", 1, written({{0.25, true, 1.0}})},
    };
    for (const auto& c : cases)
    {
        test::RecordingProcessor p;
        std::optional<RegisteredLfo> lfo;
        if (c.registerLfo)
            lfo.emplace(p);
        const auto incoming = modulators(c.incoming);
        ASSERT_TRUE(incoming.isValid()) << c.what;
        // Predicted before the load, so it can be compared with the record the real load writes
        // for the same input.
        const auto predicted = p.modulators.recordAfterLoading(incoming);

        auto state = p.getState();
        // Swaps the state's "Modulators" child for the incoming one, so the load runs through
        // setState as a host restore would.
        state.removeChild(state.getChildWithName("Modulators"), nullptr);
        state.appendChild(incoming.createCopy(), nullptr);
        p.setState(state);

        EXPECT_EQ(p.modulators.getNumConnections(), c.connections) << c.what;
        // The anyConnections flag must agree with the count: set exactly when a connection was
        // kept.
        EXPECT_EQ(p.modulators.anyConnections.load(), c.connections != 0) << c.what;
        EXPECT_EQ(p.getState().getChildWithName("Modulators").toXmlString(), c.record.toXmlString()) << c.what;
        EXPECT_EQ(predicted.toXmlString(), c.record.toXmlString()) << c.what;
    }
}

TEST(ModulatorMatrix, RecordAfterLoadingChangesNothing)
{
    test::RecordingProcessor p;
    const RegisteredLfo lfo(p);
    p.modulators.deserialize(modulators("<Modulators><f><lfo/></f></Modulators>"));
    // Noted so the checks below can show that predicting a record neither removes the existing
    // connection nor counts as a change.
    const auto changes = p.modulators.connectionChanges.load();
    EXPECT_EQ(p.modulators.recordAfterLoading(modulators("<Modulators/>")).getNumChildren(), 0);
    EXPECT_EQ(p.modulators.recordAfterLoading(juce::ValueTree()).getNumChildren(), 0); // a state without one
    EXPECT_EQ(p.modulators.getNumConnections(), 1u);
    EXPECT_EQ(p.modulators.connectionChanges.load(), changes);
}

TEST(ModulatorMatrix, ConnectionsFromAStateTakeDefaults)
{
    test::RecordingProcessor p;
    const RegisteredLfo lfo(p);
    p.modulators.deserialize(modulators("<Modulators><f><lfo/></f></Modulators>"));

    // Looked up by target and then source; null would mean no such connection.
    const auto c = p.modulators.getConnection("f", "lfo");
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(c->depth, 0.25f);
    EXPECT_TRUE(c->bipolar);
    EXPECT_FLOAT_EQ(c->curve, 1.0f);
}

TEST(ModulatorMatrix, RegisteredSourceModulates)
{
    test::RecordingProcessor p;
    const RegisteredLfo lfo(p);
    p.modulators.deserialize(modulators(R"(<Modulators><f><lfo Bipolar="0"/></f></Modulators>)"));

    // The unipolar term 0.125 is added to f's value of 0.5, giving 0.625.
    vnt::Parameter<float> f(&p, "f");
    f.updateModulatedValue();
    EXPECT_FLOAT_EQ(f.modulation, 0.125f);
    EXPECT_FLOAT_EQ(f.modulatedValue, 0.625f);

    // A lookup of a target without connections adds no source entry.
    vnt::Parameter<float> q(&p, "q");
    q.updateModulatedValue();
    EXPECT_EQ(q.modulation, 0.0f);
    EXPECT_EQ(p.modulators.sources.size(), 1u);
}

TEST(ModulatorMatrix, EmptyOrMissingRecordRemovesEveryConnection)
{
    test::RecordingProcessor p;
    const RegisteredLfo lfo(p);
    p.modulators.deserialize(modulators("<Modulators><f><lfo/></f></Modulators>"));
    ASSERT_EQ(p.modulators.getNumConnections(), 1u);

    auto state = p.getState();
    // Removing the record from the state, rather than loading an empty one, must still drop the
    // connection.
    state.removeChild(state.getChildWithName("Modulators"), nullptr);
    p.setState(state);
    EXPECT_EQ(p.modulators.getNumConnections(), 0u);
}
} // namespace
