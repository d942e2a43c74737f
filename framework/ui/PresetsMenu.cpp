/*
 * Drives the preset bar: a name label drawn over a button that opens a popup of presets, plus
 * previous, random and next buttons. The popup lists the factory folder's own files, one submenu
 * per factory subfolder, and a "User" submenu. Each build of the popup refills presetFiles in that
 * order, and stepping and random loading walk that list. The current preset's path and its dirty
 * mark live in the holder's attributes tree. Through the tree listeners, a change elsewhere sets
 * the mark, a new preset path clears it, and a change of the mark redraws the label. Saving goes
 * through an inline editor on the label, and deleting goes through a confirmation popup and the
 * trash.
 */
#include "framework/ui/PresetsMenu.h"

#include "framework/state/AudioProcessorStateHolder.h"
#include "framework/state/Keys.h"
#include "framework/state/OutsideFile.h"
#include "framework/state/StoredValue.h"
#include "framework/state/WholeFile.h"
#include "framework/state/XmlTreeReader.h"
#include "framework/state/XmlWrittenSize.h"
#include "framework/ui/AccentColour.h"
#include "framework/ui/Platform.h"
#include "resources/StoredFonts.h"

#include <algorithm>
#include <cmath>

namespace vnt::ui
{
namespace
{
// Chevrons: an open white line of two strokes with a faint drop shadow; the die shows three.
const char previousIconSvg[] = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 27.9547 38.788">
  <defs><filter id="s" x="-50%" y="-50%" width="200%" height="200%"><feDropShadow dx="0" dy="0" stdDeviation="3" flood-color="#000000" flood-opacity="0.2"/></filter></defs>
  <polyline filter="url(#s)" points="17.2274,12.394 10.7274,19.394 17.2274,26.394" fill="none" stroke="#ffffff" stroke-width="1.5" stroke-linecap="square" stroke-linejoin="miter"/>
</svg>)svg";

const char nextIconSvg[] = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 27.9547 38.788">
  <defs><filter id="s" x="-50%" y="-50%" width="200%" height="200%"><feDropShadow dx="0" dy="0" stdDeviation="3" flood-color="#000000" flood-opacity="0.2"/></filter></defs>
  <polyline filter="url(#s)" points="10.7274,12.394 17.2274,19.394 10.7274,26.394" fill="none" stroke="#ffffff" stroke-width="1.5" stroke-linecap="square" stroke-linejoin="miter"/>
</svg>)svg";

const char randomIconSvg[] = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 21.5 21.5">
  <g fill="none" stroke="#ffffff" stroke-width="1.5">
    <rect x="0.75" y="0.75" width="20" height="20"/>
    <rect x="3.75" y="3.75" width="4" height="4"/>
    <rect x="8.75" y="8.75" width="4" height="4"/>
    <rect x="13.75" y="13.75" width="4" height="4"/>
  </g>
</svg>)svg";

// Each icon is parsed on first use and shared by every browser of the process.
const juce::Drawable* previousIcon()
{
    // sizeof minus 1 leaves out the literal's terminating null byte. A parse failure gives a null
    // pointer, which paintIconButton skips.
    static const auto icon = juce::Drawable::createFromImageData(previousIconSvg, sizeof(previousIconSvg) - 1);
    return icon.get();
}

const juce::Drawable* nextIcon()
{
    static const auto icon = juce::Drawable::createFromImageData(nextIconSvg, sizeof(nextIconSvg) - 1);
    return icon.get();
}

const juce::Drawable* randomIcon()
{
    static const auto icon = juce::Drawable::createFromImageData(randomIconSvg, sizeof(randomIconSvg) - 1);
    return icon.get();
}

constexpr float nameFontHeight = 28.0f;

// The same font sets the label and measures its text in layoutPresetLabel, so the button's width
// matches the drawn name.
juce::Font nameFont()
{
    return fonts::montserratLight().withHeight(nameFontHeight);
}

bool isPresetFileName(const juce::File& file)
{
    const auto extension = file.getFileExtension();
    // Both extensions are listed, loaded and deletable, but saving only ever writes ".preset".
    return extension.equalsIgnoreCase(".preset") || extension.equalsIgnoreCase(".flavor");
}

