/*
 * Hosts one VST3 plug-in through JUCE. load instantiates the first plug-in found in a bundle,
 * prepare sets the bus layout and calls prepareToPlay, and process then runs a whole buffer
 * through it in blocks of the prepared size. Parameters are reached by display name, as normalised
 * values. State passes through JUCE's XML envelope, whose IComponent child holds the component
 * bytes, and stripWrapperTrailer cuts off what the wrapper appends. prepared records whether
 * releaseResources is owed: supportsLayout expects it false and process expects it true.
 */
#include "tools/host/HostSession.h"

namespace qhost
{
namespace
{
// The wrapper appends its own data to the plug-in's block: an int64 0, the private data, the
// private data's size as int64 and this identifier.
constexpr const char* wrapperTrailerId = "JUCEPrivateData";
// The envelope child whose text is the component state in base64, read by getComponentState and
// written by setComponentState.
constexpr const char* componentStateChild = "IComponent";

// Starts from the plug-in's current layout and swaps only the buses that exist: main input, second
// input as sidechain, main output.
juce::AudioProcessor::BusesLayout makeLayout(const juce::AudioProcessor& processor, const juce::AudioChannelSet& input,
                                             const juce::AudioChannelSet& output,
                                             const juce::AudioChannelSet& sidechain)
{
    auto layout = processor.getBusesLayout();
    if (!layout.inputBuses.isEmpty())
        layout.inputBuses.getReference(0) = input;
    if (layout.inputBuses.size() > 1)
        layout.inputBuses.getReference(1) = sidechain;
    if (!layout.outputBuses.isEmpty())
        layout.outputBuses.getReference(0) = output;
    return layout;
}

// JUCE's VST3 hosting opens a bundle folder on Linux, but on Windows it loads the path it is given
// as the DLL: there it gets the module inside the bundle.
juce::File moduleFileOf(const juce::File& bundle)
{
#if JUCE_WINDOWS
    if (bundle.isDirectory())
        return bundle.getChildFile("Contents").getChildFile("x86_64-win").getChildFile(bundle.getFileName());
#endif
    return bundle;
}

// Zero or negative counts disable the bus; e.g. 2 gives the canonical stereo set.
juce::AudioChannelSet channelSetFor(int channels)
{
    return channels <= 0 ? juce::AudioChannelSet::disabled() : juce::AudioChannelSet::canonicalChannelSet(channels);
}
} // namespace

// Returns null with error set on failure. The instance is made at 48 kHz with 512-sample blocks,
// which prepare later replaces.
std::unique_ptr<HostSession> HostSession::load(const juce::File& bundle, juce::String& error)
{
    if (!bundle.exists())
    {
        error = "no such bundle: " + bundle.getFullPathName();
        return nullptr;
    }
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, moduleFileOf(bundle).getFullPathName());
    if (types.isEmpty())
    {
        error = "no VST3 plug-in found in " + bundle.getFullPathName();
        return nullptr;
    }
    auto instance = format.createInstanceFromDescription(*types[0], 48000.0, 512, error);
    if (instance == nullptr)
    {
        if (error.isEmpty())
            error = "the plug-in could not be instantiated";
        return nullptr;
    }
    return std::unique_ptr<HostSession>(new HostSession(std::move(instance), *types[0]));
}

HostSession::HostSession(std::unique_ptr<juce::AudioPluginInstance> instance,
                         const juce::PluginDescription& description)
    : plugin(std::move(instance)), desc(description)
{
}

HostSession::~HostSession()
{
    // Releasing first means a prepared plug-in gets releaseResources while it still exists.
    release();
    plugin.reset();
    // Let the plug-in's pending asynchronous calls finish before its module may be unloaded.
    pumpMessages(10);
}

std::vector<BusInfo> HostSession::buses() const
{
    std::vector<BusInfo> result;
    for (const bool isInput : {true, false})
        for (int i = 0; i < plugin->getBusCount(isInput); ++i)
        {
            const auto* bus = plugin->getBus(isInput, i);
            result.push_back({isInput, i, bus->getName(), bus->getLastEnabledLayout(), bus->isEnabled()});
        }
    return result;
}

