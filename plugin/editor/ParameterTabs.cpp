#include "plugin/editor/ParameterTabs.h"

#include "framework/state/AudioProcessorStateHolder.h"
#include "framework/state/Keys.h"
#include "plugin/editor/EditorSettings.h"
#include "plugin/editor/ProcessorEditors.h"
#include "plugin/processor/Constants.h"
#include "plugin/processor/QuorlinthAudioProcessor.h"
#include "resources/StoredFonts.h"

namespace
{
constexpr int accentStripHeight = 4;
constexpr float tabFontHeight = 20.0f;

bool isCurve(int curve)
{
    return curve >= 0 && curve < constants::numCurves;
}
} // namespace

static_assert(std::tuple_size<decltype(ParameterTabs::tabs)>::value == constants::numCurves);

ParameterTabs::ParameterTabs(QuorlinthAudioProcessor& p, ProcessorEditors* editors)
    : vnt::Component(&p, "paramTabs"), processorEditors(editors)
{
    for (int i = 0; i < constants::numCurves; ++i)
    {
        auto& tab = tabs[static_cast<size_t>(i)];
        tab.onPaint = [this, i](juce::Graphics& g, vnt::ui::Button& button) { paintTabButton(g, button, i); };
        tab.onClick = [this, i] { selectCurve(i); };
        tab.animator.enableFade(60.0f, 150.0f);
        addAndMakeVisible(tab);
    }
    // The stored selection, limited to the curves, is written back once as a click on its tab would.
    selectCurve(getSelectedCurve(p));
    p.properties.addListener(this);
}

ParameterTabs::~ParameterTabs()
{
    stateHolder->properties.removeListener(this);
}

void ParameterTabs::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property)
{
    // A click repaints only the tab under the pointer, and a state applied repaints nothing: the
    // tab losing the selection and the strip would keep their old look.
    if (tree == stateHolder->properties && (property == vnt::keys::sel_cur || property == vnt::keys::colour))
        repaint();
}

void ParameterTabs::selectCurve(int curve)
{
    if (!isCurve(curve))
        return;
    setSelectedCurve(*stateHolder, curve);
    if (processorEditors == nullptr)
        return;
    for (auto& stageEditor : processorEditors->editors)
        if (stageEditor != nullptr)
            for (size_t c = 0; c < stageEditor->editors.size(); ++c)
                stageEditor->editors[c].setVisible(static_cast<int>(c) == curve);
}

void ParameterTabs::paint(juce::Graphics& g)
{
    g.setColour(getAccentColour(*stateHolder).withBrightness(0.8f));
    g.fillRect(0, 0, getWidth(), std::min(getHeight(), accentStripHeight));
}

void ParameterTabs::resized()
{
    juce::Rectangle<int> area(0, accentStripHeight, getWidth(), std::max(0, getHeight() - accentStripHeight));
    // Single-precision divisions, as the proportions were always worked out.
    const int edge = static_cast<int>(static_cast<float>(getWidth()) / 10.0f);
    const int side = static_cast<int>(static_cast<float>(getWidth()) / 7.0f);

    // Each removal is limited to what remains, so a narrow row squeezes the middle tab first.
    tabs[0].setBounds(area.removeFromLeft(edge));
    tabs[1].setBounds(area.removeFromLeft(side));
    tabs[2].setBounds(area.removeFromLeft(side));
    tabs[6].setBounds(area.removeFromRight(edge));
    tabs[5].setBounds(area.removeFromRight(side));
    tabs[4].setBounds(area.removeFromRight(side));
    tabs[3].setBounds(area);
}

void ParameterTabs::paintTabButton(juce::Graphics& g, vnt::ui::Button& button, int curve)
{
    const int selected = getSelectedCurve(*stateHolder);
    const auto accent = getAccentColour(*stateHolder);
    const auto bounds = button.getLocalBounds();

    juce::Colour colour;
    juce::Font font;
    if (curve == selected)
    {
        g.fillAll(accent.withBrightness(0.8f));
        colour = juce::Colours::black;
        font = vnt::fonts::montserratBold().withHeight(tabFontHeight);
    }
    else
    {
        const auto hover = accent.withBrightness(1.0f).withAlpha(fadeAlpha(button.animator.value));
        colour = juce::Colours::white.overlaidWith(hover);
        font = vnt::fonts::montserratRegular().withHeight(tabFontHeight);
    }
    if (isCurve(curve))
        tabTexts[static_cast<size_t>(curve)].draw(g, constants::curveNames[curve], font, colour, bounds,
                                                  juce::Justification::centred);

    // Separators stand only between unselected neighbours.
    if (curve != selected)
        drawInsertionMarkers(g, bounds, 1.0f, curve > 0 && curve - 1 != selected, false);
}