/** Whether the file's path can be kept in the saved state as the current preset: a name that
    is not valid text (a surrogate's bytes, say) would be written as a reference no reader takes. */
bool isRecordablePath(const juce::File& file)
{
    const auto path = file.getFullPathName();
    // A file that fails either check is neither listed nor loaded, because applyPresetText repeats
    // the check.
    return XmlTreeReader::isWritable(path) &&
           XmlWrittenSize::ofValue(path) <= AudioProcessorStateHolder::maxPresetPathBytes;
}

void sortByPath(juce::Array<juce::File>& files)
{
    // The order ignores letter case on every platform, so "b.preset" and "B2.preset" sort next to
    // each other.
    std::sort(files.begin(), files.end(),
              [](const juce::File& a, const juce::File& b)
              { return a.getFullPathName().compareIgnoreCase(b.getFullPathName()) < 0; });
}

/** The preset files lying directly in `folder`, matched on their extension without regard to letter
    case on every platform, sorted by path. Only regular files: a FIFO or a link to a device named
    like a preset would hold up whatever steps to it. */
juce::Array<juce::File> findPresetFiles(const juce::File& folder)
{
    juce::Array<juce::File> result;
    // The search is not recursive and finds only files; subfolders are handled by buildPresetMenu.
    for (const auto& entry : juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFiles))
        if (isPresetFileName(entry.getFile()) && isRecordablePath(entry.getFile()) &&
            OutsideFile::isRegularFile(entry.getFile()))
            result.add(entry.getFile());
    sortByPath(result);
    return result;
}
} // namespace

// Seeding with the clock gives each editor its own sequence of random picks.
PresetsMenu::PresetsMenu(AudioProcessorStateHolder* holder)
    : vnt::Component(holder, "Presets"), random(juce::Time::currentTimeMillis())
{
    // The label lets clicks through to the name button beneath it, which was added first and so
    // lies under the label.
    nameLabel.setInterceptsMouseClicks(false, false);
    nameLabel.setFont(nameFont());
    nameLabel.setJustificationType(juce::Justification::centredRight);
    // The label never opens its editor by itself; only beginSaveName opens it.
    nameLabel.setEditable(false, false, false);
    nameLabel.onEditorShow = [this]
    {
        if (auto* editor = nameLabel.getCurrentTextEditor())
            editor->setJustification(juce::Justification::centredRight);
    };
    nameLabel.onEditorHide = [this]
    {
        // The label now holds the typed name (or, after Escape, the name shown before). The save
        // runs from the message loop, never inside whatever closed the editor (a state being
        // applied would be saved half-way); the label shows the state as it is meanwhile.
        const auto typed = nameLabel.getText();
        refreshPresetLabel();
        juce::MessageManager::callAsync(
            [safe = juce::Component::SafePointer<PresetsMenu>(this), typed]
            {
                if (safe != nullptr)
                    safe->saveTypedName(typed);
            });
    };

    for (auto* button : {&nameButton, &previousButton, &nextButton, &randomButton})
        button->animator.enableFade(60.0f, 150.0f);
    nameButton.onClick = [this] { showPresetMenu(); };
    previousButton.onClick = [this] { loadPreviousPreset(); };
    randomButton.onClick = [this] { loadRandomPreset(); };
    nextButton.onClick = [this] { loadNextPreset(); };
    previousButton.onPaint = [this](juce::Graphics& g, Button& b) { paintIconButton(g, b, previousIcon()); };
    randomButton.onPaint = [this](juce::Graphics& g, Button& b) { paintIconButton(g, b, randomIcon()); };
    nextButton.onPaint = [this](juce::Graphics& g, Button& b) { paintIconButton(g, b, nextIcon()); };

    // Building the popup once fills presetFiles, so previous, next and random work before the
    // popup is first opened; the returned popup is discarded.
    refreshPresetLabel();
    buildPresetMenu();

    addAndMakeVisible(nameButton);
    addAndMakeVisible(nameLabel);
    addAndMakeVisible(previousButton);
    addAndMakeVisible(randomButton);
    addAndMakeVisible(nextButton);

    if (stateHolder != nullptr)
    {
        // A property change in any of these three trees reaches valueTreePropertyChanged and
        // decides the dirty mark.
        stateHolder->parameterState.state.addListener(this);
        stateHolder->properties.addListener(this);
        stateHolder->attributes.addListener(this);
    }
}

