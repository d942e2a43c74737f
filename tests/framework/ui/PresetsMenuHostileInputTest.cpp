/*
 * Checks that malformed, oversized and special-file inputs are refused both by the processor's
 * setStateInformation and by PresetsMenu::loadPreset. Each refusal must finish within a second,
 * leave the saved state and the "good*" label as they were, and allocate little. Each Case pairs
 * the bytes a host would hand over with a maker that puts the same fault into a preset file. The
 * fixture points the platform's preset folders at a scratch folder for the test and restores the
 * previous ones afterwards. Off Windows, a FifoRescue guards each load so that a blocking open of
 * a FIFO ends after a few seconds instead of hanging the run.
 */
#include "framework/state/Keys.h"
#include "framework/state/OutsideFile.h"
#include "framework/ui/Platform.h"
#include "framework/ui/PresetsMenu.h"
#include "support/AllocationCounter.h"
#include "support/HostBlock.h"
#include "support/StateHolderProcessor.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#if !JUCE_WINDOWS
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// Saved states and preset files as a hostile user would make them: each is refused quickly,
// through the host's state call and through a preset load alike, and leaves everything as it was.
using vnt::ui::Platform;
using vnt::ui::PresetsMenu;

namespace
{
// The processor's limit on state text in bytes; the over-cap and device cases make their bytes
// exactly one longer than this.
constexpr int stateCap = vnt::AudioProcessorStateHolder::maxStateTextBytes;

/** Deeper than JUCE's recursive parser survives on any thread's stack. */
juce::String deepAfter(const juce::String& opening)
{
    // 300,000 unclosed "<a>" tags make 900,000 bytes of nesting after the opening, and the
    // declaration in front makes the whole read as an XML document.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> " + opening + juce::String::repeatedString("<a>", 300000);
}

// One Properties start tag with attributes a0 up to a(count - 1), each "0"; for 100,000 that is
// 488,890 digits plus 6 fixed bytes each, 1,088,890 bytes of attributes.
juce::String manyAttributes(int count)
{
    juce::MemoryOutputStream text;
    text << "<State><Properties";
    for (int i = 0; i < count; ++i)
        text << " a" << i << "=\"0\"";
    text << "/></State>";
    return text.toString();
}

/** A state that would turn the limiter off, padded with blanks to one byte beyond the cap. */
juce::MemoryBlock overCap()
{
    juce::MemoryBlock text;
    const juce::String state("<State><Properties limiter=\"0\"/></State>");
    text.append(state.toRawUTF8(), state.getNumBytesAsUTF8());
    // setSize with false does not clear the new bytes, so the memset below overwrites everything
    // after the state text with spaces; the text still parses, and only its size can cause the
    // refusal.
    text.setSize(static_cast<size_t>(stateCap) + 1, false);
    std::memset(static_cast<char*>(text.getData()) + state.getNumBytesAsUTF8(), ' ',
                text.getSize() - state.getNumBytesAsUTF8());
    return text;
}

juce::MemoryBlock bytesOf(const juce::String& text)
{
    // The UTF-8 bytes of the text without a terminating zero, so the byte count equals the text's
    // length in bytes.
    return juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::MemoryBlock hostBlock(const juce::MemoryBlock& text)
{
    // The tests hand the block built here to setStateInformation, so the host path receives the
    // same bytes as the preset file.
    return test::hostBlock(text.getData(), text.getSize());
}

double millisecondsFor(const std::function<void()>& call)
{
    // Wall time of one call, from JUCE's high-resolution millisecond counter; the tests compare it
    // with 1000 ms.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    call();
    return juce::Time::getMillisecondCounterHiRes() - start;
}

#if !JUCE_WINDOWS
/** Should a load still open a FIFO and wait for its writer, this becomes that writer after a few
    seconds, so that the test fails on its timing instead of hanging. */
class FifoRescue
{
public:
    explicit FifoRescue(const juce::File& fifoToWatch)
        : fifo(fifoToWatch), thread(
                                 [this]
                                 {
                                     // The wait returns true as soon as the destructor sets done,
                                     // and then the thread does nothing; only after three seconds
                                     // without that signal does it open the FIFO.
                                     std::unique_lock<std::mutex> lock(mutex);
                                     if (condition.wait_for(lock, std::chrono::seconds(3), [this] { return done; }))
                                         return;
                                     // With O_NONBLOCK, opening for writing fails at once when no
                                     // reader has the FIFO open, and succeeds, releasing a reader
                                     // blocked in open(), when one has; the descriptor is closed
                                     // right away.
                                     const int fd = ::open(fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
                                     if (fd >= 0)
                                         ::close(fd);
                                 })
    {
    }

    // done is set under the lock before notifying, so the thread's predicate sees it even when the
    // notification comes before the wait starts; join keeps the FIFO path valid until the thread
    // is finished.
    ~FifoRescue()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        condition.notify_all();
        thread.join();
    }

private:
    juce::File fifo;
    std::mutex mutex;
    std::condition_variable condition;
    bool done = false;
    // Declared last so that it is constructed after mutex, condition and done, since members start
    // in declaration order and the thread uses all three at once.
    std::thread thread;
};
#endif

struct HostileInputFixture : ::testing::Test
{
    // factory and user are not created here; tests that need them call createDirectory, and the
    // previous folders are kept to be put back.
    HostileInputFixture()
        : root(test::makeTemporaryFolder("quorlinth-hostile")), factory(root.getChildFile("factory")),
          user(root.getChildFile("user")), previousFactory(Platform::getPresetFolder(false)),
          previousUser(Platform::getPresetFolder(true))
    {
        Platform::setPresetFolders(factory, user);
    }

    ~HostileInputFixture() override
    {
        // The menu goes first, while the scratch folders it lists still exist, then the previous
        // folders are restored and the scratch folder removed.
        menu.reset();
        Platform::setPresetFolders(previousFactory, previousUser);
        root.deleteRecursively();
    }

    // Writes the processor's current state with only limiter changed, so whether a load took place
    // shows in that one flag.
    juce::File writePreset(const juce::File& file, bool limiter)
    {
        auto state = processor.getState();
        state.getChildWithName(vnt::keys::Properties).setProperty(vnt::keys::limiter, limiter, nullptr);
        EXPECT_TRUE(state.createXml()->writeTo(file));
        return file;
    }

    PresetsMenu& openMenu()
    {
        // Replaces any earlier menu, so each call builds its preset list afresh from the folders.
        menu = std::make_unique<PresetsMenu>(&processor);
        menu->setSize(560, 40);
        return *menu;
    }

    // Compared before and after each hostile input; any change made by a refused input shows up
    // here as a difference in the XML text.
    juce::String savedState() { return processor.getStateWithAttributes().toXmlString(); }

    juce::File root, factory, user, previousFactory, previousUser;
    test::StateHolderProcessor processor;
    std::unique_ptr<PresetsMenu> menu;
};

/** One hostile input: the text a host hands over, and the same fault as a preset file. */
struct Case
{
    const char* what;
    // Builds the bytes for setStateInformation; called once per case, so the large texts exist
    // only while that case runs.
    std::function<juce::MemoryBlock()> hostText;
    // Puts the fault at the given path and reports whether that worked; the test asserts it before
    // loading.
    std::function<bool(const juce::File&)> makeFile;
};

std::function<bool(const juce::File&)> withContent(std::function<juce::MemoryBlock()> content)
{
    // content is called anew for each file written, and the result is whether replaceWithData
    // succeeded.
    return [content](const juce::File& file)
    {
        const auto bytes = content();
        return file.replaceWithData(bytes.getData(), bytes.getSize());
    };
}

std::function<bool(const juce::File&)> linkTo(const juce::File& target)
{
    // The true argument lets an existing file at the link's place be overwritten.
    return [target](const juce::File& file) { return target.createSymbolicLink(file, true); };
}

std::vector<Case> hostileCases()
{
    // Each text lambda is shared by both paths of its case, so the host text and the preset file
    // carry identical bytes.
    const auto comment = [] { return bytesOf(deepAfter("<State><!-- don't -->")); };
    const auto cdata = [] { return bytesOf(deepAfter("<State><![CDATA[ it's \" ]]>")); };
    const auto instruction = [] { return bytesOf(deepAfter("<State><?note it's?>")); };
    const auto attributes = [] { return bytesOf(manyAttributes(100000)); };
    std::vector<Case> cases{
        {"a comment holding a quote, then nesting", comment, withContent(comment)},
        {"CDATA holding quotes, then nesting", cdata, withContent(cdata)},
        {"an instruction holding a quote, then nesting", instruction, withContent(instruction)},
        {"one element with 100,000 attributes", attributes, withContent(attributes)},
        {"text one byte over the cap", overCap, withContent(overCap)},
    };
#if !JUCE_WINDOWS
    // A reader of a FIFO gets nothing, one of a device more than any cap.
    const auto endless = [](char fill)
    {
        return [fill]
        {
            // stateCap + 1 bytes of the fill, one over the cap, for the host path; the file path
            // links to the device itself.
            juce::MemoryBlock text(static_cast<size_t>(stateCap) + 1);
            text.fillWith(static_cast<juce::uint8>(fill));
            return text;
        };
    };
    // The host path gets an empty block; mkfifo returns 0 on success, and mode 0600 gives only the
    // owner read and write.
    cases.push_back({"a FIFO", [] { return juce::MemoryBlock(); },
                     [](const juce::File& file) { return mkfifo(file.getFullPathName().toRawUTF8(), 0600) == 0; }});
    cases.push_back({"a link to /dev/zero", endless(0), linkTo(juce::File("/dev/zero"))});
    cases.push_back({"a link to /dev/urandom", endless('\x9c'), linkTo(juce::File("/dev/urandom"))});
#endif
#if JUCE_LINUX
    // A regular file that reports a size of 0 and reads on for hundreds of gigabytes.
    cases.push_back({"a link to /proc/self/pagemap", endless(0), linkTo(juce::File("/proc/self/pagemap"))});
#endif
    return cases;
}
} // namespace

TEST_F(HostileInputFixture, EveryFaultIsRefusedQuicklyThroughBothPaths)
{
    // A loaded preset with an unsaved edit gives the "good*" label that every case must leave in
    // place.
    user.createDirectory();
    const auto good = writePreset(user.getChildFile("good.preset"), false);
    auto& m = openMenu();
    ASSERT_TRUE(m.loadPreset(good));
    processor.properties.setProperty(vnt::keys::sel_pro, 3, nullptr); // an unsaved edit
    ASSERT_EQ(m.nameLabel.getText(), "good*");
    const auto before = savedState();

    for (const auto& c : hostileCases())
    {
        // The block is built before timing starts, so only setStateInformation is measured.
        const auto block = hostBlock(c.hostText());
        const auto hostMs =
            millisecondsFor([&] { processor.setStateInformation(block.getData(), static_cast<int>(block.getSize())); });
        EXPECT_LT(hostMs, 1000.0) << c.what;
        EXPECT_EQ(savedState(), before) << c.what;

        const auto file = user.getChildFile("x.preset");
        // Every case reuses x.preset, and the file is deleted at the end of each pass, because
        // mkfifo and the makers expect to start from no file.
        ASSERT_TRUE(c.makeFile(file)) << c.what;
        bool loaded = true;
        double presetMs = 0.0;
        {
#if !JUCE_WINDOWS
            // The rescue lives only for the timed load; leaving the scope joins its thread before
            // the checks run.
            const FifoRescue rescue(file);
#endif
            presetMs = millisecondsFor([&] { loaded = m.loadPreset(file); });
        }
        EXPECT_FALSE(loaded) << c.what;
        EXPECT_LT(presetMs, 1000.0) << c.what;
        EXPECT_EQ(savedState(), before) << c.what;
        EXPECT_EQ(m.nameLabel.getText(), "good*") << c.what;
        // The refused load must remove neither the file nor, for a link, the file it points to.
        EXPECT_TRUE(file.exists()) << c.what;
        if (file.isSymbolicLink())
        {
            EXPECT_TRUE(file.getLinkedTarget().exists()) << c.what;
        }
        file.deleteFile();
    }
}

TEST_F(HostileInputFixture, ARefusedOverSizePresetAllocatesLessThanTwiceTheCap)
{
    if (!test::AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is not available in this build";
    user.createDirectory();
    // A regular file one byte over the state cap, written through the same helper as in the
    // hostile cases.
    std::vector<juce::File> files{user.getChildFile("big.preset")};
    withContent(overCap)(files.back());
#if !JUCE_WINDOWS
    files.push_back(user.getChildFile("zero.preset"));
    ASSERT_TRUE(linkTo(juce::File("/dev/zero"))(files.back()));
#endif
#if JUCE_LINUX
    // Read up to the cap and one byte more, which is all the reading allocates.
    files.push_back(user.getChildFile("pagemap.preset"));
    ASSERT_TRUE(linkTo(juce::File("/proc/self/pagemap"))(files.back()));
#endif
    auto& m = openMenu();
    for (const auto& file : files)
    {
        long long allocated = 0;
        {
            // The counter is scoped to one load, so each file's total covers only its own refusal.
            const test::AllocationCounter counter;
            EXPECT_FALSE(m.loadPreset(file)) << file.getFileName();
            allocated = counter.bytes();
        }
        // 16LL << 20 is 16 MiB, a ceiling far below what reading a device to its end would take.
        EXPECT_LT(allocated, 16LL << 20) << file.getFileName();
        // The pagemap load reads up to the cap, so a total above maxPresetFileBytes shows the
        // counter did see that buffer.
        if (file.getFileName() == "pagemap.preset") // read to the cap: the counter saw the buffer
        {
            EXPECT_GT(allocated, static_cast<long long>(PresetsMenu::maxPresetFileBytes));
        }
    }

    // The host's call refuses an over-size block without copying it.
    const auto block = hostBlock(overCap());
    const test::AllocationCounter counter;
    processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    EXPECT_LT(counter.bytes(), 1LL << 20);
}

#if !JUCE_WINDOWS
TEST_F(HostileInputFixture, OnlyRegularFilesAreListedSteppedToAndDeleted)
{
    user.createDirectory();
    factory.createDirectory();
    // a and d are regular presets, b and e.flavor are FIFOs, c links to /dev/zero and f links to
    // a.
    const auto a = writePreset(user.getChildFile("a.preset"), false);
    const auto d = writePreset(factory.getChildFile("d.preset"), true);
    const auto fifo = user.getChildFile("b.preset");
    ASSERT_EQ(mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto zero = user.getChildFile("c.preset");
    ASSERT_TRUE(juce::File("/dev/zero").createSymbolicLink(zero, true));
    const auto factoryFifo = factory.getChildFile("e.flavor");
    ASSERT_EQ(mkfifo(factoryFifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto link = user.getChildFile("f.preset");
    ASSERT_TRUE(a.createSymbolicLink(link, true));

    auto& m = openMenu();
    // Factory entries come before user ones, and only regular files or links to them are listed,
    // so b, c and e.flavor are left out.
    EXPECT_EQ(m.presetFiles, (std::vector<juce::File>{d, a, link}));

    // One rescue per FIFO keeps a step that wrongly opens either of them from hanging.
    const FifoRescue rescueUser(fifo), rescueFactory(factoryFifo);
    std::set<juce::String> reached;
    // Twelve steps with each of next, previous and random, each under a second; reached collects
    // the file name of every current preset.
    for (auto step : {&PresetsMenu::loadNextPreset, &PresetsMenu::loadPreviousPreset, &PresetsMenu::loadRandomPreset})
    {
        for (int i = 0; i < 12; ++i)
        {
            EXPECT_LT(millisecondsFor([&] { (m.*step)(); }), 1000.0);
            reached.insert(juce::File(processor.attributes[vnt::keys::preset].toString()).getFileName());
        }
    }
    EXPECT_EQ(reached, (std::set<juce::String>{"a.preset", "d.preset", "f.preset"}));

    for (const auto& file : {fifo, zero})
    {
        // Naming the special file as current checks that delete refuses it even when it is the
        // current preset.
        processor.attributes.setProperty(vnt::keys::preset, file.getFullPathName(), nullptr);
        EXPECT_FALSE(PresetsMenu::isDeletablePreset(file)) << file.getFileName();
        EXPECT_FALSE(m.deletePreset(file)) << file.getFileName();
        EXPECT_TRUE(file.exists()) << file.getFileName();
    }
}

/** A way a listed preset fails to load, made from a good preset's text. */
struct Unloadable
{
    const char* what;
    // Builds the fault at the given file from the bytes of a good preset and reports whether that
    // worked.
    std::function<bool(const juce::File&, const juce::MemoryBlock& good)> make;
};

std::vector<Unloadable> unloadableCases()
{
    // JUCE's own replaceWithData deletes the file for no bytes.
    const auto emptyFile = [](const juce::File& file) { return file.deleteFile() && file.create().wasOk(); };
    const auto truncateTo = [](const juce::File& file, juce::int64 size)
    { return ::truncate(file.getFullPathName().toRawUTF8(), static_cast<off_t>(size)) == 0; };
    std::vector<Unloadable> cases{
        {"cut in half", [](const juce::File& file, const juce::MemoryBlock& good)
         { return file.replaceWithData(good.getData(), good.getSize() / 2); }},
        {"empty", [emptyFile](const juce::File& file, const juce::MemoryBlock&) { return emptyFile(file); }},
        {"a NUL byte",
         [](const juce::File& file, const juce::MemoryBlock& good)
         {
             auto bytes = good;
             // A NUL byte in the middle of otherwise valid XML text.
             bytes[bytes.getSize() / 2] = '\0';
             return file.replaceWithData(bytes.getData(), bytes.getSize());
         }},
        {"a sparse 1 GiB file", [emptyFile, truncateTo](const juce::File& file, const juce::MemoryBlock&)
         { return emptyFile(file) && truncateTo(file, juce::int64(1) << 30); }},
    };
#if JUCE_LINUX
    // The old file is removed before the link to a proc file is made in its place.
    cases.push_back({"a link into /proc", [](const juce::File& file, const juce::MemoryBlock&)
                     { return file.deleteFile() && juce::File("/proc/self/status").createSymbolicLink(file, true); }});
#endif
    return cases;
}

TEST_F(HostileInputFixture, ArrowsStepPastListedPresetsThatDoNotLoadAndStopWhenNoneDoes)
{
    user.createDirectory();
    auto& m = openMenu();
    std::vector<juce::String> refused;
    // Records every file the menu refuses while stepping, in order.
    m.onPresetRefused = [&refused](const juce::File& file) { refused.push_back(file.getFileName()); };
    // Takes four steps with the given member and records the label after each.
    const auto steps = [&](bool (PresetsMenu::*step)())
    {
        std::vector<juce::String> reached;
        for (int i = 0; i < 4; ++i)
        {
            (m.*step)();
            reached.push_back(m.nameLabel.getText());
        }
        return reached;
    };
    using Names = std::vector<juce::String>;

    for (const auto& c : unloadableCases())
    {
        // a has limiter off and c3 has it on; b, between them in the list, gets the case's fault.
        const auto a = writePreset(user.getChildFile("a.preset"), false);
        const auto b = user.getChildFile("b.preset");
        const auto c3 = writePreset(user.getChildFile("c.preset"), true);
        juce::MemoryBlock good;
        ASSERT_TRUE(a.loadFileAsData(good));
        ASSERT_TRUE(c.make(b, good)) << c.what;
        m.buildPresetMenu();
        ASSERT_EQ(m.presetFiles, (std::vector<juce::File>{a, b, c3})) << c.what;

        ASSERT_TRUE(m.loadPreset(a)) << c.what;
        refused.clear();
        // From a, next tries b, is refused and loads c; c wraps to a; a skips b again to c; c
        // wraps to a, so b is refused twice.
        EXPECT_EQ(steps(&PresetsMenu::loadNextPreset), (Names{"c", "a", "c", "a"})) << c.what;
        EXPECT_EQ(refused, (Names{"b.preset", "b.preset"})) << c.what;

        ASSERT_TRUE(m.loadPreset(c3)) << c.what;
        refused.clear();
        // From c, previous skips b to a, a wraps to c, c skips b to a, and a wraps to c.
        EXPECT_EQ(steps(&PresetsMenu::loadPreviousPreset), (Names{"a", "c", "a", "c"})) << c.what;
        EXPECT_EQ(refused, (Names{"b.preset", "b.preset"})) << c.what;

        // None loads, the current one no longer either: each is tried once and nothing changes.
        ASSERT_TRUE(c.make(a, good) && c.make(c3, good)) << c.what;
        processor.properties.setProperty(vnt::keys::sel_pro, 2, nullptr);
        const auto before = savedState();
        const struct
        {
            bool (PresetsMenu::*step)();
            Names tried;
        } none[] = {{&PresetsMenu::loadNextPreset, {"a.preset", "b.preset", "c.preset"}},
                    {&PresetsMenu::loadPreviousPreset, {"b.preset", "a.preset", "c.preset"}}};
        for (const auto& n : none)
        {
            refused.clear();
            double ms = 0.0;
            bool loaded = true;
            ms = millisecondsFor([&] { loaded = (m.*n.step)(); });
            EXPECT_FALSE(loaded) << c.what;
            EXPECT_LT(ms, 1000.0) << c.what;
            EXPECT_EQ(refused, n.tried) << c.what;
            EXPECT_EQ(savedState(), before) << c.what;
            EXPECT_EQ(m.nameLabel.getText(), "c*") << c.what;
        }

        // Removed so that the next case rewrites all three and buildPresetMenu starts from a clean
        // folder.
        for (const auto& file : {a, b, c3})
            file.deleteFile();
    }
}

TEST_F(HostileInputFixture, NamesThatAreNoUtf8AreListedOnlyWhenTheyCanBeLoaded)
{
    // JUCE keeps the bytes of a file name as they are, so it opens such a file by the name it
    // read. Its text functions step over a stray continuation byte evenly, but over a lead byte
    // without its continuation unevenly: the extension of "caf\xe9.preset" reads "reset". The first
    // is listed and loads; the second cannot be told from any other file and is left out.
    user.createDirectory();
    const auto good = writePreset(user.getChildFile("good.preset"), true);
    const auto text = good.loadFileAsString().toStdString();
    // POSIX open writes the name's bytes exactly as given, which JUCE's own file writing would not
    // guarantee for non-UTF-8 names.
    const auto writeRaw = [&](const std::string& name)
    {
        const auto path = user.getFullPathName().toStdString() + "/" + name;
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0600);
        EXPECT_GE(fd, 0) << name;
        EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size())) << name;
        ::close(fd);
    };
    writeRaw("caf\xe9.preset");
    writeRaw("\xb5s.preset");

    auto& m = openMenu();
    // Of the two raw names only one is listed, and it comes ahead of good.preset.
    ASSERT_EQ(m.presetFiles.size(), 2u);
    EXPECT_EQ(m.presetFiles[1], good);
    const auto stray = m.presetFiles[0];
    EXPECT_EQ(stray.getFileExtension(), ".preset");
    // The stray file holds good's text with limiter on, so limiter turning from false to true
    // shows the file was opened by the name that was read.
    processor.properties.setProperty(vnt::keys::limiter, false, nullptr);
    EXPECT_TRUE(m.loadPreset(stray));
    EXPECT_TRUE(static_cast<bool>(processor.properties[vnt::keys::limiter]));
}
#endif

TEST_F(HostileInputFixture, ASaveLeavesNoListedTemporary)
{
    user.createDirectory();
    auto& m = openMenu();
    const auto target = user.getChildFile("Bass.preset");
    // A second save over an existing file takes the same path; a folder holding exactly one entry
    // afterwards shows that neither save left a temporary file beside the target.
    ASSERT_TRUE(m.savePreset(target));
    ASSERT_TRUE(m.savePreset(target)); // over an existing file, too
    EXPECT_EQ(user.findChildFiles(juce::File::findFilesAndDirectories, false, "*").size(), 1);

    // What a save cut short by a crash leaves behind is never offered as a preset.
    const auto leftOver = vnt::OutsideFile::temporaryFor(target);
    ASSERT_TRUE(leftOver.replaceWithText(target.loadFileAsString()));
    m.buildPresetMenu();
    EXPECT_EQ(m.presetFiles, std::vector<juce::File>{target});
}