ParameterInfo HostSession::parameter(int index) const
{
    const auto& params = plugin->getParameters();
    auto* p = params[index];
    ParameterInfo info;
    info.index = index;
    info.name = p->getName(1024);
    // Only hosted parameters carry a VST3 id; the others leave vstId at its default.
    if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(p))
        info.vstId = hosted->getParameterID();
    info.defaultValue = p->getDefaultValue();
    info.numSteps = p->getNumSteps();
    info.discrete = p->isDiscrete();
    info.automatable = p->isAutomatable();
    info.bypass = p == plugin->getBypassParameter();
    info.textAtMinimum = p->getText(0.0f, 1024);
    info.textAtDefault = p->getText(info.defaultValue, 1024);
    info.textAtMaximum = p->getText(1.0f, 1024);
    return info;
}

std::vector<ParameterInfo> HostSession::parameters() const
{
    std::vector<ParameterInfo> result;
    const int count = plugin->getParameters().size();
    result.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        result.push_back(parameter(i));
    return result;
}

// Returns the first parameter whose name matches exactly, or -1 when none does.
int HostSession::findParameter(const juce::String& name) const
{
    const auto& params = plugin->getParameters();
    for (int i = 0; i < params.size(); ++i)
        if (params[i]->getName(1024) == name)
            return i;
    return -1;
}

bool HostSession::setParameter(const juce::String& name, float normalisedValue)
{
    const int index = findParameter(name);
    if (index < 0)
        return false;
    // The value is clamped to the normalised range, e.g. 1.3 is sent as 1.
    plugin->getParameters()[index]->setValueNotifyingHost(juce::jlimit(0.0f, 1.0f, normalisedValue));
    return true;
}

float HostSession::getParameter(const juce::String& name) const
{
    const int index = findParameter(name);
    // -1 marks an unknown name, a value that no normalised parameter can hold.
    return index < 0 ? -1.0f : plugin->getParameters()[index]->getValue();
}

bool HostSession::supportsLayout(const juce::AudioChannelSet& input, const juce::AudioChannelSet& output,
                                 const juce::AudioChannelSet& sidechain) const
{
    jassert(!prepared);
    return plugin->checkBusesLayoutSupported(makeLayout(*plugin, input, output, sidechain));
}

bool HostSession::prepare(double sampleRate, int maximumBlockSize, int numMainChannels, int numSidechainChannels,
                          juce::String& error, int settleMilliseconds)
{
    // Releasing first lets prepare be called again with new settings, and bus layouts are only
    // changed while released.
    release();
    const auto main = channelSetFor(numMainChannels);
    if (!plugin->setBusesLayout(makeLayout(*plugin, main, main, channelSetFor(numSidechainChannels))))
    {
        error = "the plug-in refuses " + juce::String(numMainChannels) + " main and " +
                juce::String(numSidechainChannels) + " sidechain channels";
        return false;
    }
    rate = sampleRate;
    blockSize = maximumBlockSize;
    mainChannels = numMainChannels;
    // Without a second input bus there is nowhere to put sidechain audio, so process skips it.
    sidechainChannels = plugin->getBusCount(true) > 1 ? numSidechainChannels : 0;
    plugin->setNonRealtime(offline);
    plugin->prepareToPlay(sampleRate, maximumBlockSize);
    // One buffer is processed in place, so it needs as many channels as the wider side.
    hostBuffer.setSize(std::max(plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()),
                       maximumBlockSize);
    midi.ensureSize(256);
    prepared = true;
    if (settleMilliseconds > 0)
        pumpMessages(settleMilliseconds);
    return true;
}

void HostSession::release()
{
    if (prepared)
        plugin->releaseResources();
    prepared = false;
}

