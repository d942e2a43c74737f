/*
 * Keeps one stage editor per active stage of the engine's chain, each filling this component, with
 * only the selected one visible. Each chain notification removes every editor and builds the list
 * again from the chain's stages.
 */
#include "plugin/editor/ProcessorEditors.h"

#include "plugin/editor/EditorSettings.h"
#include "plugin/processor/QuorlinthAudioProcessor.h"

ProcessorEditors::ProcessorEditors(QuorlinthAudioProcessor& p)
    : vnt::Component(&p, "pEditors"), processor(&p), chain(&p.engine)
{
    editors.reserve(QuorlinthAudioProcessor::numStages);
    // Built once before listening, so editors exist before the first notification arrives.
    chainChanged();
    chain->listeners.add(this);
}

ProcessorEditors::~ProcessorEditors()
{
    // The chain is left first, so no notification can rebuild editors while they are being
    // destroyed.
    chain->listeners.remove(this);
    editors.clear();
}

void ProcessorEditors::chainChanged()
{
    for (auto& editor : editors)
        removeChildComponent(editor.get());
    editors.clear();

    // The chain keeps its active count within its stages, but a count read from a state is
    // checked again here rather than trusted with an index.
    const auto& stages = chain->processors;
    const int active = juce::jlimit(0, static_cast<int>(stages.size()), chain->enabled);
    for (int k = 0; k < active; ++k)
    {
        auto* stage = stages[static_cast<size_t>(k)].get();
        if (stage == nullptr)
            continue;
        editors.push_back(
            std::make_unique<SpectralDynamicsProcessorEditor>(*processor, stage->id, stage->parameters.curves));
        addChildComponent(*editors.back());
    }

    // Freshly made editors get their bounds here; without this call they would keep whatever size
    // they were made with until the next resize.
    resized();
    showOnly(getSelectedProcessor(*processor));
}

void ProcessorEditors::resized()
{
    for (auto& editor : editors)
        editor->setBounds(getLocalBounds());
}

void ProcessorEditors::showOnly(int index)
{
    for (size_t k = 0; k < editors.size(); ++k)
        editors[k]->setVisible(static_cast<int>(k) == index);
}
