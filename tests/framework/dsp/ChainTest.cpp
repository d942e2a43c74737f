/*
 * Exercises a chain of five test stages whose order is held as float positions. The fixture's
 * helpers edit positions under the chain's spin lock and then call sortProcessors, the way an
 * editor does. The tests check the resulting order, the active count, the record that serialize
 * writes and deserialize reads back, listener notifications, and which stages prepare and process
 * reach. After each sort the tests expect every position to equal its index, and the expectations
 * show the stages past the active count standing in id order. Listeners are told only after the
 * lock is released, and serialize must wait while another thread holds the lock.
 */
#include "framework/dsp/Chain.h"

#include "support/StateHolderProcessor.h"
#include "support/TestStage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <memory>
#include <thread>

namespace
{
using TestChain = vnt::Chain<test::TestStage>;

// Counts chainChanged calls on one chain and records whether the chain's lock was free at every
// call. It registers itself on construction and unregisters on destruction, so it must not outlive
// the chain it was given.
struct CountingListener : TestChain::Listener
{
    explicit CountingListener(TestChain& c) : chain(c) { chain.listeners.add(this); }
    ~CountingListener() override { chain.listeners.remove(this); }

    void chainChanged() override
    {
        // Told after the lock is released, so taking it here must not spin forever.
        const juce::SpinLock::ScopedTryLockType scope(chain.lock);
        // Once any call finds the lock held, this stays false for the rest of the listener's life.
        lockWasFree = lockWasFree && scope.isLocked();
        ++calls;
    }

    TestChain& chain;
    int calls = 0;
    bool lockWasFree = true;
};

// Gives every test a chain of stages p0 to p4 on a shared state holder, plus helpers that edit the
// order as the editor does.
class ChainTest : public ::testing::Test
{
protected:
    // Stages are added in index order and only p0 is added as active, so a fresh chain holds
    // enabled 1 and positions 0 to 4.
    ChainTest() : chain(&holder, "p", "p")
    {
        for (int i = 0; i < 5; ++i)
            chain.addProcessor(std::make_unique<test::TestStage>(&holder, i), i == 0);
    }

    // The stage ids in the chain's current order, for comparing against an Ids list.
    std::vector<juce::String> order() const
    {
        std::vector<juce::String> ids;
        for (auto& p : chain.processors)
            ids.push_back(p->id);
        return ids;
    }

    // Checks that the last sort renumbered each position to its index; the half-step edits below
    // rely on that.
    void expectPositionsAreIndices() const
    {
        for (size_t i = 0; i < chain.processors.size(); ++i)
            EXPECT_EQ(chain.processors[i]->position, static_cast<float>(i));
    }

    // The editor's edits, under the lock and followed by the notification.
    void move(int from, int to)
    {
        {
            const juce::SpinLock::ScopedLockType scope(chain.lock);
            // Half a step past the target slot: a forward move lands just after the stage at `to`,
            // a backward move just before it. move(0, 2) gives p0 the position 2.5, which sorts
            // between p2 at 2 and p3 at 3.
            chain.processors[static_cast<size_t>(from)]->position = static_cast<float>(to) + (from < to ? 0.5f : -0.5f);
            chain.sortProcessors();
        }
        // The notification comes after the scope closes, so a listener can take the lock itself.
        chain.listeners.call([](TestChain::Listener& l) { l.chainChanged(); });
    }

    void deactivate(int index)
    {
        const juce::SpinLock::ScopedLockType scope(chain.lock);
        --chain.enabled;
        // Adding the stage count pushes the stage past every other position, and the lowered
        // enabled count puts it in the inactive tail. In the test below, p1 goes from 1 to 6.
        chain.processors[static_cast<size_t>(index)]->position += static_cast<float>(chain.processors.size());
        chain.sortProcessors();
    }

