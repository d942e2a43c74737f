// Writes the fuzzers' seed corpus into the folder given: states and presets of every stage type
// with nodes switched on, a settings file, all as the plug-in itself writes them, and the inputs
// that once broke the readers.
#include "framework/cache/ValueFile.h"
#include "plugin/processor/Constants.h"
#include "plugin/processor/QuorlinthAudioProcessor.h"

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
