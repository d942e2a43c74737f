/*
 * Checks the preset bar: how its menu lists factory files, factory sub-folders and user presets,
 * and how loading, saving, stepping, random choice and deleting change the current preset and its
 * label. It also covers the "*" marker, the cleaning of typed names, the layout and the hover
 * colours. PresetsFixture points the platform's factory and user folders, and on Linux and BSD
 * XDG_DATA_HOME, at a fresh temporary folder and puts them back afterwards. Tests build a
 * PresetsMenu over a StateHolderProcessor and read its popup menus through entriesOf, textsOf and
 * findItem. Tests that drive the name editor run the message loop until its posted keys arrive,
 * and those that need a display skip without one.
 */
#include "framework/ui/PresetsMenu.h"
#include "framework/state/Keys.h"
#include "framework/ui/Platform.h"
#include "support/FileSizeLimit.h"
#include "support/OnScreen.h"
#include "support/PeerMouse.h"
#include "support/StateHolderProcessor.h"
#include "support/TestEnvironment.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

using vnt::ui::Platform;
using vnt::ui::PresetsMenu;

namespace
{
/** One item of a menu as the tests read it. */
struct MenuEntry
{
    juce::String text;
    // The flags copied from a JUCE popup menu item; subMenu records only whether the item opens a
    // sub-menu.
    bool enabled = false, ticked = false, separator = false, header = false, subMenu = false;
};

std::vector<MenuEntry> entriesOf(const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;
    // The iterator is built without recursion, so only top-level items are read; sub-menus are
    // read by passing the sub-menu itself.
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        entries.push_back({item.text, item.isEnabled, item.isTicked, item.isSeparator, item.isSectionHeader,
                           item.subMenu != nullptr});
    }
    return entries;
}

juce::StringArray textsOf(const juce::PopupMenu& menu)
{
    juce::StringArray texts;
    for (const auto& e : entriesOf(menu))
        texts.add(e.separator ? "--" : e.text);
    return texts;
}

// Returns a pointer to the menu's own item, top level only, or nullptr when no item has that text;
// the tests call its action to do what a click would.
juce::PopupMenu::Item* findItem(const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (it.getItem().text == text)
            return &it.getItem();
    return nullptr;
}

/** Makes writing a file into `folder` fail for the life of the object: the folder and the file are
    made read-only; where that does not stop this user (root does not care), a file size limit on
    Linux makes every write beyond a few bytes fall short, as a full disk would. */
struct WriteBlocker
{
    WriteBlocker(const juce::File& folderToBlock, const juce::File& file) : folder(folderToBlock)
    {
        // Both the file and the folder become read-only first; creating a probe file then tells
        // whether those modes stop this user at all.
        file.setReadOnly(true);
        folder.setReadOnly(true);
        const auto probe = folder.getChildFile("probe");
        if (!probe.create().wasOk())
        {
            blocks = true;
            how = "read-only folder";
            return;
        }
        // The probe was created, so the modes do not hold: the probe goes, the folder becomes
        // writable again, recursively so the file does too, and Linux falls back to a size limit.
        probe.deleteFile();
        folder.setReadOnly(false, true);
#if JUCE_LINUX
        // A 64-byte limit lets only tiny writes succeed, so a preset save falls short; isInForce
        // reports whether the limit was actually set.
        sizeLimit.emplace(64);
        blocks = sizeLimit->isInForce();
        how = "file size limit";
#endif
    }

    // The size limit is lifted before the folder modes are reset, so the rest of the run writes
    // freely.
    ~WriteBlocker()
    {
#if JUCE_LINUX
        sizeLimit.reset();
#endif
        folder.setReadOnly(false, true);
    }

    juce::File folder;
    bool blocks = false;
    const char* how = "";
#if JUCE_LINUX
    // Held in an optional so that the limit exists only while a blocker that chose it is alive.
    std::optional<test::FileSizeLimit> sizeLimit;
#endif
};

/** Preset folders of the test's own in a scratch folder, and a trash there too. */
struct PresetsFixture : ::testing::Test
{
    // A fresh Uuid in the folder name keeps separate runs and earlier leftovers apart; factory and
    // user are not created here.
    PresetsFixture()
        : root(juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getChildFile("quorlinth-presets-" + juce::Uuid().toString())),
          factory(root.getChildFile("factory")), user(root.getChildFile("user")),
          previousFactory(Platform::getPresetFolder(false)), previousUser(Platform::getPresetFolder(true))
    {
        root.createDirectory();
        Platform::setPresetFolders(factory, user);
#if JUCE_LINUX || JUCE_BSD
        previousDataHome = juce::SystemStats::getEnvironmentVariable("XDG_DATA_HOME", {});
        // Moving XDG_DATA_HOME under root puts the freedesktop trash inside the scratch folder, so
        // deletions in tests never reach the user's own trash.
        test::setEnvironmentVariable("XDG_DATA_HOME", root.getChildFile("data").getFullPathName());
#endif
    }

    ~PresetsFixture() override
    {
        // The menu and any open popups go before the environment and folders are restored, while
        // everything they refer to still exists.
        menu.reset();
        juce::PopupMenu::dismissAllActiveMenus();
#if JUCE_LINUX || JUCE_BSD
        // An empty earlier value is treated as unset, so the variable is removed rather than set
        // to nothing.
        if (previousDataHome.isEmpty())
            unsetenv("XDG_DATA_HOME");
        else
            test::setEnvironmentVariable("XDG_DATA_HOME", previousDataHome);
#endif
        Platform::setPresetFolders(previousFactory, previousUser);
        // Clears every read-only flag a test left, recursively, so deleteRecursively can remove
        // the whole tree.
        root.setReadOnly(false, true);
        root.deleteRecursively();
    }

    /** A preset file holding the processor's state with "limiter" set to `limiter`. */
    juce::File writePreset(const juce::File& file, bool limiter = true)
    {
        auto state = processor.getState();
        state.getChildWithName(vnt::keys::Properties).setProperty(vnt::keys::limiter, limiter, nullptr);
        // Creates the parent folder, so sub-folder and outside paths can be written directly.
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE(state.createXml()->writeTo(file));
        return file;
    }

    PresetsMenu& openMenu()
    {
        menu = std::make_unique<PresetsMenu>(&processor);
        menu->setSize(560, 40);
        return *menu;
    }

    bool limiter() const
    {
        // limiter counts as true when the property is absent.
        return static_cast<bool>(processor.properties.getProperty(vnt::keys::limiter, true));
    }
    juce::String currentPreset() const
    {
        // An empty string when no current preset is set.
        return processor.attributes.getProperty(vnt::keys::preset).toString();
    }
    juce::String label() const
    {
        return menu->nameLabel.getText();
    }

