#include "framework/cache/ValueFile.h"

#include "framework/cache/SettingsFolder.h"
#include "framework/state/OutsideFile.h"
#include "framework/state/WholeFile.h"
#include "framework/state/XmlWrittenSize.h"

#include <algorithm>

namespace vnt::cache
{
namespace
{
const juce::String rootTag{"Settings"};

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

void ValueFile::setOwnKeys(std::vector<OwnKeys::Key> keys)
{
    ownKeys = std::move(keys);
}

XmlTreeReader::Limits ValueFile::readLimits() const
{
    XmlTreeReader::Limits limits;
    limits.maxBytes = maxDocumentBytes;
    // Only the root's attributes are values; what lies inside it is read past, not far.
    limits.maxDepth = 8;
    limits.ownNames = {rootTag};
    for (const auto& key : ownKeys)
    {
        limits.ownNames.addIfNotAlreadyThere(key.name.toString());
        limits.ownAttributes[rootTag].addIfNotAlreadyThere(key.name.toString());
    }
    return limits;
}

bool ValueFile::readXml(const juce::File& source)
{
    // A FIFO or a link to a device in the file's place would hold up or flood every construction.
    juce::MemoryBlock bytes;
    if (!OutsideFile::read(source, static_cast<size_t>(maxFileBytes), bytes))
        return false;

    // The encoded form is plain ASCII. JUCE's strings trust the UTF-8 they are given: a lead byte
    // without its continuation bytes makes them read past the end.
    const auto* raw = static_cast<const char*>(bytes.getData());
    if (std::any_of(raw, raw + bytes.getSize(), [](char c) { return static_cast<unsigned char>(c) >= 0x80 || c == 0; }))
        return false;
    const auto text = juce::String(raw, bytes.getSize());
    juce::MemoryBlock decoded;
    if (!decodeBase64(text.trim(), decoded, maxDocumentBytes))
        return false;

    const auto element = XmlTreeReader::read(decoded.getData(), decoded.getSize(), readLimits());
    if (!element.isValid())
        return false;

    // The document written back, with each of the owner's values at its longest, must read again.
    juce::ValueTree written(rootTag);
    written.copyPropertiesFrom(element, nullptr);
    OwnKeys::lengthenAll(written, ownKeys);
    if (XmlWrittenSize::ofDocument(written) > maxDocumentBytes)
        return false;

    clear();
    for (int i = 0; i < element.getNumProperties(); ++i)
    {
        const auto name = element.getPropertyName(i);
        set(name, element[name]);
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

    return WholeFile::write(target, encoded.toRawUTF8(), encoded.getNumBytesAsUTF8());
}
} // namespace vnt::cache