PresetsMenu::~PresetsMenu()
{
    if (stateHolder != nullptr)
    {
        stateHolder->attributes.removeListener(this);
        stateHolder->properties.removeListener(this);
        stateHolder->parameterState.state.removeListener(this);
    }
    // The label's editor would save on its way out.
    nameLabel.onEditorHide = nullptr;
}

bool PresetsMenu::isSameFile(const juce::File& a, const juce::File& b)
{
    // Paths are compared ignoring case on every platform, so two files that differ only in case on
    // a case-sensitive disk count as one.
    return a.getFullPathName().equalsIgnoreCase(b.getFullPathName());
}

juce::File PresetsMenu::getCurrentPresetFile() const
{
    if (stateHolder == nullptr)
        return {};
    // A host state is outside input: only an absolute path names a file.
    const auto path = stateHolder->attributes.getProperty(keys::preset).toString();
    if (path.isEmpty() || !juce::File::isAbsolutePath(path))
        return {};
    return juce::File(path);
}

bool PresetsMenu::isDirty() const
{
    // A missing or unreadable mark reads as clean.
    return stateHolder != nullptr && stored::readSwitch(stateHolder->attributes.getProperty(keys::dirty), false);
}

void PresetsMenu::setDirty(bool dirty)
{
    if (stateHolder == nullptr)
        return;
    // Only a change is written, so that one change of the mark refreshes the label once; a value
    // that reads as neither is written over.
    const auto& stored = stateHolder->attributes.getProperty(keys::dirty);
    // The fallback !dirty makes an unreadable value differ from the request. For example, a stored
    // "maybe" with dirty true reads as false, so true is written.
    if (!stored.isVoid() && stored::readSwitch(stored, !dirty) == dirty)
        return;
    stateHolder->attributes.setProperty(keys::dirty, dirty, nullptr);
}

int PresetsMenu::findListed(const juce::File& file) const
{
    // A default-constructed file never matches, so an unset current preset gives -1.
    if (file == juce::File())
        return -1;
    for (size_t i = 0; i < presetFiles.size(); ++i)
        if (isSameFile(presetFiles[i], file))
            return static_cast<int>(i);
    return -1;
}

//==============================================================================
juce::PopupMenu PresetsMenu::buildPresetMenu()
{
    // The list is rebuilt in popup order by addPresetFiles, so indices taken before this call no
    // longer hold.
    presetFiles.clear();
    juce::PopupMenu menu;

    const auto factory = Platform::getPresetFolder(false);
    const auto user = Platform::getPresetFolder(true);

    if (factory.isDirectory())
    {
        // The separator appears only when the factory folder has files of its own.
        if (addPresetFiles(factory, menu))
            menu.addSeparator();

        auto folders = factory.findChildFiles(juce::File::findDirectories, false, "*");
        sortByPath(folders);
        for (const auto& folder : folders)
            menu.addSubMenu(folder.getFileNameWithoutExtension(), makeFolderMenu(folder), true);
    }

    if (user.isDirectory())
    {
        menu.addSeparator();
        // getPresetFolder has just tried to create the user folder, so this submenu appears
        // whenever that worked.
        menu.addSubMenu("User", makeFolderMenu(user), true);
    }

    menu.addSeparator();
    // The popup is shown asynchronously, so each item checks through a SafePointer that this
    // component still exists.
    menu.addItem("Save", true, false,
                 [safe = juce::Component::SafePointer<PresetsMenu>(this)]
                 {
                     if (safe != nullptr)
                         safe->beginSaveName();
                 });

    const auto current = getCurrentPresetFile();
    // The current file is captured when the popup is built, and the item is enabled only when that
    // file may be deleted.
    menu.addItem("Delete", isDeletablePreset(current), false,
                 [safe = juce::Component::SafePointer<PresetsMenu>(this), current]
                 {
                     if (safe != nullptr)
                         safe->confirmDeletePreset(current);
                 });
    return menu;
}

