// Writes the fuzzers' seed corpus into the folder given: states and presets of every stage type
// with nodes switched on, a settings file, all as the plug-in itself writes them, the inputs that
// once broke the readers, states that played or grew wrongly once loaded, and the states on either
// side of the size the host's state call accepts.
#include "framework/cache/ValueFile.h"
#include "framework/state/Keys.h"
#include "plugin/processor/Constants.h"
#include "plugin/processor/QuorlinthAudioProcessor.h"
#include "tests/support/HostBlock.h"

#include <iostream>

namespace
{
void write(const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText(text, false, false, nullptr);
}

void setParameter(QuorlinthAudioProcessor& processor, const juce::String& id, float plainValue)
{
    if (auto* parameter = processor.parameterState.getParameter(id))
        parameter->setValueNotifyingHost(parameter->convertTo0to1(plainValue));
}

juce::String withInProperties(const juce::String& state, const juce::String& insert)
{
    const auto at = state.indexOf("<Properties");
    const auto end = state.indexOf(at, "/>");
    return state.substring(0, end) + " " + insert + state.substring(end);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: FuzzSeeds FOLDER\n";
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File root(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));
    const auto states = root.getChildFile("states");
    const auto presets = root.getChildFile("presets");
    const auto settings = root.getChildFile("settings");

    juce::String lastState;
    for (int type = 0; type < constants::typeNames.size(); ++type)
    {
        QuorlinthAudioProcessor processor;
        setParameter(processor, "p0Type", static_cast<float>(type));
        for (int node = 0; node < 3; ++node)
        {
            const auto curve = constants::curveNames[(type + node) % constants::curveNames.size()];
            setParameter(processor, "p0" + curve + juce::String(node) + "on", 1.0f);
            setParameter(processor, "p0" + curve + juce::String(node) + "x", 0.2f + 0.3f * static_cast<float>(node));
            setParameter(processor, "p0" + curve + juce::String(node) + "q", 3.0f);
        }
        processor.properties.setProperty("sel_pro", 0, nullptr);
        lastState =
            processor.getStateWithAttributes().createXml()->toString(juce::XmlElement::TextFormat().singleLine());
        write(states.getChildFile("state-" + constants::typeNames[type] + ".xml"), lastState);
        write(presets.getChildFile(constants::typeNames[type] + ".preset"),
              processor.getState().createXml()->toString(juce::XmlElement::TextFormat()));
    }

    // Inputs that once crashed a reader, hung it, or loaded into a state written unreadably.
    const juce::StringArray reproducers{
        withInProperties(lastState, "base64:x=\"-1.A\""),
        withInProperties(lastState, "base64:x=\"7000000.\""),
        "<State><?x?>a</State>",
        lastState.replace("<Properties", "<Properties><?note?>x</Properties><Other"),
        withInProperties(lastState, "text=\"&#55296;\""),
        lastState.replace("id=\"p1Threshold12q\" value=\"2.0\"", "id=\"p1Threshold12q\" value=\"2.\""),
    };
    for (int i = 0; i < reproducers.size(); ++i)
    {
        write(states.getChildFile("reproducer-" + juce::String(i) + ".xml"), reproducers[i]);
        write(presets.getChildFile("reproducer-" + juce::String(i) + ".preset"), reproducers[i]);
    }

    // States that once played or grew wrongly. A limiter switch whose text the settings menu reads
    // as on, with the first stage's Output curve at its top (+18 dB): noise at -6 dBFS comes out
    // at +12 dBFS unless the limiter runs.
    {
        QuorlinthAudioProcessor processor;
        setParameter(processor, "p0Output" + constants::leftSuffix, 1.0f);
        setParameter(processor, "p0Output" + constants::rightSuffix, 1.0f);
        const juce::StringArray switches{"abc", "0.5", "INF", "0x10", "+0.5"};
        for (int i = 0; i < switches.size(); ++i)
        {
            processor.properties.setProperty(vnt::keys::limiter, switches[i], nullptr);
            write(
                states.getChildFile("played-limiter-" + juce::String(i) + ".xml"),
                processor.getStateWithAttributes().createXml()->toString(juce::XmlElement::TextFormat().singleLine()));
        }
    }
    // A modulation connection whose target and source are nothing.
    write(states.getChildFile("played-dangling-connection.xml"),
          lastState.replace("<Modulators/>", "<Modulators><x><y/></x></Modulators>"));
    // A slot colour of 2.8 MB: after a click on its tab (the zero byte, then the action byte of a
    // click on slot 0), the accent holds it twice more.
    {
        const auto state = withInProperties(lastState, constants::colourIds[0].toString() + "=\"" +
                                                           juce::String::repeatedString("ff", 1400000) + "\"");
        write(states.getChildFile("edited-long-colour.xml"), state);
        juce::MemoryBlock withClick(state.toRawUTF8(), state.getNumBytesAsUTF8());
        const char click[] = {0, 5 << 3};
        withClick.append(click, sizeof(click));
        states.getChildFile("edited-long-colour-click.xml").replaceWithData(withClick.getData(), withClick.getSize());
    }
    // The states on either side of the boundary of what the host's state call accepts: a long
    // property grown until the next byte would be refused, found by halving.
    {
        QuorlinthAudioProcessor reader;
        const auto withNote = [&](int length)
        { return withInProperties(lastState, "note=\"" + juce::String::repeatedString("a", length) + "\""); };
        const auto accepted = [&](int length)
        {
            const auto text = withNote(length);
            const auto block = test::hostBlock(text.toRawUTF8(), text.getNumBytesAsUTF8());
            return reader.applyStateBlock(block.getData(), static_cast<int>(block.getSize()));
        };
        int low = 0, high = vnt::AudioProcessorStateHolder::maxStateTextBytes;
        if (accepted(low) && !accepted(high))
        {
            while (high - low > 1)
            {
                const int middle = low + (high - low) / 2;
                (accepted(middle) ? low : high) = middle;
            }
            write(states.getChildFile("limit-accepted.xml"), withNote(low));
            write(states.getChildFile("limit-refused.xml"), withNote(high));
        }
        else
            std::cerr << "no boundary of the state's size found\n";
    }

    // The settings file as an instance writes it, and the document inside it.
    {
        vnt::cache::ValueFile file(settings.getChildFile("written.data"));
        settings.createDirectory();
        file.set("blur", 0.35);
        file.writeXml(settings.getChildFile("written.data"));
    }
    write(settings.getChildFile("document.data"),
          "\x01<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Settings blur=\"0.25\"/>\r\n");
    std::cout << "seeds written to " << root.getFullPathName() << "\n";
    return 0;
}
