#pragma once

#include "framework/ui/Button.h"
#include "framework/ui/Component.h"
#include "framework/ui/LabelEditGuard.h"
#include "framework/ui/ModelessLabel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace vnt::ui
{
/** The preset browser: the current preset's name (or "Default"), followed by "*" while the state
    differs from what was last loaded or saved; a click on the name opens the preset menu (factory
    presets, their sub-folders, the user's presets, "Save", "Delete"); three icon buttons load the
    previous, a random and the next preset.

    Preset files are outside input: only regular files are listed, read and deleted, they are read
    with a size limit on the bytes actually read, and text that the state holder refuses, does not
    parse or gives no tree changes nothing. A save that fails
    leaves the state, the current preset and its "*" as they were. "Delete" touches only a regular
    preset file lying directly in the user folder.

    Everything runs on the message thread. */
class PresetsMenu : public vnt::Component, private juce::ValueTree::Listener
{
public:
    explicit PresetsMenu(AudioProcessorStateHolder* holder);
    ~PresetsMenu() override;

    /** Rebuilds `presetFiles` and returns the preset menu. */
    juce::PopupMenu buildPresetMenu();
    /** Lists one folder's preset files into `menu` and `presetFiles`; false when there were none. */
    bool addPresetFiles(const juce::File& folder, juce::PopupMenu& menu);
    juce::PopupMenu makeFolderMenu(const juce::File& folder);
    juce::PopupMenu::Options makeMenuOptions();
    void showPresetMenu();

    /** Applies a preset file; false (and no change at all, but `onPresetRefused`) when it cannot be
        read as a state. */
    bool loadPreset(const juce::File& file);
    /** Writes the current state into `file` and applies the bytes written, as a load of the file
        would; false, with nothing reloaded, when the file could not be written. What the file holds
        after the write, should another instance save under the same name, plays no part. */
    bool savePreset(const juce::File& file);

    /** "Save": opens the name editor over the label. */
    void beginSaveName();
    /** The name editor closed: saves under the name `typed` (reduced as `makePresetName` does),
        asking first when it exists. */
    void saveTypedName(const juce::String& typed);
    /** The question asked before a user preset is overwritten. */
    juce::PopupMenu makeOverwriteQuestion(const juce::File& target, const juce::String& name);

    void confirmDeletePreset(const juce::File& file);
    /** The question asked before a preset is deleted. */
    juce::PopupMenu makeDeleteQuestion(const juce::File& file);
    /** Moves a user preset to the recycle bin; when it was the current one, loads the one now in
        its place in the list. False, with nothing changed, when the file is no deletable preset or
        could not be moved. */
    bool deletePreset(const juce::File& file);
    /** Whether `file` is a preset the browser may delete: a regular ".preset" or ".flavor" file
        (not a link) lying directly in the user folder. */
    static bool isDeletablePreset(const juce::File& file);

    /** Steps through the list, wrapping, to the nearest preset that loads: past the ones that do
        not (each reported to `onPresetRefused`), trying every listed file at most once. False, with
        nothing changed, when none loads. */
    bool loadPreviousPreset();
    bool loadNextPreset();
    /** Loads a listed preset picked at random; false when it did not load. */
    bool loadRandomPreset();

    /** Shows the current preset's name and mark; nothing while the name editor is open. */
    void refreshPresetLabel();
    void layoutPresetLabel();

    void resized() override;
    void paint(juce::Graphics& g) override;
    void paintIconButton(juce::Graphics& g, vnt::ui::Button& button, const juce::Drawable* icon);

    /** The current preset file as "preset" in "Attributes" names it; none for a missing, empty or
        relative path. */
    juce::File getCurrentPresetFile() const;

    /** A typed name reduced to letters, digits, "_", "-" and blanks and trimmed; when nothing is
        left, the date and time `now` as 5-Mar-2024-14-7-9. */
    static juce::String makePresetName(const juce::String& typed, juce::Time now);

    /** White blended towards the accent's complement (at full brightness) as `fade` rises 0 … 1. */
    static juce::Colour hoverColour(juce::Colour accent, float fade);

    /** Whether two files are the same preset: full paths equal without regard to letter case. */
    static bool isSameFile(const juce::File& a, const juce::File& b);

    /** Preset files larger than this are not read, whatever size they report. */
    static constexpr juce::int64 maxPresetFileBytes = 8 * 1024 * 1024;

    std::function<void()> onPresetLoaded;
    /** A preset file that a load refused: the browser shows nothing of it on screen. */
    std::function<void(const juce::File&)> onPresetRefused;
    /** A save has put its bytes into the file and is about to apply them. */
    std::function<void(const juce::File&)> onPresetWritten;
    juce::Random random;
    ModelessLabel nameLabel;
    /** Typed keys reach the name editor in a host too; a press or a wheel elsewhere ends the edit. */
    LabelEditGuard nameLabelGuard{nameLabel};
    vnt::ui::Button nameButton, previousButton, nextButton, randomButton;
    std::vector<juce::File> presetFiles;

private:
    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;
    void setDirty(bool dirty);
    bool isDirty() const;
    bool loadListedPreset(int index);
    /** Tries the listed files from `first` on in steps of `step`, wrapping, `count` at most. */
    bool loadFirstLoadable(int first, int step, int count);
    /** Applies preset text as coming from `file`; false, with nothing changed, when it is refused. */
    bool applyPresetText(const juce::File& file, const juce::MemoryBlock& bytes);
    /** `savePreset`, and the label refreshed when that fails. */
    void saveOrShowUnsaved(const juce::File& target);
    int findListed(const juce::File& file) const;

    /** An icon recoloured for the hover fade, kept while the colour holds: the window repaints
        every frame, and a fresh copy of the icon each time would allocate on every one. */
    struct TintedIcon
    {
        const juce::Drawable* source = nullptr;
        juce::Colour colour;
        std::unique_ptr<juce::Drawable> drawable;
    };
    const juce::Drawable& getTintedIcon(const juce::Drawable& source, juce::Colour colour);
    std::vector<TintedIcon> tintedIcons;

    JUCE_DECLARE_NON_COPYABLE(PresetsMenu)
};
} // namespace vnt::ui