    void activate()
    {
        const juce::SpinLock::ScopedLockType scope(chain.lock);
        // The stage in the last slot gets enabled - 0.5, just before the first inactive slot, so
        // it becomes the last active stage. With enabled 2 it gets 1.5. No listener is told.
        chain.processors.back()->position = static_cast<float>(chain.enabled) - 0.5f;
        ++chain.enabled;
        chain.sortProcessors();
    }

    juce::ValueTree record()
    {
        juce::ValueTree tree("p");
        chain.serialize(tree);
        return tree;
    }

    test::StateHolderProcessor holder;
    TestChain chain;
};

using Ids = std::vector<juce::String>;
} // namespace

TEST_F(ChainTest, FreshChainHoldsStagesInOrderWithTheFirstActive)
{
    EXPECT_EQ(order(), (Ids{"p0", "p1", "p2", "p3", "p4"}));
    EXPECT_EQ(chain.enabled, 1);
    expectPositionsAreIndices();

    const auto tree = record();
    for (int i = 0; i < 5; ++i)
    {
        const auto value = tree.getProperty(juce::Identifier("p" + juce::String(i)));
        EXPECT_TRUE(value.isDouble());
        EXPECT_EQ(static_cast<double>(value), i);
    }
    EXPECT_TRUE(tree.getProperty("enabled").isInt());
    EXPECT_EQ(static_cast<int>(tree.getProperty("enabled")), 1);
    // Five positions plus enabled: serialize writes nothing else into the tree.
    EXPECT_EQ(tree.getNumProperties(), 6);
}

TEST_F(ChainTest, MoveDeactivateAndActivate)
{
    // The active count is set directly; the helpers only change positions.
    chain.enabled = 3;
    move(0, 2);
    EXPECT_EQ(order(), (Ids{"p1", "p2", "p0", "p3", "p4"}));
    expectPositionsAreIndices();

    move(3, 0);
    EXPECT_EQ(order(), (Ids{"p3", "p1", "p2", "p0", "p4"}));
    EXPECT_EQ(chain.enabled, 3);

    // p3 and p2 are active, p1 leaves; the inactive ones stand in name order.
    chain.enabled = 3;
    deactivate(1);
    EXPECT_EQ(order(), (Ids{"p3", "p2", "p0", "p1", "p4"}));
    EXPECT_EQ(chain.enabled, 2);
    expectPositionsAreIndices();

    // Activation takes the stage in the last slot: the inactive one with the greatest name.
    activate();
    EXPECT_EQ(order(), (Ids{"p3", "p2", "p4", "p0", "p1"}));
    EXPECT_EQ(chain.enabled, 3);
    expectPositionsAreIndices();
}

TEST_F(ChainTest, LoadingARecordReordersAndActivates)
{
    juce::ValueTree tree("p");
    // The stored positions put p1 at 0, p3 at 1, p4 at 2, p0 at 3 and p2 at 4, which gives the
    // expected order. With enabled 5, no stage falls into the id-ordered tail.
    const double positions[] = {3, 0, 4, 1, 2};
    for (int i = 0; i < 5; ++i)
        tree.setProperty(juce::Identifier("p" + juce::String(i)), positions[i], nullptr);
    tree.setProperty("enabled", 5, nullptr);

    CountingListener listener(chain);
    chain.deserialize(tree);
    EXPECT_EQ(order(), (Ids{"p1", "p3", "p4", "p0", "p2"}));
    EXPECT_EQ(chain.enabled, 5);
    expectPositionsAreIndices();
    // One notification for the whole load, not one per stage, and the lock was already free when
    // it came.
    EXPECT_EQ(listener.calls, 1);
    EXPECT_TRUE(listener.lockWasFree);
}

TEST_F(ChainTest, EmptyRecordLeavesNoStageActiveInNameOrder)
{
    chain.enabled = 3;
    // Scrambling first shows that the name order afterwards comes from the empty record and not
    // from the starting layout.
    move(0, 4);
    chain.deserialize(juce::ValueTree("p"));
    EXPECT_EQ(order(), (Ids{"p0", "p1", "p2", "p3", "p4"}));
    // A missing count reads as 0, so every stage is inactive and the tail's id order is the whole
    // order.
    EXPECT_EQ(chain.enabled, 0);
}

