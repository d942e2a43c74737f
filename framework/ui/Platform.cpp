/*
 * Keeps process-wide replacements for the preset folders and the web browser in one mutex-guarded
 * record, and answers the editor's requests to the operating system from them or from the
 * platform's defaults. Each reader copies the value it needs under the lock and uses the copy
 * after unlocking. On Linux and BSD, moving a file to the trash follows the freedesktop layout: it
 * makes the private trash folders, claims a free name by creating the record exclusively, then
 * moves the file. Elsewhere, it uses the library's own trash call and checks that the file is
 * gone.
 */
#include "framework/ui/Platform.h"

#if JUCE_LINUX || JUCE_BSD
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <mutex>

namespace vnt::ui
{
namespace
{
// An empty browser function or a default-constructed file means that no replacement is set.
struct Overrides
{
    std::mutex lock;
    Platform::Browser browser;
    juce::File factoryFolder, userFolder;
};

Overrides& overrides()
{
    // A function-local static is made on first use, and C++ makes that first initialisation
    // thread-safe.
    static Overrides instance;
    return instance;
}

#if JUCE_LINUX || JUCE_BSD
/** A path as the trash record wants it: UTF-8 with every byte outside the unreserved characters
    and "/" written as %XX. */
juce::String encodeTrashPath(const juce::String& path)
{
    static const char* const hex = "0123456789ABCDEF";
    juce::String result;
    for (const auto* p = path.toRawUTF8(); *p != 0; ++p)
    {
        const auto c = static_cast<unsigned char>(*p);
        // The c < 128 test sends every byte of a multi-byte UTF-8 character to the escape branch.
        // A space (0x20) becomes %20, and a byte 0xC3 becomes %C3.
        if (juce::CharacterFunctions::isLetterOrDigit(static_cast<char>(c)) && c < 128)
            result << static_cast<char>(c);
        else if (c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
            result << static_cast<char>(c);
        else
            result << '%' << hex[c >> 4] << hex[c & 15];
    }
    return result;
}

bool makePrivateFolder(const juce::File& folder)
{
    if (folder.isDirectory())
        return true;
    // The mode 0700 keeps the trash folders private to the user. If mkdir fails because another
    // process made the folder in the meantime, the isDirectory check still reports success.
    return ::mkdir(folder.getFullPathName().toRawUTF8(), 0700) == 0 || folder.isDirectory();
}

/** Claims a name in the trash by creating its record exclusively, so that two deletions of files
    with the same name never share one; then moves the file under that name. */
bool moveToFreedesktopTrash(const juce::File& file)
{
    const auto trash = Platform::getFreedesktopTrash();
    const auto files = trash.getChildFile("files");
    const auto info = trash.getChildFile("info");
    // Only the trash and its two subfolders get mode 0700; the data folder above them is made with
    // the default permissions.
    if (!trash.getParentDirectory().createDirectory().wasOk() || !makePrivateFolder(trash) ||
        !makePrivateFolder(files) || !makePrivateFolder(info))
        return false;

    // The deletion date is local time with no zone, for example in the form yyyy-mm-ddThh:mm:ss.
    const auto record = "[Trash Info]\nPath=" + encodeTrashPath(file.getFullPathName()) +
                        "\nDeletionDate=" + juce::Time::getCurrentTime().formatted("%Y-%m-%dT%H:%M:%S") + "\n";

    // The first attempt uses the file's own name and later attempts insert the number before the
    // extension, so attempt 2 for "Pad.preset" is "Pad.2.preset". After 1000 taken names the call
    // gives up.
    for (int attempt = 1; attempt <= 1000; ++attempt)
    {
        const auto name =
            attempt == 1 ? file.getFileName()
                         : file.getFileNameWithoutExtension() + "." + juce::String(attempt) + file.getFileExtension();
        const auto target = files.getChildFile(name);
        const auto infoFile = info.getChildFile(name + ".trashinfo");

        // O_EXCL makes the open fail with EEXIST when a record of that name exists, so another
        // deleting process can't claim the same name. Any other error ends the attempt.
        const int fd = ::open(infoFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;
            return false;
        }
        const auto* bytes = record.toRawUTF8();
        const auto size = record.getNumBytesAsUTF8();
        // A short write counts as a failure, and the result of close is checked as well.
        const bool written = ::write(fd, bytes, size) == static_cast<ssize_t>(size);
        const bool closed = ::close(fd) == 0;

        // A leftover file without a record: the name is taken, but not by us.
        if (target.exists() || target.isSymbolicLink())
        {
            // The record just made is removed before the next name is tried, so it never describes
            // a file it does not hold.
            infoFile.deleteFile();
            continue;
        }
        if (written && closed && file.moveFileTo(target))
            return true;
        // When writing or moving failed, the record is removed so that the trash lists no entry
        // for a file that was never moved.
        infoFile.deleteFile();
        return false;
    }
    return false;
}
#endif
} // namespace

juce::String Platform::getAddress(WebPage page)
{
    switch (page)
    {
    case WebPage::community:
        return "https://vantorel.com/community";
    case WebPage::website:
        break;
    }
    return "https://vantorel.com";
}

bool Platform::openWebPage(WebPage page)
{
    const juce::URL url(getAddress(page));
    Browser browser;
    {
        const std::lock_guard<std::mutex> guard(overrides().lock);
        browser = overrides().browser;
    }
    if (browser)
        return browser(url);
    return url.launchInDefaultBrowser();
}

void Platform::setBrowserStandIn(Browser browser)
{
    const std::lock_guard<std::mutex> guard(overrides().lock);
    overrides().browser = std::move(browser);
}

juce::File Platform::getPresetFolder(bool user)
{
    juce::File folder;
    {
        const std::lock_guard<std::mutex> guard(overrides().lock);
        folder = user ? overrides().userFolder : overrides().factoryFolder;
    }
    // An unset override is a default-constructed file, which selects the platform folder.
    if (folder == juce::File())
        folder = juce::File::getSpecialLocation(user ? juce::File::userApplicationDataDirectory
                                                     : juce::File::commonApplicationDataDirectory)
                     .getChildFile("Vantorel")
                     .getChildFile("Quorlinth")
                     .getChildFile("Presets");
    folder.createDirectory();
    return folder;
}

void Platform::setPresetFolders(const juce::File& factory, const juce::File& user)
{
    const std::lock_guard<std::mutex> guard(overrides().lock);
    overrides().factoryFolder = factory;
    overrides().userFolder = user;
}

juce::File Platform::getFreedesktopTrash()
{
    const auto dataHome = juce::SystemStats::getEnvironmentVariable("XDG_DATA_HOME", {});
    // An empty or relative XDG_DATA_HOME is ignored in favour of ~/.local/share.
    const auto base = juce::File::isAbsolutePath(dataHome)
                          ? juce::File(dataHome)
                          : juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".local/share");
    return base.getChildFile("Trash");
}

bool Platform::moveToTrash(const juce::File& file)
{
    // exists() follows links, so a dangling symbolic link is still accepted here through
    // isSymbolicLink.
    if (!file.exists() && !file.isSymbolicLink())
        return false;
#if JUCE_LINUX || JUCE_BSD
    return moveToFreedesktopTrash(file);
#else
    // The return value of moveToTrash is not taken alone: a file still present counts as a
    // failure.
    return file.moveToTrash() && !file.exists();
#endif
}
} // namespace vnt::ui