    static void settle(int ms)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
    }

    /** Runs the message loop until the parameter state has written every parameter's value into
        its tree, which it does on a timer of its own. */
    void waitForParameterFlush()
    {
        ASSERT_TRUE(test::runMessagesUntil(
            [this]
            {
                // True once every parameter child's stored value equals its raw atomic value;
                // children whose id names no parameter are skipped.
                for (const auto& child : processor.parameterState.state)
                {
                    const auto* raw = processor.parameterState.getRawParameterValue(child[vnt::keys::id].toString());
                    if (raw != nullptr && static_cast<float>(child[vnt::keys::value]) != raw->load())
                        return false;
                }
                return true;
            }));
    }

    juce::File root, factory, user, previousFactory, previousUser;
    juce::String previousDataHome;
    test::StateHolderProcessor processor;
    std::unique_ptr<PresetsMenu> menu;
};
} // namespace

TEST_F(PresetsFixture, MenuListsFactoryFilesTheirFoldersAndTheUsersPresets)
{
    // Mixed case, the .flavor and .PRESET extensions, a non-preset file, nested folders and a user
    // sub-folder, all placed to show what is listed.
    writePreset(factory.getChildFile("b.preset"));
    writePreset(factory.getChildFile("A.flavor"));
    writePreset(factory.getChildFile("D.PRESET"));
    factory.getChildFile("notes.txt").replaceWithText("x");
    writePreset(factory.getChildFile("Bass/x.preset"));
    writePreset(factory.getChildFile("Bass/deeper/y.preset"));
    writePreset(factory.getChildFile("Empty/readme.txt"));
    writePreset(user.getChildFile("mine.preset"));
    writePreset(user.getChildFile("sub/hidden.preset"));

    auto& m = openMenu();
    const auto built = m.buildPresetMenu();
    // Factory files come first, sorted without regard to case and shown without extension.
    // Sub-folders follow as sub-menus, one level deep, so Empty appears although it holds no
    // preset and deeper/y does not. User presets come from the user folder only, not its
    // sub-folders.
    EXPECT_EQ(textsOf(built),
              juce::StringArray({"A", "b", "D", "--", "Bass", "Empty", "--", "User", "--", "Save", "Delete"}));
    EXPECT_EQ(textsOf(*findItem(built, "Bass")->subMenu), juce::StringArray({"x"}));
    EXPECT_TRUE(findItem(built, "Empty")->subMenu->getNumItems() == 0);
    EXPECT_EQ(textsOf(*findItem(built, "User")->subMenu), juce::StringArray({"mine"}));
    EXPECT_TRUE(findItem(built, "Save")->isEnabled);
    EXPECT_FALSE(findItem(built, "Delete")->isEnabled); // "Default": nothing to delete

    const std::vector<juce::File> expected{factory.getChildFile("A.flavor"), factory.getChildFile("b.preset"),
                                           factory.getChildFile("D.PRESET"), factory.getChildFile("Bass/x.preset"),
                                           user.getChildFile("mine.preset")};
    // The flat list used for stepping keeps the menu's order: top-level factory files, then the
    // files of factory folders, then user presets.
    EXPECT_EQ(m.presetFiles, expected);

    // Choosing an item loads it; the next menu ticks it, and "Delete" stays off for a factory preset.
    findItem(built, "b")->action();
    EXPECT_EQ(currentPreset(), factory.getChildFile("b.preset").getFullPathName());
    const auto again = m.buildPresetMenu();
    EXPECT_TRUE(findItem(again, "b")->isTicked);
    EXPECT_FALSE(findItem(again, "A")->isTicked);
    EXPECT_FALSE(findItem(again, "Delete")->isEnabled);

    // A user preset can be deleted.
    ASSERT_TRUE(m.loadPreset(user.getChildFile("mine.preset")));
    EXPECT_TRUE(findItem(m.buildPresetMenu(), "Delete")->isEnabled);
}

TEST_F(PresetsFixture, MenuActionsOutlivingTheBrowserDoNothing)
{
    const auto file = writePreset(user.getChildFile("late.preset"), false);
    auto& m = openMenu();
    // A loaded preset with an edit after it; then menus and both questions are built, and the menu
    // that made them is destroyed.
    ASSERT_TRUE(m.loadPreset(file));
    processor.properties.setProperty(vnt::keys::limiter, true, nullptr);
    const auto built = m.buildPresetMenu();
    const auto overwrite = m.makeOverwriteQuestion(file, "late");
    const auto remove = m.makeDeleteQuestion(file);
    menu.reset();

    // The recursive iterator also reaches sub-menu items; every action must now do nothing, so no
    // load replaces the edit and no file is overwritten or deleted.
    for (const auto* shown : {&built, &overwrite, &remove})
        for (juce::PopupMenu::MenuItemIterator it(*shown, true); it.next();)
            if (it.getItem().action)
                it.getItem().action();
    EXPECT_TRUE(limiter());
    EXPECT_TRUE(file.existsAsFile());
}

TEST_F(PresetsFixture, EmptyFoldersStillOfferTheUserMenuAndSave)
{
    auto& m = openMenu();
    // Neither folder existed before, so building the menu creates both of them.
    EXPECT_TRUE(factory.isDirectory());
    EXPECT_TRUE(user.isDirectory());
    EXPECT_EQ(textsOf(m.buildPresetMenu()), juce::StringArray({"User", "--", "Save", "Delete"}));
    EXPECT_TRUE(m.presetFiles.empty());
    EXPECT_EQ(label(), "Default");
}

TEST_F(PresetsFixture, LoadedPresetShowsNoMarkerUntilTheNextEdit)
{
    const auto file = writePreset(user.getChildFile("Quiet.preset"), false);
    auto& m = openMenu();

    int hookCalls = 0;
    // Counts calls of the load hook: one per successful load.
    m.onPresetLoaded = [&] { ++hookCalls; };
    ASSERT_TRUE(m.loadPreset(file));
    EXPECT_FALSE(limiter());
    EXPECT_EQ(currentPreset(), file.getFullPathName());
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(label(), "Quiet");
    // Once the parameter state has flushed the values the load set, the label still has no "*".
    waitForParameterFlush();
    EXPECT_EQ(label(), "Quiet");

    // Parameter edits reach the parameter tree on the parameter state's timer.
    processor.parameterState.getParameter("pFftOrder")->setValueNotifyingHost(0.9f);
    waitForParameterFlush();
    EXPECT_EQ(label(), "Quiet*");

    // Loading clears the mark again, also once the parameter state has flushed the values the load
    // changed; an edit of "Properties" shows it at once.
    ASSERT_TRUE(m.loadPreset(file));
    EXPECT_EQ(label(), "Quiet");
    waitForParameterFlush();
    EXPECT_EQ(label(), "Quiet");
    // Properties changes show without waiting for a flush.
    processor.properties.setProperty(vnt::keys::sel_pro, 2, nullptr);
    EXPECT_EQ(label(), "Quiet*");
}

