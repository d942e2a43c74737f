/*
 * Draws the row of stage tabs and its "+" button, and activates new stages. The tabs come from the
 * model and are laid out by the reorderable container, which is rebuilt on each chain
 * notification. The row repaints on selection and colour changes in the processor's properties.
 * Each frame, followStages compares every tab's stage type and bypass with the look it last
 * recorded and repaints only the tabs that differ. addProcessor changes the chain under its lock,
 * then has the model notify the chain.
 */
#include "plugin/editor/ProcessorTabs.h"

#include "framework/state/Keys.h"
#include "plugin/editor/EditorSettings.h"
#include "plugin/processor/Constants.h"
#include "plugin/processor/QuorlinthAudioProcessor.h"

#include <algorithm>

ProcessorTabs::ProcessorTabs(QuorlinthAudioProcessor& processor, ProcessorEditors& editors)
    : vnt::Component(&processor, "procTabs"), model(processor, editors), container(model, juce::FlexBox())
{
    processor.engine.listeners.add(this);
    container.margin = 0;
    container.layoutItems();
    addAndMakeVisible(container);

    addButton.onPaint = [this](juce::Graphics& g, vnt::ui::Button& b) { paintAddButton(g, b); };
    addButton.animator.enableFade(60.0f, 150.0f);
    addButton.onClick = [this] { addProcessor(); };
    addAndMakeVisible(addButton);

    processor.properties.addListener(this);
}

ProcessorTabs::~ProcessorTabs()
{
    model.processor->properties.removeListener(this);
    model.processor->engine.listeners.remove(this);
}

void ProcessorTabs::chainChanged()
{
    container.rebuild();
    // The new tabs paint themselves, but the row's own accent (behind the selected tab, and the
    // strip) and the "+" (dim with every stage active) belong to no tab.
    repaint();
}

void ProcessorTabs::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property)
{
    // The whole row: the accent behind the selected tab and under the row, the tab losing the
    // selection as well as the one gaining it, and a slot colour wherever its tab stands.
    if (tree != model.processor->properties)
        return;
    if (property == vnt::keys::sel_pro || property == vnt::keys::colour ||
        std::find(constants::colourIds.begin(), constants::colourIds.end(), property) != constants::colourIds.end())
        repaint();
}

void ProcessorTabs::followStages()
{
    // Looks are kept by tab position and are not cleared on a rebuild, so a tab that now shows
    // another stage repaints here only if that stage looks different.
    for (size_t i = 0; i < container.items.size() && i < stageLooks.size(); ++i)
    {
        const auto* stage = model.getStage(static_cast<int>(i));
        if (stage == nullptr)
            continue;
        // The default look (type -1) differs from any stage whose type reads as something else, so
        // the first frame repaints each such tab.
        const StageLook look{static_cast<int>(stage->parameters.type.typedModulatedValue.load()),
                             stage->parameters.bypass.typedModulatedValue.load()};
        if (look != stageLooks[i])
        {
            stageLooks[i] = look;
            container.items[i]->repaint();
        }
    }
}

void ProcessorTabs::resized()
{
    const int w = getWidth();
    // Four pixels at the bottom stay free for the accent strip that paint fills. Example: 800 by
    // 34 gives h = 30 and s = 30, putting the "+" at x = 770 and leaving the tabs 770 wide.
    const int h = std::max(0, getHeight() - 4);
    const int s = std::min(w, h);
    addButton.setBounds(w - s, 0, s, h);
    container.setBounds(0, 0, w - s, h);
}

void ProcessorTabs::paint(juce::Graphics& g)
{
    auto& holder = *model.processor;
    // Every tab except the selected one is cut out of the clip, and so is the "+". The single fill
    // therefore lands behind the selected tab, in the bottom strip and in any gap between tabs. A
    // selection that matches no tab leaves only the strip and the gaps.
    const int selected = getSelectedProcessor(holder);
    for (size_t i = 0; i < container.items.size(); ++i)
    {
        const auto& item = *container.items[i];
        if (static_cast<int>(i) != selected)
            g.excludeClipRegion(getLocalArea(&item, item.getLocalBounds()));
    }
    g.excludeClipRegion(addButton.getBounds());
    g.fillAll(getAccentColour(holder).withBrightness(0.8f));
}

void ProcessorTabs::paintAddButton(juce::Graphics& g, vnt::ui::Button& button)
{
    const auto bounds = button.getLocalBounds();
    // With numStages tabs the "+" is drawn dim and without hover; addProcessor checks separately
    // against the chain's size.
    if (model.getNumItems() >= constants::numStages)
    {
        g.setColour(juce::Colours::white.withBrightness(0.35f));
    }
    else
    {
        const float f = button.animator.value;
        if (f > 0.0f)
        {
            // The hover pill is inset 4 pixels and its radius is half its height, which gives it
            // round ends. Its alpha follows the fade value, e.g. 0.075 at f = 0.5.
            const float h = static_cast<float>(std::max(0, bounds.getHeight() - 8));
            g.setColour(juce::Colours::white.withAlpha(0.15f * f));
            g.fillRoundedRectangle(4.0f, 4.0f, static_cast<float>(std::max(0, bounds.getWidth() - 8)), h, h * 0.5f);
        }
        g.setColour(juce::Colours::white);
    }
    g.drawText("+", bounds, juce::Justification::centred, true);
}

void ProcessorTabs::addProcessor()
{
    auto& holder = *model.processor;
    auto& chain = model.processor->engine;
    const int n = model.getNumItems();
    // n is the active count; when it equals the chain's stage count, no inactive stage is left to
    // activate.
    if (n >= static_cast<int>(chain.processors.size()))
        return;

    selectStoredColour(holder, n);
    setStoredColour(holder, n, makeDistinctSlotColour(holder, n));
    setSelectedCurve(holder, 3);
    {
        // The position, the active count and the order change together under the chain's lock, so
        // anything else that takes the lock sees either the old chain or the new one.
        const juce::SpinLock::ScopedLockType lock(chain.lock);
        // The last stage in the list is the one activated; it gets a position half a step below n
        // before the sort.
        chain.processors.back()->position = static_cast<float>(n) - 0.5f;
        chain.enabled = n + 1;
        chain.sortProcessors();
    }
    // Called after the lock is released, so listeners run without holding it.
    model.notifyChain();

    // Index n is looked up again after the sort. The stage found there starts from reset
    // parameters; if no stage is found, nothing is reset.
    if (auto* stage = model.getStage(n))
    {
        stage->parameters.reset();
        stage->parameters.bypass.setValueWithGesture(0.0f);
        stage->parameters.type.setValueWithGesture(0.0f);
    }
}