TEST_F(ChainTest, ActiveCountIsLimitedToTheStages)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Counts are clamped to 0..5 and fractions truncate, so 2.7 gives 2. Strings are parsed with
    // spaces allowed, and "1e9" clamps to 5. Non-numeric, void and non-finite values give 0, so
    // infinity gives 0 while 1e12 gives 5. true counts as 1.
    const std::pair<juce::var, int> cases[] = {
        {juce::var(-3), 0},    {juce::var(7), 5},     {juce::var(1000000000000LL), 5}, {juce::var(2.7), 2},
        {juce::var("4"), 4},   {juce::var(" 3 "), 3}, {juce::var("abc"), 0},           {juce::var(nan), 0},
        {juce::var(inf), 0},   {juce::var(-inf), 0},  {juce::var(-1.0e300), 0},        {juce::var(), 0},
        {juce::var("1e9"), 5}, {juce::var(true), 1},
    };
    for (const auto& [value, expected] : cases)
    {
        juce::ValueTree tree("p");
        for (int i = 0; i < 5; ++i)
            tree.setProperty(juce::Identifier("p" + juce::String(i)), i, nullptr);
        tree.setProperty("enabled", value, nullptr);
        chain.deserialize(tree);
        EXPECT_EQ(chain.enabled, expected) << value.toString();
    }
}

TEST_F(ChainTest, BadPositionsCountAsMissing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // p2's stored value; the others stand at 0, 1, 3 and 4 (p0, p1, p3, p4). A bad value puts p2
    // behind all of them (position 5, the stage count) unless its value is numeric.
    const std::pair<juce::var, Ids> cases[] = {
        {juce::var(nan), {"p0", "p1", "p3", "p4", "p2"}},     {juce::var(inf), {"p0", "p1", "p3", "p4", "p2"}},
        {juce::var(-inf), {"p0", "p1", "p3", "p4", "p2"}},    {juce::var("abc"), {"p0", "p1", "p3", "p4", "p2"}},
        {juce::var("2x"), {"p0", "p1", "p3", "p4", "p2"}},    {juce::var(""), {"p0", "p1", "p3", "p4", "p2"}},
        {juce::var("nan"), {"p0", "p1", "p3", "p4", "p2"}},   {juce::var(), {"p0", "p1", "p3", "p4", "p2"}},
        {juce::var("-1"), {"p2", "p0", "p1", "p3", "p4"}},    {juce::var("3.5"), {"p0", "p1", "p3", "p2", "p4"}},
        {juce::var(1.0e300), {"p0", "p1", "p3", "p4", "p2"}}, {juce::var(-1.0e300), {"p2", "p0", "p1", "p3", "p4"}},
    };
    // The entry for p2 is never stored: p2's property comes from the case or stays absent.
    const double others[] = {0, 1, 0, 3, 4};
    for (const auto& [value, expected] : cases)
    {
        juce::ValueTree tree("p");
        for (int i = 0; i < 5; ++i)
            if (i != 2)
                tree.setProperty(juce::Identifier("p" + juce::String(i)), others[i], nullptr);
        // A void case leaves p2 absent rather than storing an empty property.
        if (!value.isVoid())
            tree.setProperty("p2", value, nullptr);
        // With all five active, the order comes from positions alone. "3.5" parses and sorts
        // between p3 at 3 and p4 at 4. "-1" and -1e300 are numeric and go first, and 1e300 goes
        // last.
        tree.setProperty("enabled", 5, nullptr);
        chain.deserialize(tree);
        EXPECT_EQ(order(), expected) << value.toString();
        expectPositionsAreIndices();
    }
}