bool PresetsMenu::addPresetFiles(const juce::File& folder, juce::PopupMenu& menu)
{
    const auto files = findPresetFiles(folder);
    if (files.isEmpty())
        return false;

    const auto current = getCurrentPresetFile();
    for (const auto& file : files)
    {
        presetFiles.push_back(file);
        // The item whose path matches the current preset is ticked.
        menu.addItem(file.getFileNameWithoutExtension(), true, isSameFile(file, current),
                     [safe = juce::Component::SafePointer<PresetsMenu>(this), file]
                     {
                         if (safe != nullptr)
                             safe->loadPreset(file);
                     });
    }
    return true;
}

juce::PopupMenu PresetsMenu::makeFolderMenu(const juce::File& folder)
{
    juce::PopupMenu menu;
    addPresetFiles(folder, menu);
    return menu;
}

juce::PopupMenu::Options PresetsMenu::makeMenuOptions()
{
    // The popup's target starts at the name button's left edge, clamped to this component's right
    // edge, and is at least as wide as the span from the button to the right edge.
    auto area = getScreenBounds();
    const int left = nameButton.getScreenX();
    area = area.withLeft(std::min(left, area.getRight()));
    return juce::PopupMenu::Options()
        .withPreferredPopupDirection(juce::PopupMenu::Options::PopupDirection::downwards)
        .withStandardItemHeight(28)
        .withTargetScreenArea(area)
        .withMinimumWidth(std::max(0, getWidth() - nameButton.getX()))
        .withDeletionCheck(*this);
}

void PresetsMenu::showPresetMenu()
{
    auto menu = buildPresetMenu();
    menu.setLookAndFeel(&getLookAndFeel());
    menu.showMenuAsync(makeMenuOptions());
}

//==============================================================================
bool PresetsMenu::loadPreset(const juce::File& file)
{
    if (stateHolder == nullptr)
        return false;
    juce::MemoryBlock bytes;
    // The read is capped at maxPresetFileBytes. A failure to read or to apply both reach
    // onPresetRefused.
    if (OutsideFile::read(file, static_cast<size_t>(maxPresetFileBytes), bytes) && applyPresetText(file, bytes))
        return true;
    if (onPresetRefused)
        onPresetRefused(file);
    return false;
}

bool PresetsMenu::applyPresetText(const juce::File& file, const juce::MemoryBlock& bytes)
{
    if (stateHolder == nullptr || !isRecordablePath(file) ||
        !stateHolder->applyOutsideState(stateHolder->readStateText(bytes.getData(), bytes.getSize()),
                                        AudioProcessorStateHolder::Origin::presetFile))
        return false;

    // Applying the state set the dirty mark through the listeners; writing the path and then
    // clearing the mark leaves a freshly loaded preset clean.
    stateHolder->attributes.setProperty(keys::preset, file.getFullPathName(), nullptr);
    setDirty(false);
    // Loading also updates the file's last access time.
    file.setLastAccessTime(juce::Time::getCurrentTime());
    refreshPresetLabel();
    if (onPresetLoaded)
        onPresetLoaded();
    return true;
}

bool PresetsMenu::savePreset(const juce::File& file)
{
    if (stateHolder == nullptr)
        return false;
    const auto xml = stateHolder->getState().createXml();
    if (xml == nullptr)
        return false;

    juce::MemoryOutputStream text;
    xml->writeTo(text, juce::XmlElement::TextFormat());
    const auto& written = text.getMemoryBlock();

    // Whether the file existed is taken before writing, so only a new file gets a creation time.
    // An existing entry that is not a regular file, such as a folder, refuses the save.
    const bool existed = file.existsAsFile();
    // A failed write must not be followed by loading whatever the file held before: that would
    // throw away the edits the user meant to keep.
    if (!file.getParentDirectory().createDirectory().wasOk() || (file.exists() && !existed) ||
        !WholeFile::write(file, written.getData(), written.getSize()))
        return false;

    const auto now = juce::Time::getCurrentTime();
    if (!existed)
        file.setCreationTime(now);
    file.setLastModificationTime(now);
    if (onPresetWritten)
        onPresetWritten(file);

    // Rebuilding the list puts a newly saved file into presetFiles, so previous and next can reach
    // it.
    buildPresetMenu();
    // The bytes just written, not the file read back: another instance saving under the same name
    // may have replaced it already, and its state would overwrite this one's edits.
    return applyPresetText(file, written);
}