juce::AudioBuffer<float> HostSession::process(const juce::AudioBuffer<float>& input,
                                              const juce::AudioBuffer<float>* sidechain, int extraSamples,
                                              const BlockHook& beforeBlock)
{
    jassert(prepared);
    // extraSamples runs the plug-in past the input's end on silence, so a tail it produces after
    // the input ends is captured.
    const int length = input.getNumSamples() + std::max(0, extraSamples);
    const int outChannels = plugin->getTotalNumOutputChannels();
    juce::AudioBuffer<float> output(outChannels, length);
    output.clear();

    auto copyIn =
        [](const juce::AudioBuffer<float>& source, int sourceChannel, float* destination, int start, int count)
    {
        // Copies what the source has from start and zeros the rest; e.g. a 1000-sample input with
        // 100 extra samples in 512-sample blocks gives 512 samples, then 488 plus 24 zeros, then
        // 76 zeros.
        const int available = std::max(0, std::min(count, source.getNumSamples() - start));
        // A source with fewer channels repeats its last one, so a mono input feeds both stereo
        // channels, and a source with none gives silence.
        const int channel = std::min(sourceChannel, source.getNumChannels() - 1);
        if (available > 0 && channel >= 0)
            juce::FloatVectorOperations::copy(destination, source.getReadPointer(channel, start), available);
        juce::FloatVectorOperations::clear(destination + available, count - available);
    };

    for (int start = 0, index = 0; start < length; start += blockSize, ++index)
    {
        if (beforeBlock)
            beforeBlock(index);
        const int count = std::min(blockSize, length - start);
        // count never exceeds the prepared size, so shrinking for a short last block reuses the
        // same memory.
        hostBuffer.setSize(hostBuffer.getNumChannels(), count, false, false, true);
        hostBuffer.clear();
        // Main channels come first in the buffer, with the sidechain channels right after them.
        for (int ch = 0; ch < mainChannels; ++ch)
            copyIn(input, ch, hostBuffer.getWritePointer(ch), start, count);
        if (sidechain != nullptr)
            for (int ch = 0; ch < sidechainChannels; ++ch)
                copyIn(*sidechain, ch, hostBuffer.getWritePointer(mainChannels + ch), start, count);
        midi.clear();
        plugin->processBlock(hostBuffer, midi);
        for (int ch = 0; ch < outChannels; ++ch)
            output.copyFrom(ch, start, hostBuffer, ch, 0, count);
    }
    return output;
}

// Unwraps JUCE's XML envelope and decodes the IComponent text. The result is an empty block when
// the state is no such envelope or lacks that child.
juce::MemoryBlock HostSession::getComponentState() const
{
    juce::MemoryBlock wrapped;
    plugin->getStateInformation(wrapped);
    juce::MemoryBlock result;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary(wrapped.getData(), static_cast<int>(wrapped.getSize())))
        if (auto* child = xml->getChildByName(componentStateChild))
            result.fromBase64Encoding(child->getAllSubText());
    return result;
}

// The component state without the wrapper's trailer, which leaves the plug-in's own block.
juce::MemoryBlock HostSession::getStateBlock() const
{
    return stripWrapperTrailer(getComponentState());
}

void HostSession::setComponentState(const void* data, size_t size)
{
    // JUCE's host keeps component and controller state in one XML envelope; giving it only the
    // component part makes it call IComponent::setState with exactly these bytes and then sync the
    // controller from the component.
    juce::XmlElement envelope("VST3PluginState");
    envelope.createNewChildElement(componentStateChild)
        ->addTextElement(juce::MemoryBlock(data, size).toBase64Encoding());
    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary(envelope, wrapped);
    plugin->setStateInformation(wrapped.getData(), static_cast<int>(wrapped.getSize()));
    pumpMessages(10);
}

juce::MemoryBlock HostSession::stripWrapperTrailer(const juce::MemoryBlock& componentState)
{
    const auto idSize = std::strlen(wrapperTrailerId);
    const auto* bytes = static_cast<const char*>(componentState.getData());
    auto size = componentState.getSize();
    // A block too short for two int64 fields and the identifier, or not ending in the identifier,
    // is returned unchanged.
    if (size < idSize + 2 * sizeof(juce::int64) || std::memcmp(bytes + size - idSize, wrapperTrailerId, idSize) != 0)
        return componentState;
    juce::uint64 privateSize = 0;
    // The private size sits just before the identifier and is stored little-endian.
    std::memcpy(&privateSize, bytes + size - idSize - sizeof(juce::uint64), sizeof(juce::uint64));
    privateSize = juce::ByteOrder::swapIfBigEndian(privateSize);
    // The trailer spans the leading zero int64, the private data, the size field and the 15-byte
    // identifier; e.g. 10 private bytes make 10 + 15 + 16 = 41 bytes cut from the end.
    const auto trailer = privateSize + idSize + 2 * sizeof(juce::int64);
    // A size field larger than the block means this is no real trailer, so nothing is cut.
    if (trailer > size)
        return componentState;
    return juce::MemoryBlock(bytes, size - static_cast<size_t>(trailer));
}

void HostSession::pumpMessages(int milliseconds)
{
    if (auto* mm = juce::MessageManager::getInstance())
        mm->runDispatchLoopUntil(milliseconds);
}
} // namespace qhost