TEST_F(PresetsFixture, OnlyStateChangesMarkThePreset)
{
    auto& m = openMenu();
    ASSERT_TRUE(m.loadPreset(writePreset(user.getChildFile("p.preset"))));

    struct Case
    {
        const char* what;
        std::function<void()> change;
        bool marks;
    };
    // Changes under Properties or the parameter tree mark the preset; changes in Attributes, such
    // as accent colour, transform lock or interface state, do not.
    const Case cases[] = {
        {"a property of Properties", [&] { processor.properties.setProperty(vnt::keys::limiter, false, nullptr); },
         true},
        {"a tree inside Properties",
         [&] { processor.properties.getOrCreateChildWithName("Sub", nullptr).setProperty("a", 1, nullptr); }, true},
        {"a parameter's tree",
         [&] { processor.parameterState.state.getChild(0).setProperty(vnt::keys::value, 13.0f, nullptr); }, true},
        {"the accent in Attributes", [&] { processor.attributes.setProperty(vnt::keys::colour, "ff00ff00", nullptr); },
         false},
        {"the transform lock in Attributes",
         [&] { processor.attributes.setProperty(vnt::keys::fftlock, true, nullptr); }, false},
        {"an interface tree inside Attributes", [&] { m.state.setProperty("open", true, nullptr); }, false},
    };
    for (const auto& c : cases)
    {
        // Clearing dirty before each case resets the label to "p", since the label follows that
        // flag.
        processor.attributes.setProperty(vnt::keys::dirty, false, nullptr);
        ASSERT_EQ(label(), "p") << c.what;
        c.change();
        EXPECT_EQ(label(), c.marks ? "p*" : "p") << c.what;
    }

    // A new current preset clears the mark.
    processor.attributes.setProperty(vnt::keys::preset, user.getChildFile("other.preset").getFullPathName(), nullptr);
    // Setting a new current preset path resets dirty to false.
    EXPECT_FALSE(static_cast<bool>(processor.attributes.getProperty(vnt::keys::dirty)));
}

TEST_F(PresetsFixture, FilesThatAreNoStateChangeNothing)
{
    const auto good = writePreset(user.getChildFile("good.preset"), false);
    auto& m = openMenu();
    ASSERT_TRUE(m.loadPreset(good));
    processor.properties.setProperty(vnt::keys::sel_pro, 3, nullptr); // an unsaved edit
    ASSERT_EQ(label(), "good*");

    const auto huge = user.getChildFile("huge.preset");
    {
        // Spaces are written in 64 KiB blocks until the position passes maxPresetFileBytes, and
        // then the closing tag is added, so the file is well-formed but over the size limit.
        juce::FileOutputStream out(huge);
        out << "<State>";
        const juce::String block(juce::String::repeatedString(" ", 1 << 16));
        while (out.getPosition() <= PresetsMenu::maxPresetFileBytes)
            out << block;
        out << "</State>";
    }
    struct Case
    {
        const char* name;
        const char* text; // null: the file is made otherwise
    };
    // Empty, non-XML and truncated text; a DOCTYPE with nested entities; an entity declared
    // without a DOCTYPE; and an oversized file, a folder and a missing path, which are made
    // otherwise.
    const Case cases[] = {
        {"empty.preset", ""},
        {"text.preset", "not a state at all"},
        {"cut.preset", "<?xml version=\"1.0\"?><State><Properties limiter=\"1\""},
        {"doctype.preset",
         "<?xml version=\"1.0\"?><!DOCTYPE State [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
         "<State><Properties limiter=\"&b;\"/></State>"},
        {"entity.preset", "<!ENTITY x \"1\"><State><Properties limiter=\"1\"/></State>"},
        {"huge.preset", nullptr},
        {"folder.preset", nullptr},
        {"missing.preset", nullptr},
    };
    // A folder named like a preset; huge.preset already exists and missing.preset is never made.
    user.getChildFile("folder.preset").createDirectory();

    const auto before = processor.getStateWithAttributes().toXmlString();
    for (const auto& c : cases)
    {
        const auto file = user.getChildFile(c.name);
        if (c.text != nullptr)
            file.replaceWithText(c.text);
        EXPECT_FALSE(m.loadPreset(file)) << c.name;
        EXPECT_EQ(processor.getStateWithAttributes().toXmlString(), before) << c.name;
        EXPECT_EQ(label(), "good*") << c.name;
    }
    // A default-constructed File, which names no path at all.
    EXPECT_FALSE(m.loadPreset({}));
}

TEST_F(PresetsFixture, SavedFilesAreWrappedUtf8XmlWithoutAttributes)
{
    auto& m = openMenu();
    // Settings under Properties are to be saved; the fftlock attribute below is to be left out of
    // the file.
    processor.properties.setProperty(vnt::keys::limiter, false, nullptr);
    processor.properties.setProperty(vnt::keys::colour, "ff123456", nullptr);
    for (int i = 0; i < 5; ++i)
        processor.properties.setProperty("colour_" + juce::String(i), "ff654321", nullptr);
    processor.attributes.setProperty(vnt::keys::fftlock, true, nullptr);

    const auto file = user.getChildFile("My Bass.preset");
    ASSERT_TRUE(m.savePreset(file));
    EXPECT_EQ(currentPreset(), file.getFullPathName());
    EXPECT_EQ(label(), "My Bass");
    EXPECT_EQ(m.presetFiles, std::vector<juce::File>{file});

    juce::MemoryBlock bytes;
    ASSERT_TRUE(file.loadFileAsData(bytes));
    const auto text =
        juce::String::fromUTF8(static_cast<const char*>(bytes.getData()), static_cast<int>(bytes.getSize()));
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text.substring(0, 60);
    EXPECT_TRUE(text.contains("\r\n<State>\r\n"));
    EXPECT_FALSE(text.contains("Attributes"));
    EXPECT_FALSE(text.contains("fftlock"));
    // Once every CRLF pair is removed, no lone CR or LF may remain, so CRLF is the only line
    // ending.
    const auto withoutLineEnds = text.replace("\r\n", "");
    EXPECT_EQ(withoutLineEnds.indexOfChar('\n'), -1);
    EXPECT_EQ(withoutLineEnds.indexOfChar('\r'), -1);

    // "Properties" holds more than 60 characters of attributes: its start tag goes on over lines.
    const auto lines = juce::StringArray::fromLines(text);
    int start = 0;
    // Finds the line where the Properties start tag begins; the line after it must continue that
    // tag with an indented attribute.
    while (start < lines.size() && !lines[start].trimStart().startsWith("<Properties "))
        ++start;
    ASSERT_LT(start + 1, lines.size());
    EXPECT_LE(lines[start].length(), 100) << lines[start];
    EXPECT_TRUE(lines[start + 1].startsWithChar(' ') && lines[start + 1].contains("=\"")) << lines[start + 1];

    // The state read back is the state saved.
    const auto reloaded = juce::ValueTree::fromXml(text).getChildWithName(vnt::keys::Properties);
    EXPECT_EQ(reloaded.getProperty(vnt::keys::limiter).toString(), "0");
    EXPECT_EQ(reloaded.getProperty(vnt::keys::colour).toString(), "ff123456");
    EXPECT_EQ(reloaded.getProperty("colour_4").toString(), "ff654321");
}

