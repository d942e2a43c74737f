#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace vnt::ui
{
/** What the editor asks of the operating system: the preset folders, the recycle bin and the
    default web browser. The folders and the browser can be replaced, so that tests neither write
    into machine-wide folders nor open pages. */
class Platform
{
public:
    /** The only pages the editor ever opens. */
    enum class WebPage
    {
        website,
        community
    };

    /** The address of a page: constants, never text from a state or a file. */
    static juce::String getAddress(WebPage page);

    /** Opens a page in the default browser (or in the stand-in); true when that was started. */
    static bool openWebPage(WebPage page);

    using Browser = std::function<bool(const juce::URL&)>;
    /** Routes every page that would be opened to `browser`; an empty function restores the
        default browser. */
    static void setBrowserStandIn(Browser browser);

    /** The preset folder: "Vantorel/Quorlinth/Presets" under the per-user application-data
        folder (`user`) or the common one (the factory folder), or the folder set by
        `setPresetFolders`. Created with its parents on every call; whether that worked is not
        reported, the caller checks `isDirectory`. */
    static juce::File getPresetFolder(bool user);

    /** Replaces the factory and the user preset folder; a default-constructed file restores the
        platform's folder. */
    static void setPresetFolders(const juce::File& factory, const juce::File& user);

    /** Moves a file to the recycle bin: on Linux the user's freedesktop trash (made when missing,
        with the record that lets a file manager restore the file), elsewhere the system's own.
        False when the file stays where it was. */
    static bool moveToTrash(const juce::File& file);

    /** The user's freedesktop trash ("Trash" in $XDG_DATA_HOME, else in ~/.local/share). */
    static juce::File getFreedesktopTrash();

private:
    Platform() = delete;
};
} // namespace vnt::ui