TEST_F(ChainTest, RecordSurvivesTheXmlRoundTrip)
{
    chain.enabled = 4;
    // move(0, 3) gives p1 p2 p3 p0 p4, and move(4, 1) then gives p1 p4 p2 p3 p0: unlike both the
    // start and name order.
    move(0, 3);
    move(4, 1);
    const auto saved = order();
    const int savedEnabled = chain.enabled;

    // A host state comes back as XML text: every property is a string then.
    const auto restored = juce::ValueTree::fromXml(record().toXmlString());
    ASSERT_TRUE(restored.isValid());
    EXPECT_TRUE(restored.getProperty("p0").isString());

    chain.deserialize(juce::ValueTree("p"));
    // Loading the empty record first, and checking that the order changed, makes the final match
    // come from the restored tree and not from state left behind.
    ASSERT_NE(order(), saved);
    chain.deserialize(restored);
    EXPECT_EQ(order(), saved);
    EXPECT_EQ(chain.enabled, savedEnabled);
}

TEST_F(ChainTest, AddingNotifiesAndPreparesWhenPrepared)
{
    test::StateHolderProcessor otherHolder;
    // A second chain with no stages, so that prepare runs before anything is added.
    TestChain other(&otherHolder, "p", "p");
    CountingListener listener(other);

    // Only sampleRate, blockSize and fftOrder are checked below: 48000, 512 and 11.
    const vnt::ProcessSpec spec{48000.0, 512, 2, 11, 8};
    other.prepare(spec); // nothing to prepare yet: only stored
    EXPECT_EQ(other.spec.sampleRate, 48000.0);

    other.addProcessor(std::make_unique<test::TestStage>(&otherHolder, 0), true);
    other.addProcessor(std::make_unique<test::TestStage>(&otherHolder, 1), false);
    // One notification for each addProcessor call.
    EXPECT_EQ(listener.calls, 2);
    EXPECT_TRUE(listener.lockWasFree);
    for (auto& stage : other.processors)
    {
        EXPECT_EQ(stage->prepareCount, 1);
        EXPECT_EQ(stage->lastSpec.fftOrder, 11);
        EXPECT_EQ(stage->lastSpec.blockSize, 512);
    }

    // An unprepared chain does not prepare what is added.
    EXPECT_EQ(chain.processors[0]->prepareCount, 0);
}

TEST_F(ChainTest, PrepareReachesEveryStageAndProcessOnlyTheActiveInOrder)
{
    chain.prepare({44100.0, 256, 2, 12, 10});
    for (auto& stage : chain.processors)
        EXPECT_EQ(stage->prepareCount, 1);

    chain.enabled = 3;
    // With enabled 3, move(2, 0) gives p2 p0 p1 p3 p4. Process must therefore run stages 2, 0 and
    // 1 and skip p3 and p4.
    move(2, 0);
    std::vector<int> runs;
    for (auto& stage : chain.processors)
        stage->runOrder = &runs;

    juce::AudioBuffer<float> buffer(2, 8);
    vnt::ProcessContext context(2, 8, juce::dsp::AudioBlock<float>(buffer), {});
    chain.process(context);
    EXPECT_EQ(runs, (std::vector<int>{2, 0, 1}));
    EXPECT_EQ(chain.getSummedValue(), 0);
}

TEST_F(ChainTest, SerializeWaitsForAnEditInProgress)
{
    // serialize reads the stage list under the lock: while another thread holds it, it must wait.
    std::atomic<bool> serialized{false};
    juce::ValueTree tree("p");
    std::thread reader;
    {
        const juce::SpinLock::ScopedLockType scope(chain.lock);
        reader = std::thread(
            [&]
            {
                chain.serialize(tree);
                serialized = true;
            });
        // The sleep gives the reader time to reach serialize while this scope still holds the
        // lock. If serialize did not wait, the flag would already be set.
        juce::Thread::sleep(20);
        EXPECT_FALSE(serialized.load());
    }
    // The scope has ended, so the lock is free and serialize can finish. The fresh chain's count
    // of 1 then lands in the tree.
    reader.join();
    EXPECT_TRUE(serialized.load());
    EXPECT_EQ(static_cast<int>(tree.getProperty("enabled")), 1);
}