juce::String PresetsMenu::makePresetName(const juce::String& typed, juce::Time now)
{
    // Only ASCII letters, digits, underscore, hyphen and space are kept, and the result is
    // trimmed, so "Pad #1!" becomes "Pad 1". When nothing is left, the name is
    // day-month-year-hour-minute-second, with the fields unpadded.
    const auto name =
        typed.retainCharacters("1234567890qwertyuiopasdfghjklzxcvbnmQWERTYUIOPASDFGHJKLZXCVBNM_- ").trim();
    if (name.isNotEmpty())
        return name;
    return juce::String(now.getDayOfMonth()) + "-" + now.getMonthName(true) + "-" + juce::String(now.getYear()) + "-" +
           juce::String(now.getHours()) + "-" + juce::String(now.getMinutes()) + "-" + juce::String(now.getSeconds());
}

void PresetsMenu::beginSaveName()
{
    // The editor opens with its text selected, so typing replaces the shown name.
    nameLabel.openEditor();
    nameLabel.grabKeyboardFocus();
    if (auto* editor = nameLabel.getCurrentTextEditor())
        editor->selectAll();
}

void PresetsMenu::saveTypedName(const juce::String& typed)
{
    const auto name = makePresetName(typed, juce::Time::getCurrentTime());
    // Saves always go into the user folder with the ".preset" extension.
    const auto target = Platform::getPresetFolder(true).getChildFile(name + ".preset");

    // An existing file is only overwritten after the question's Overwrite item runs
    // saveOrShowUnsaved.
    if (target.existsAsFile())
    {
        auto question = makeOverwriteQuestion(target, name);
        question.setLookAndFeel(&getLookAndFeel());
        question.showMenuAsync(makeMenuOptions());
        return;
    }
    saveOrShowUnsaved(target);
}

void PresetsMenu::saveOrShowUnsaved(const juce::File& target)
{
    // A failed save changed nothing: the label goes back to the current preset and its mark, not
    // the name the user typed.
    if (!savePreset(target))
        refreshPresetLabel();
}

juce::PopupMenu PresetsMenu::makeOverwriteQuestion(const juce::File& target, const juce::String& name)
{
    juce::PopupMenu question;
    question.addSectionHeader("Preset Already Exists: " + name);
    question.addItem("Overwrite", true, false,
                     [safe = juce::Component::SafePointer<PresetsMenu>(this), target]
                     {
                         if (safe != nullptr)
                             safe->saveOrShowUnsaved(target);
                     });
    // Cancel does nothing, because closing the editor has already refreshed the label.
    question.addItem("Cancel", true, false, [] {});
    return question;
}

//==============================================================================
bool PresetsMenu::isDeletablePreset(const juce::File& file)
{
    // Only a regular file that is not a link, has a preset extension and lies directly in the user
    // folder qualifies.
    return file != juce::File() && OutsideFile::isRegularFile(file) && !file.isSymbolicLink() &&
           isPresetFileName(file) && file.getParentDirectory() == Platform::getPresetFolder(true);
}

void PresetsMenu::confirmDeletePreset(const juce::File& file)
{
    auto question = makeDeleteQuestion(file);
    question.setLookAndFeel(&getLookAndFeel());
    question.showMenuAsync(makeMenuOptions());
}