TEST_F(PresetsFixture, TypedNamesKeepOnlyPlainCharacters)
{
    // juce::Time counts months from 0.
    const juce::Time when(2024, 2, 5, 14, 7, 9); // 5 March 2024, 14:07:09 local time
    struct Case
    {
        const char* typed;
        const char* name;
    };
    // Characters other than ASCII letters, digits, spaces, "_" and "-" are removed, so dots and
    // slashes cannot form a path; outer spaces are trimmed. A name left empty becomes the date as
    // day-month-year-hour-minute-second without zero padding.
    const Case cases[] = {
        {"My Bass!", "My Bass"},
        {"  Lead_2-b  ", "Lead_2-b"},
        {"Default*", "Default"},
        {"../../etc/passwd", "etcpasswd"},
        {"a.b", "ab"},
        {"", "5-Mar-2024-14-7-9"},
        {"   ", "5-Mar-2024-14-7-9"},
        {"*?.!", "5-Mar-2024-14-7-9"},
        {"B\xc3\xa4ss", "Bss"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PresetsMenu::makePresetName(juce::String::fromUTF8(c.typed), when), c.name) << c.typed;
}

TEST_F(PresetsFixture, SavingUnderATypedNameAsksBeforeOverwriting)
{
    if (!test::PeerMouse::haveDisplay())
        GTEST_SKIP() << "the question is a menu on the display (run under Xvfb)";
    auto& m = openMenu();

    // Return in the name editor saves under the typed name.
    m.beginSaveName();
    auto* editor = m.nameLabel.getCurrentTextEditor();
    ASSERT_NE(editor, nullptr);
    editor->setText("Lead", false);
    // Return goes to the editor directly; the save happens once the message loop delivers what the
    // editor posts.
    editor->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    // The editor posts its keys to itself.
    const auto lead = user.getChildFile("Lead.preset");
    ASSERT_TRUE(test::runMessagesUntil([&] { return lead.existsAsFile(); }));
    EXPECT_EQ(currentPreset(), lead.getFullPathName());
    EXPECT_EQ(label(), "Lead");

    // The same name again, after an edit: nothing is written until the question is answered.
    processor.properties.setProperty(vnt::keys::limiter, false, nullptr);
    const auto saved = lead.loadFileAsString();
    // A typed name ending in "*" is saved under the name without it; Lead.preset exists, so only
    // the overwrite question follows and the file stays as it was.
    m.nameLabel.setText("Lead*", juce::dontSendNotification);
    m.saveTypedName(m.nameLabel.getText());
    EXPECT_EQ(lead.loadFileAsString(), saved);
    EXPECT_EQ(label(), "Lead*");

    // Built here directly so the test can answer it without a popup.
    const auto question = m.makeOverwriteQuestion(lead, "Lead");
    const auto entries = entriesOf(question);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_TRUE(entries[0].header);
    EXPECT_EQ(entries[0].text, "Preset Already Exists: Lead");
    EXPECT_EQ(entries[1].text, "Overwrite");
    EXPECT_EQ(entries[2].text, "Cancel");

    // Cancel writes nothing; Overwrite writes the edited state, clears the marker and keeps
    // limiter off.
    findItem(question, "Cancel")->action();
    EXPECT_EQ(lead.loadFileAsString(), saved);
    findItem(question, "Overwrite")->action();
    EXPECT_NE(lead.loadFileAsString(), saved);
    EXPECT_FALSE(limiter());
    EXPECT_EQ(label(), "Lead");

    // Escape keeps the shown name: a factory preset's name saves a user preset of that name.
    m.loadPreset(writePreset(factory.getChildFile("Pad.preset")));
    m.beginSaveName();
    ASSERT_NE(m.nameLabel.getCurrentTextEditor(), nullptr);
    m.nameLabel.getCurrentTextEditor()->setText("ignored", false);
    m.nameLabel.getCurrentTextEditor()->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_TRUE(test::runMessagesUntil([&] { return user.getChildFile("Pad.preset").existsAsFile(); }));
    EXPECT_FALSE(user.getChildFile("ignored.preset").exists());
    EXPECT_EQ(currentPreset(), user.getChildFile("Pad.preset").getFullPathName());
}

// The same fixture under its own name; its test puts the menu in a real window on the display.
class PresetsOnScreen : public PresetsFixture
{
};

// In a host the framework's late handling of a focus gain hands the keyboard focus back to what had
// it before the click on "Save": the name editor takes it back, and the typed name is saved.
TEST_F(PresetsOnScreen, NameEditorTakesTheFocusBackAndSavesTheTypedName)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display (run under Xvfb)";
    auto& m = openMenu();
    juce::Component window, neighbour;
    window.setBounds(200, 200, 700, 60);
    m.setTopLeftPosition(0, 0);
    neighbour.setBounds(600, 10, 80, 30);
    neighbour.setWantsKeyboardFocus(true);
    window.addAndMakeVisible(m);
    window.addAndMakeVisible(neighbour);
    ASSERT_TRUE(test::putOnScreen(window));
    auto* peer = window.getPeer();
    ASSERT_NE(peer, nullptr);
    // The window's peer must hold the system focus before the editor can take keyboard focus
    // within it.
    peer->grabFocus();
    test::runMessagesUntil([&] { return peer->isFocused(); });

    m.beginSaveName();
    auto* editor = m.nameLabel.getCurrentTextEditor();
    ASSERT_NE(editor, nullptr);
    if (!editor->hasKeyboardFocus(false))
        GTEST_SKIP() << "the display gives no keyboard focus";
    // A neighbour taking focus right after "Save" stands where a host hands focus back; the editor
    // must take it back.
    neighbour.grabKeyboardFocus();
    EXPECT_TRUE(test::runMessagesUntil([&] { return editor->hasKeyboardFocus(false); }));
    // The keys go through the peer, as typed keys would, and reach whichever component holds the
    // focus.
    for (const auto* c = "Solo"; *c != 0; ++c)
        peer->handleKeyPress(juce::KeyPress(*c, {}, static_cast<juce::juce_wchar>(*c)));
    peer->handleKeyPress(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_TRUE(test::runMessagesUntil([&] { return user.getChildFile("Solo.preset").existsAsFile(); }));
    EXPECT_EQ(label(), "Solo");

    // The menu is owned by the fixture and outlives this local window, so it is taken out and the
    // window removed from the desktop; settle lets pending messages run.
    window.removeChildComponent(&m);
    window.removeFromDesktop();
    settle(20);
}

// A state change while the name is typed marks the preset, but the label's refresh waits for the
// editor to close: refreshed at once, it would close the editor and save under the old name (here
// the factory preset's, as a new user preset), in the middle of a state being applied.
TEST_F(PresetsFixture, StateChangesWhileANameIsTypedLeaveTheEditorOpen)
{
    struct Case
    {
        const char* what;
        std::function<void(PresetsFixture&)> change;
    };
    // A parameter write through the host, and a full state restore that sets a parameter and
    // Properties together.
    const Case cases[] = {
        {"a host's parameter write",
         [](PresetsFixture& f)
         {
             f.processor.parameterState.getParameter("pFftOrder")->setValueNotifyingHost(0.9f);
             f.waitForParameterFlush();
         }},
        {"a host's state restore",
         [](PresetsFixture& f)
         {
             // Parameters first, "Properties" after: a save from inside would hold the first only.
             auto state = f.processor.getState();
             state.getChildWithName(vnt::keys::Parameters).getChild(0).setProperty(vnt::keys::value, 13.0f, nullptr);
             state.getChildWithName(vnt::keys::Properties).setProperty(vnt::keys::limiter, false, nullptr);
             f.processor.setState(state);
         }},
    };
    for (const auto& c : cases)
    {
        // Removing the user folder lets the file count below show that nothing was saved during
        // the change.
        root.getChildFile("user").deleteRecursively();
        auto& m = openMenu();
        ASSERT_TRUE(m.loadPreset(writePreset(factory.getChildFile("Pad.preset")))) << c.what;

        m.beginSaveName();
        auto* editor = m.nameLabel.getCurrentTextEditor();
        ASSERT_NE(editor, nullptr) << c.what;
        editor->setText("Lead", false);
        c.change(*this);

        // After the change the editor is still open with "Lead", dirty is set, and no file has
        // been written yet.
        EXPECT_TRUE(m.nameLabel.isBeingEdited()) << c.what;
        EXPECT_EQ(m.nameLabel.getText(true), "Lead") << c.what;
        EXPECT_TRUE(static_cast<bool>(processor.attributes.getProperty(vnt::keys::dirty))) << c.what;
        EXPECT_EQ(user.findChildFiles(juce::File::findFilesAndDirectories, false).size(), 0) << c.what;

        // Taken before Return, this is the fully applied state the file must hold.
        const auto applied = processor.getState().createXml()->toString();
        // Return only if an editor is still open; the file must then exist under the typed name
        // and hold that state exactly.
        if ((editor = m.nameLabel.getCurrentTextEditor()) != nullptr)
            editor->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        const auto lead = user.getChildFile("Lead.preset");
        ASSERT_TRUE(test::runMessagesUntil([&] { return lead.existsAsFile(); })) << c.what;
        EXPECT_FALSE(user.getChildFile("Pad.preset").exists()) << c.what;
        EXPECT_EQ(juce::parseXML(lead)->toString(), applied) << c.what;
        EXPECT_EQ(currentPreset(), lead.getFullPathName()) << c.what;
        EXPECT_EQ(label(), "Lead") << c.what;
    }
}

// The label shows what was typed until the save: when the save fails, it goes back to the current
// preset with its "*", whether the save came from the name editor or from the overwrite question.
TEST_F(PresetsFixture, AFailedSaveUnderATypedNameShowsTheUnsavedPresetAgain)
{
    struct Case
    {
        const char* what;
        std::function<void(PresetsFixture&, const juce::File&)> save;
    };
    const Case cases[] = {
        {"Return in the name editor",
         [](PresetsFixture& f, const juce::File&)
         {
             f.menu->beginSaveName();
             auto* editor = f.menu->nameLabel.getCurrentTextEditor();
             ASSERT_NE(editor, nullptr);
             editor->setText("Taken", false);
             editor->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
             // Waits for the editor to close, which happens once the save attempt has run.
             test::runMessagesUntil([&] { return !f.menu->nameLabel.isBeingEdited(); });
         }},
        {"Overwrite in the question",
         [](PresetsFixture& f, const juce::File& target)
         {
             f.menu->nameLabel.setText("Taken", juce::dontSendNotification); // as the editor left it
             const auto question = f.menu->makeOverwriteQuestion(target, "Taken");
             findItem(question, "Overwrite")->action();
         }},
    };
    for (const auto& c : cases)
    {
        auto& m = openMenu();
        const auto current = writePreset(factory.getChildFile("Current.preset"));
        ASSERT_TRUE(m.loadPreset(current)) << c.what;
        processor.properties.setProperty(vnt::keys::limiter, false, nullptr); // the unsaved edit
        // A folder in the way: nothing can be written under that name.
        const auto target = user.getChildFile("Taken.preset");
        // Creating a file inside Taken.preset makes it a folder, so nothing can be written under
        // that name.
        ASSERT_TRUE(target.getChildFile("inside.txt").create().wasOk());

        c.save(*this, target);
        EXPECT_EQ(currentPreset(), current.getFullPathName()) << c.what;
        EXPECT_FALSE(limiter()) << c.what;
        EXPECT_EQ(label(), "Current*") << c.what;
        // Removed so the next case's folder starts empty.
        target.deleteRecursively();
    }
}

TEST_F(PresetsFixture, AFailedSaveKeepsTheEditsAndTheCurrentPreset)
{
    struct Case
    {
        const char* what;
        std::function<juce::File(PresetsFixture&)> prepare; // returns the target
    };
    const Case cases[] = {
        {"the target is a folder with files in it",
         [](PresetsFixture& f)
         {
             // A file inside makes Taken.preset a non-empty folder, which cannot be replaced by a
             // file.
             f.user.getChildFile("Taken.preset/inside.txt").create();
             return f.user.getChildFile("Taken.preset");
         }},
        {"the user folder is a file",
         [](PresetsFixture& f)
         {
             // With user a plain file, no preset path under it can be created.
             f.user.deleteRecursively();
             f.user.replaceWithText("in the way");
             return f.user.getChildFile("New.preset");
         }},
    };
    for (const auto& c : cases)
    {
        // Each pass starts with no user folder; its read-only flags are cleared first so the
        // removal works.
        user.setReadOnly(false, true);
        user.deleteRecursively();
        auto& m = openMenu();
        const auto current = writePreset(factory.getChildFile("Current.preset"));
        ASSERT_TRUE(m.loadPreset(current)) << c.what;
        processor.properties.setProperty(vnt::keys::limiter, false, nullptr); // the unsaved edit
        const auto target = c.prepare(*this);

        EXPECT_FALSE(m.savePreset(target)) << c.what;
        EXPECT_FALSE(limiter()) << c.what;
        EXPECT_EQ(currentPreset(), current.getFullPathName()) << c.what;
        EXPECT_EQ(label(), "Current*") << c.what;
        // Removes the plain file the second case left; for the first case this fails on the
        // non-empty folder, which the next pass removes recursively.
        user.deleteFile();
    }
}

TEST_F(PresetsFixture, AnExistingPresetThatCannotBeRewrittenIsNotReloadedOverTheEdits)
{
    auto& m = openMenu();
    const auto file = user.getChildFile("Keep.preset");
    // The first save succeeds, so the file holds the state from before the edit.
    ASSERT_TRUE(m.savePreset(file));
    const auto saved = file.loadFileAsString();
    processor.properties.setProperty(vnt::keys::limiter, false, nullptr); // the unsaved edit
    ASSERT_EQ(label(), "Keep*");

    {
        // Scoped so that the folder modes and any size limit are restored before the file is
        // compared with its earlier text.
        const WriteBlocker blocker(user, file);
        if (!blocker.blocks)
            GTEST_SKIP() << "this user writes into read-only folders and the platform has no file size limit";
        EXPECT_FALSE(m.savePreset(file)) << blocker.how;
    }
    EXPECT_FALSE(limiter());
    EXPECT_EQ(label(), "Keep*");
    EXPECT_EQ(currentPreset(), file.getFullPathName());
    EXPECT_EQ(file.loadFileAsString(), saved);
}

TEST_F(PresetsFixture, ASaveKeepsItsOwnStateWhateverAnotherInstanceWritesUnderTheSameName)
{
    // Another instance saving under the same name replaces the file right after this one's write.
    auto theirState = processor.getState();
    theirState.getChildWithName(vnt::keys::Properties).setProperty(vnt::keys::limiter, true, nullptr);
    theirState.getChildWithName(vnt::keys::Properties).setProperty(vnt::keys::sel_pro, 4, nullptr);
    const auto theirs = theirState.toXmlString();
    struct Case
    {
        const char* what;
        std::function<bool(const juce::File&)> replace;
    };
    const Case cases[] = {
        {"their whole state", [&](const juce::File& f) { return f.replaceWithText(theirs); }},
        {"their state half-written",
         [&](const juce::File& f) { return f.replaceWithText(theirs.substring(0, theirs.length() / 2)); }},
    };

    auto& m = openMenu();
    const auto target = user.getChildFile("Shared.preset");
    int loaded = 0;
    m.onPresetLoaded = [&loaded] { ++loaded; };
    for (const auto& c : cases)
    {
        processor.properties.setProperty(vnt::keys::limiter, false, nullptr);
        processor.properties.setProperty(vnt::keys::sel_pro, 1, nullptr);
        auto* order = processor.parameterState.getParameter("pFftOrder");
        // Flips the parameter between its ends on each pass, so ours differs from theirs and from
        // the last pass.
        order->setValueNotifyingHost(order->getValue() > 0.5f ? 0.0f : 1.0f);
        const auto ours = processor.getState().toXmlString();
        ASSERT_NE(ours, theirs);

        bool replaced = false;
        // Runs right after this menu writes the file, replacing it with the other instance's text
        // before anything reads it back.
        m.onPresetWritten = [&](const juce::File& f) { replaced = c.replace(f); };
        loaded = 0;
        EXPECT_TRUE(m.savePreset(target)) << c.what;
        EXPECT_TRUE(replaced) << c.what;
        // The processor keeps the state it saved, so the save never reloads its own file, and the
        // load hook still fires once.
        EXPECT_EQ(processor.getState().toXmlString(), ours) << c.what;
        EXPECT_EQ(currentPreset(), target.getFullPathName()) << c.what;
        EXPECT_EQ(label(), "Shared") << c.what;
        EXPECT_EQ(loaded, 1) << c.what;
        EXPECT_EQ(m.presetFiles, std::vector<juce::File>{target}) << c.what;
    }
}

TEST_F(PresetsFixture, StepsThroughTheListAndWrapsAround)
{
    const auto a = writePreset(user.getChildFile("a.preset"));
    const auto b = writePreset(user.getChildFile("b.preset"));
    const auto c = writePreset(user.getChildFile("c.preset"));
    const auto outside = writePreset(root.getChildFile("elsewhere/o.preset"));
    auto& m = openMenu();
    ASSERT_EQ(m.presetFiles.size(), 3u);

    struct Case
    {
        juce::File current;
        juce::File previous, next;
    };
    // Each row lists current, then the preset loaded by previous and by next: a steps back to c
    // and b forward to c wraps to a. With no current preset, or one outside the list, previous
    // loads a and next loads c.
    const Case cases[] = {{{}, a, c}, {a, c, b}, {b, a, c}, {c, b, a}, {outside, a, c}};
    for (const auto& cs : cases)
    {
        // The current preset is set again before each step, because the step just taken changed
        // it.
        processor.attributes.setProperty(vnt::keys::preset, cs.current.getFullPathName(), nullptr);
        m.loadPreviousPreset();
        EXPECT_EQ(currentPreset(), cs.previous.getFullPathName()) << cs.current.getFileName();
        processor.attributes.setProperty(vnt::keys::preset, cs.current.getFullPathName(), nullptr);
        m.loadNextPreset();
        EXPECT_EQ(currentPreset(), cs.next.getFullPathName()) << cs.current.getFileName();
    }

    // One entry: both ways and the die load it again.
    b.deleteFile();
    c.deleteFile();
    m.buildPresetMenu();
    for (auto step : {&PresetsMenu::loadPreviousPreset, &PresetsMenu::loadNextPreset, &PresetsMenu::loadRandomPreset})
    {
        processor.attributes.setProperty(vnt::keys::preset, a.getFullPathName(), nullptr);
        processor.properties.setProperty(vnt::keys::limiter, false, nullptr);
        (m.*step)();
        EXPECT_TRUE(limiter());
        EXPECT_EQ(label(), "a");
    }

    // No entries: nothing happens.
    a.deleteFile();
    m.buildPresetMenu();
    // An empty var leaves no current preset; with no entries each step must leave it empty.
    processor.attributes.setProperty(vnt::keys::preset, juce::var(), nullptr);
    for (auto step : {&PresetsMenu::loadPreviousPreset, &PresetsMenu::loadNextPreset, &PresetsMenu::loadRandomPreset})
    {
        (m.*step)();
        EXPECT_EQ(currentPreset(), "");
    }
}

TEST_F(PresetsFixture, RandomLoadsListedPresets)
{
    std::set<juce::String> names{"p1", "p2", "p3", "p4"};
    for (const auto& n : names)
        writePreset(user.getChildFile(n + ".preset"));
    auto& m = openMenu();
    std::set<juce::String> seen;
    // Sixty random loads over four presets must reach each of them at least once.
    for (int i = 0; i < 60; ++i)
    {
        m.loadRandomPreset();
        seen.insert(label());
    }
    EXPECT_EQ(seen, names);
}

TEST_F(PresetsFixture, DeletingMovesToTheTrashAndLoadsTheNextEntry)
{
    struct Case
    {
        const char* current;
        const char* deleted;
        const char* loaded; // the current preset afterwards
        std::vector<const char*> left;
    };
    // Each row: the current preset, the one deleted, the current preset afterwards, and the files
    // left. Deleting the current b loads c; deleting the last entry c loads b; deleting another
    // file keeps a, and with no current preset nothing is loaded.
    const Case cases[] = {
        {"b", "b", "c", {"a", "c"}},
        {"c", "c", "b", {"a", "b"}},
        {"a", "c", "a", {"a", "b"}},
        {"", "b", "", {"a", "c"}},
    };
    for (const auto& c : cases)
    {
        user.deleteRecursively();
        for (const auto* n : {"a", "b", "c"})
            writePreset(user.getChildFile(juce::String(n) + ".preset"), juce::String(n) != "c");
        // Removed so that a row with an empty current starts with no current preset.
        processor.attributes.removeProperty(vnt::keys::preset, nullptr);
        auto& m = openMenu();
        if (*c.current != 0)
        {
            ASSERT_TRUE(m.loadPreset(user.getChildFile(juce::String(c.current) + ".preset")));
        }
        const auto file = user.getChildFile(juce::String(c.deleted) + ".preset");

        const auto question = m.makeDeleteQuestion(file);
        const auto entries = entriesOf(question);
        ASSERT_EQ(entries.size(), 3u);
        EXPECT_TRUE(entries[0].header);
        EXPECT_EQ(entries[0].text, "Confirm Delete: " + juce::String(c.deleted));
        EXPECT_EQ(entries[2].text, "Cancel");
        // Cancel first: the file must still be there before Delete is tried through the same
        // question.
        findItem(question, "Cancel")->action();
        EXPECT_TRUE(file.existsAsFile());

        findItem(question, "Delete")->action();
        EXPECT_FALSE(file.exists()) << c.deleted;
#if JUCE_LINUX || JUCE_BSD
        // With XDG_DATA_HOME set in the fixture, the trash's files folder lies in the scratch
        // folder, and the deleted file must turn up there.
        EXPECT_TRUE(
            Platform::getFreedesktopTrash().getChildFile("files").getChildFile(file.getFileName()).existsAsFile());
#endif
        std::vector<juce::File> left;
        for (const auto* n : c.left)
            left.push_back(user.getChildFile(juce::String(n) + ".preset"));
        EXPECT_EQ(m.presetFiles, left) << c.deleted;
        EXPECT_EQ(currentPreset(), *c.loaded == 0
                                       ? juce::String()
                                       : user.getChildFile(juce::String(c.loaded) + ".preset").getFullPathName())
            << c.current << " " << c.deleted;
        // Emptied per row, so a later row's check finds only its own deleted file.
        Platform::getFreedesktopTrash().deleteRecursively();
    }

    // The only entry: nothing is left to load.
    user.deleteRecursively();
    auto& m = openMenu();
    const auto only = writePreset(user.getChildFile("only.preset"));
    m.buildPresetMenu();
    ASSERT_TRUE(m.loadPreset(only));
    processor.properties.setProperty(vnt::keys::limiter, false, nullptr);
    // Deleting the only entry succeeds, leaves the list empty and loads nothing, so the edit to
    // limiter stays.
    EXPECT_TRUE(m.deletePreset(only));
    EXPECT_TRUE(m.presetFiles.empty());
    EXPECT_FALSE(limiter());
}

TEST_F(PresetsFixture, DeleteTouchesOnlyRegularUserPresets)
{
    const auto target = writePreset(root.getChildFile("elsewhere/target.preset"));
    struct Case
    {
        const char* what;
        juce::File file;
    };
    // Factory, nested, outside, non-preset, folder and parent-folder paths; off Windows a link in
    // the user folder is added as well.
    std::vector<Case> cases{
        {"a factory preset", writePreset(factory.getChildFile("f.preset"))},
        {"a preset in a user sub-folder", writePreset(user.getChildFile("sub/s.preset"))},
        {"a preset outside the folders", target},
        {"a user file of another kind", user.getChildFile("notes.txt")},
        {"a user folder named like a preset", user.getChildFile("dir.preset")},
        {"the user folder's parent", root.getChildFile("x.preset")},
    };
    user.getChildFile("notes.txt").replaceWithText("notes");
    user.getChildFile("dir.preset").createDirectory();
    root.getChildFile("x.preset").replaceWithText("x");
#if !JUCE_WINDOWS
    const auto link = user.getChildFile("link.preset");
    ASSERT_TRUE(target.createSymbolicLink(link, true));
    cases.push_back({"a link in the user folder", link});
#endif

    auto& m = openMenu();
    for (const auto& c : cases)
    {
        // Named as the current preset, as a restored host state may name anything.
        processor.attributes.setProperty(vnt::keys::preset, c.file.getFullPathName(), nullptr);
        EXPECT_FALSE(findItem(m.buildPresetMenu(), "Delete")->isEnabled) << c.what;
        EXPECT_FALSE(m.deletePreset(c.file)) << c.what;
        EXPECT_TRUE(c.file.exists()) << c.what;
    }
    EXPECT_TRUE(target.existsAsFile());

    // A relative path from a host state names no file at all.
    processor.attributes.setProperty(vnt::keys::preset, "target.preset", nullptr);
    EXPECT_EQ(m.getCurrentPresetFile(), juce::File());
    EXPECT_FALSE(findItem(m.buildPresetMenu(), "Delete")->isEnabled);
}

TEST_F(PresetsFixture, LabelNamesTheCurrentFileOrDefault)
{
    const auto file = writePreset(user.getChildFile("Gone.preset"));
    auto& m = openMenu();
    EXPECT_EQ(label(), "Default");
    ASSERT_TRUE(m.loadPreset(file));
    EXPECT_EQ(label(), "Gone");

    // Deleted outside the program: "Default" at the next refresh, the marker kept.
    file.deleteFile();
    processor.properties.setProperty(vnt::keys::limiter, false, nullptr);
    EXPECT_EQ(label(), "Default*");
    // Building the menu again drops the deleted file from the list.
    m.buildPresetMenu();
    EXPECT_TRUE(m.presetFiles.empty());
}

TEST_F(PresetsFixture, LayoutPutsTheButtonsRightOfTheName)
{
    auto& m = openMenu();
    m.setBounds(0, 0, 560, 40);
    // At width 560 the icons are 20 by 20, 10 px from the top and 30 px apart from the right: 530,
    // 500, 470; the label spans from 5 to 465, 30 high.
    EXPECT_EQ(m.nextButton.getBounds(), juce::Rectangle<int>(530, 10, 20, 20));
    EXPECT_EQ(m.randomButton.getBounds(), juce::Rectangle<int>(500, 10, 20, 20));
    EXPECT_EQ(m.previousButton.getBounds(), juce::Rectangle<int>(470, 10, 20, 20));
    EXPECT_EQ(m.nameLabel.getBounds(), juce::Rectangle<int>(5, 5, 460, 30));
    // The name button lies under the right-justified text, at least as wide as an icon button.
    EXPECT_EQ(m.nameButton.getRight(), 465);
    EXPECT_GT(m.nameButton.getWidth(), 60); // "Default" at 28 px is wider than 50 px
    EXPECT_EQ(m.nameButton.getY(), 5);

    // Bounds too small for the layout collapse the buttons and the label to zero size rather than
    // going negative.
    m.setBounds(0, 0, 40, 20);
    EXPECT_EQ(m.nextButton.getBounds(), juce::Rectangle<int>(30, 10, 0, 0));
    EXPECT_EQ(m.nameLabel.getWidth(), 0);

    // Children in their stacking order: the label above the name button, which it lets clicks through to.
    ASSERT_EQ(m.getNumChildComponents(), 5);
    EXPECT_EQ(m.getChildComponent(0), &m.nameButton);
    EXPECT_EQ(m.getChildComponent(1), &m.nameLabel);
    bool clicks = true, childClicks = true;
    m.nameLabel.getInterceptsMouseClicks(clicks, childClicks);
    EXPECT_FALSE(clicks);
    EXPECT_FALSE(childClicks);
}

TEST(PresetsMenuColours, HoverBlendsWhiteTowardsTheComplement)
{
    const juce::Colour accent = juce::Colour::fromHSV(0.0f, 1.0f, 0.5f, 1.0f); // dark red: complement cyan
    // White overlaid with a transparent colour, by JUCE's arithmetic, which loses a little.
    const auto rest = PresetsMenu::hoverColour(accent, 0.0f);
    EXPECT_GE(std::min({rest.getRed(), rest.getGreen(), rest.getBlue()}), 254);
    // Negative and NaN fades give the colour for 0 and fades above 1 that for 1, so the fade is
    // held in 0 to 1.
    EXPECT_EQ(PresetsMenu::hoverColour(accent, -1.0f), rest);
    EXPECT_EQ(PresetsMenu::hoverColour(accent, std::nanf("")), rest);
    EXPECT_EQ(PresetsMenu::hoverColour(accent, 1.0f), juce::Colour(0xff00ffffu));
    EXPECT_EQ(PresetsMenu::hoverColour(accent, 2.0f), juce::Colour(0xff00ffffu));
    // Halfway between white and cyan, red is near 127 while green stays 255.
    const auto half = PresetsMenu::hoverColour(accent, 0.5f);
    EXPECT_NEAR(half.getRed(), 127, 2);
    EXPECT_EQ(half.getGreen(), 255);
}

TEST_F(PresetsFixture, IconsFollowTheHoverFadeEveryTime)
{
    // Dark red as the accent, so the lit icons are cyan.
    processor.attributes.setProperty(vnt::keys::colour, "ff800000", nullptr); // complement cyan
    auto& m = openMenu();
    const auto paintIcon = [](vnt::ui::Button& b, float fade)
    {
        // Setting the animator value directly paints the fade without running any animation, onto
        // a fully transparent image.
        b.animator.value = fade;
        juce::Image image(juce::Image::ARGB, b.getWidth(), b.getHeight(), true);
        juce::Graphics g(image);
        b.paint(g);
        return image;
    };
    // Pixels of clear ink (the strokes are thin, so mostly edges): white, or cyan.
    const auto countInk = [](const juce::Image& image, bool cyan)
    {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt(x, y);
                if (c.getAlpha() > 64 && c.getGreen() > 192 && c.getBlue() > 192)
                    n += (cyan ? c.getRed() < 64 : c.getRed() > 192) ? 1 : 0;
            }
        return n;
    };
    // Each fade shows its own colour, looks the same whenever it comes back, and every button
    // keeps its own icon.
    for (auto* b : {&m.previousButton, &m.randomButton, &m.nextButton})
    {
        ASSERT_GT(b->getWidth(), 0);
        const auto rest = paintIcon(*b, 0.0f);
        const auto lit = paintIcon(*b, 1.0f);
        EXPECT_GT(countInk(rest, false), 0);
        EXPECT_EQ(countInk(rest, true), 0);
        EXPECT_GT(countInk(lit, true), 0);
        EXPECT_EQ(countInk(lit, false), 0);
        // Painting the same fade again gives identical pixels, so nothing from an earlier paint
        // carries over.
        EXPECT_EQ(test::countDifferingPixels(paintIcon(*b, 0.0f), rest), 0);
        EXPECT_EQ(test::countDifferingPixels(paintIcon(*b, 1.0f), lit), 0);
    }
    // Previous and next draw different icons, so their lit images differ.
    EXPECT_GT(test::countDifferingPixels(paintIcon(m.previousButton, 1.0f), paintIcon(m.nextButton, 1.0f)), 0);
}
