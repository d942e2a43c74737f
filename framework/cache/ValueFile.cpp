#include "framework/cache/ValueFile.h"

#include "framework/cache/SettingsFolder.h"

namespace vnt::cache
{
namespace
{
const juce::String rootTag{"Settings"};
const juce::String binaryPrefix{"base64:"};
constexpr int maxTags = 32;

// JUCE's base-64 alphabet (not the RFC one): the characters its encoder writes after the dot.
const juce::String base64Characters{".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"};

juce::File getSettingsFile(const juce::String& extension)
{
    const auto folder = getSettingsFolder();
    if (folder == juce::File())
        return {};

    return folder.getChildFile(juce::String(JucePlugin_Name) + "." + extension);
}
} // namespace

ValueFile::ValueFile(const juce::String& extension) : ValueFile(getSettingsFile(extension)) {}

ValueFile::ValueFile(juce::File fileToUse)
    : CacheFile(juce::String(JucePlugin_Name) + " Resource Manager", std::move(fileToUse))
{
    installHooks();
}

ValueFile::~ValueFile()
{
    // The writer thread reads the values: it must be gone before they are.
    stopThread(5000);
    clear();
}

void ValueFile::installHooks()
{
    writeFileHook = [this](const juce::File& target) { return writeXml(target); };
    readFileHook = [this](const juce::File& source) { return readXml(source); };
    clearHook = [this] { clear(); };
}

bool ValueFile::decodeBase64(const juce::String& text, juce::MemoryBlock& result, size_t maxBytes)
{
    // JUCE's decoder trusts the byte count: a negative or huge one makes it allocate whatever it says.
    const auto dot = text.indexOfChar('.');
    if (dot <= 0 || dot > 9)
        return false;

    const auto count = text.substring(0, dot);
    if (!count.containsOnly("0123456789"))
        return false;

    const auto numBytes = static_cast<size_t>(count.getLargeIntValue());
    if (numBytes > maxBytes)
        return false;

    const auto body = text.substring(dot + 1);
    if (static_cast<size_t>(body.length()) != (numBytes * 8 + 5) / 6 || !body.containsOnly(base64Characters))
        return false;

    return result.fromBase64Encoding(text) && result.getSize() == numBytes;
}

bool ValueFile::readXml(const juce::File& source)
{
    if (!source.existsAsFile() || source.getSize() > maxFileBytes)
        return false;

    juce::MemoryBlock decoded;
    if (!decodeBase64(source.loadFileAsString().trim(), decoded, static_cast<size_t>(maxFileBytes)) ||
        decoded.isEmpty())
        return false;

    const auto* bytes = static_cast<const char*>(decoded.getData());
    const auto numBytes = static_cast<int>(decoded.getSize());
    if (!juce::CharPointer_UTF8::isValidString(bytes, numBytes))
        return false;

    const auto document = juce::String::fromUTF8(bytes, numBytes);

    // The settings never carry a DTD, comment or CDATA; JUCE expands entities declared in a DTD
    // recursively without a limit, so a document that declares any is refused outright.
    if (document.contains("<!"))
        return false;

    // JUCE's parser accepts a start tag cut off by the end of the text; a whole document ends with ">".
    if (!document.trimEnd().endsWithChar('>'))
        return false;

    // JUCE parses nested elements recursively; the settings have none, so a document with more
    // than a handful of tags is refused before it can cost the stack.
    int numTags = 0;
    for (auto p = document.getCharPointer(); !p.isEmpty(); ++p)
        if (*p == '<' && ++numTags > maxTags)
            return false;

    const auto element = juce::XmlDocument(document).getDocumentElement();
    if (element == nullptr)
        return false;

    clear();

    for (int i = 0; i < element->getNumAttributes(); ++i)
    {
        const auto name = element->getAttributeName(i);
        const auto value = element->getAttributeValue(i);

        // Binary values come back as binary, the way juce::NamedValueSet writes them, but their
        // encoded length is checked like the file's own.
        juce::MemoryBlock binary;
        if (name.startsWith(binaryPrefix) && name.length() > binaryPrefix.length() &&
            decodeBase64(value, binary, static_cast<size_t>(maxFileBytes)))
            set(name.substring(binaryPrefix.length()), juce::var(binary));
        else
            set(name, value);
    }

    return true;
}

bool ValueFile::writeXml(const juce::File& target)
{
    juce::XmlElement element(rootTag);
    copyToXmlAttributes(element);

    const auto document = element.toString();
    const juce::MemoryBlock bytes(document.toRawUTF8(), document.getNumBytesAsUTF8());
    const auto encoded = bytes.toBase64Encoding();

    // Something other than a file in the target's place is left alone: not every system refuses to
    // move a file over a folder (wine's file replacement moves the folder aside).
    if (target.isDirectory())
        return false;

    // Written beside the target and moved over it, so a failed or interrupted write never leaves a
    // truncated settings file behind.
    juce::TemporaryFile temporary(target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out(temporary.getFile(), 16384);
        if (!out.openedOk())
            return false;

        if (!out.write(encoded.toRawUTF8(), encoded.getNumBytesAsUTF8()))
            return false;

        out.flush();
        if (out.getStatus().failed())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace vnt::cache