juce::PopupMenu PresetsMenu::makeDeleteQuestion(const juce::File& file)
{
    juce::PopupMenu question;
    question.addSectionHeader("Confirm Delete: " + file.getFileNameWithoutExtension());
    question.addItem("Delete", true, false,
                     [safe = juce::Component::SafePointer<PresetsMenu>(this), file]
                     {
                         if (safe != nullptr)
                             safe->deletePreset(file);
                     });
    question.addItem("Cancel", true, false, [] {});
    return question;
}

bool PresetsMenu::deletePreset(const juce::File& file)
{
    // The file comes from the state the host restored: whatever it names, only a user preset goes.
    if (!isDeletablePreset(file) || !Platform::moveToTrash(file))
        return false;

    // The position is taken before erasing and picks the neighbour to load. With [A, B, C],
    // deleting B at 1 loads index 1, which is C; deleting C at 2 finds 2 not below the new count
    // 2, so it loads index 1, which is B.
    const int position = findListed(file);
    if (position >= 0)
        presetFiles.erase(presetFiles.begin() + position);

    // A neighbour is loaded only when the deleted file was the current preset and files remain.
    if (isSameFile(file, getCurrentPresetFile()) && !presetFiles.empty())
    {
        const int count = static_cast<int>(presetFiles.size());
        loadListedPreset(position >= 0 && position < count ? position : count - 1);
    }
    return true;
}

//==============================================================================
bool PresetsMenu::loadListedPreset(int index)
{
    if (index < 0 || index >= static_cast<int>(presetFiles.size()))
        return false;
    // A copy: the load must not depend on the list it was picked from.
    const auto file = presetFiles[static_cast<size_t>(index)];
    return loadPreset(file);
}

bool PresetsMenu::loadFirstLoadable(int first, int step, int count)
{
    // A copy: a load's callbacks may rebuild the list.
    const auto listed = presetFiles;
    const int size = static_cast<int>(listed.size());
    // Adding size before the modulo keeps the index non-negative when stepping back; with size 3,
    // index 0 and step -1, the next index is (0 - 1 + 3) % 3 = 2. The loop stops at the first load
    // that succeeds, after at most count tries.
    for (int tried = 0, index = first; tried < count; ++tried, index = (index + step + size) % size)
        if (loadPreset(listed[static_cast<size_t>(index)]))
            return true;
    return false;
}

bool PresetsMenu::loadPreviousPreset()
{
    if (presetFiles.empty())
        return false;
    const int count = static_cast<int>(presetFiles.size());
    const int i = findListed(getCurrentPresetFile());
    // The current preset comes last, reloaded as a single listed preset is.
    return loadFirstLoadable(i < 0 ? 0 : (i == 0 ? count - 1 : i - 1), -1, count);
}

bool PresetsMenu::loadNextPreset()
{
    if (presetFiles.empty())
        return false;
    const int count = static_cast<int>(presetFiles.size());
    const int i = findListed(getCurrentPresetFile());
    // With count 3 and the current file at 2, the tries go 0, 1, then 2. An unlisted current file
    // starts at the last entry.
    return loadFirstLoadable(i < 0 ? count - 1 : (i == count - 1 ? 0 : i + 1), 1, count);
}

bool PresetsMenu::loadRandomPreset()
{
    if (presetFiles.empty())
        return false;
    // A random pick may land on the current preset. A failed load is not retried with another
    // file, unlike previous and next.
    return loadListedPreset(presetFiles.size() == 1 ? 0 : random.nextInt(static_cast<int>(presetFiles.size())));
}

//==============================================================================
void PresetsMenu::refreshPresetLabel()
{
    // Setting the text would close an open name editor and save under the old name; the label is
    // refreshed when the editor closes.
    if (nameLabel.isBeingEdited())
        return;
    const auto file = getCurrentPresetFile();
    // "Default" is shown when no current path is set or its file is missing, and "*" follows when
    // the mark is set.
    auto text = file.existsAsFile() ? file.getFileNameWithoutExtension() : juce::String("Default");
    if (isDirty())
        text << "*";
    nameLabel.setText(text, juce::dontSendNotification);
    layoutPresetLabel();
}

void PresetsMenu::layoutPresetLabel()
{
    // The text width is rounded up and padded by 10 pixels, and the button is at least as wide as
    // the random button. It is right-aligned to the label, so its hover area covers the name.
    const int textWidth = static_cast<int>(std::ceil(nameFont().getStringWidthFloat(nameLabel.getText())));
    const int w = std::max(randomButton.getWidth(), textWidth + 10);
    const auto label = nameLabel.getBounds();
    nameButton.setBounds(label.getRight() - w, label.getY(), w, label.getHeight());
}

void PresetsMenu::resized()
{
    // There is a 5-pixel margin on each side. Three square cells of side min(remaining width,
    // height) are taken from the right for next, random and previous, in that order, each inset by
    // 5; the label gets the rest.
    const int width = std::max(getWidth() - 10, 0);
    const int height = std::max(getHeight() - 10, 0);
    juce::Rectangle<int> inner(5, 5, width, height);

    for (auto* button : {&nextButton, &randomButton, &previousButton})
    {
        const int side = std::min(inner.getWidth(), height);
        button->setBounds(inner.removeFromRight(side).reduced(5));
    }
    nameLabel.setBounds(5, 5, inner.getWidth(), height);
    layoutPresetLabel();
}

juce::Colour PresetsMenu::hoverColour(juce::Colour accent, float fade)
{
    // Writing !(fade > 0) sends NaN as well as zero and below to 0, and 1 and above give 255. For
    // example, a fade of 0.2 gives an alpha of 51.
    const auto alpha = !(fade > 0.0f) ? juce::uint8(0)
                       : fade >= 1.0f ? juce::uint8(255)
                                      : static_cast<juce::uint8>(juce::roundToInt(fade * 255.0f));
    // The accent's opposite hue at full brightness is laid over white: a fade of 0 leaves white,
    // and a fade of 1 gives the pure complement.
    const auto complement = accent.withRotatedHue(0.5f).withBrightness(1.0f).withAlpha(alpha);
    return juce::Colours::white.overlaidWith(complement);
}

void PresetsMenu::paint(juce::Graphics&)
{
    // Nothing is drawn here; each repaint only sets the label's colour from the name button's
    // fade.
    const auto accent = getAttributesAccentColour(stateHolder);
    nameLabel.setColour(juce::Label::textColourId, hoverColour(accent, nameButton.animator.value));
}

void PresetsMenu::paintIconButton(juce::Graphics& g, vnt::ui::Button& button, const juce::Drawable* icon)
{
    if (icon == nullptr)
        return;
    const auto colour = hoverColour(getAttributesAccentColour(stateHolder), button.animator.value);
    getTintedIcon(*icon, colour)
        .drawWithin(g, button.getLocalBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
}

const juce::Drawable& PresetsMenu::getTintedIcon(const juce::Drawable& source, juce::Colour colour)
{
    // The cache holds one entry per source drawable, found by its address, and a new copy is made
    // only when the colour changes.
    auto tinted = std::find_if(tintedIcons.begin(), tintedIcons.end(),
                               [&source](const TintedIcon& t) { return t.source == &source; });
    if (tinted == tintedIcons.end())
        tinted = tintedIcons.insert(tintedIcons.end(), TintedIcon{&source, {}, nullptr});
    if (tinted->drawable == nullptr || tinted->colour != colour)
    {
        tinted->drawable = source.createCopy();
        // The icons draw only in white, so replacing white tints the whole icon.
        tinted->drawable->replaceColour(juce::Colours::white, colour);
        tinted->colour = colour;
    }
    return *tinted->drawable;
}

//==============================================================================
void PresetsMenu::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property)
{
    if (stateHolder == nullptr)
        return;
    auto& attributes = stateHolder->attributes;
    if (tree == attributes)
    {
        if (property == keys::dirty)
            refreshPresetLabel();
        else if (property == keys::preset)
            setDirty(false);
        return;
    }
    // The interface's own trees below "Attributes" travel in no preset.
    if (tree.isAChildOf(attributes))
        return;
    // Any other change, to a parameter or a property, sets the mark. Changes made while loading
    // are cleared afterwards by applyPresetText.
    setDirty(true);
}
} // namespace vnt::ui
