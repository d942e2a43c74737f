/*
 * Builds and paints the curve editors of one stage. The constructor points each
 * ParameterCurveEditor's paint, format, parse and menu callbacks back at this class and makes
 * visible only the editor whose index matches the selected curve. Curves are painted from a
 * per-curve cache of stroked paths that is rebuilt only when the sampled path or the context's
 * pixel scale changes. Value texts look up the selected stage's type on every call, so they follow
 * a type switch without being rewired. The menu's "Clear" reaches this editor through a
 * SafePointer, and clearCurve switches each node off with a host gesture.
 */
#include "plugin/editor/SpectralDynamicsProcessorEditor.h"

#include "plugin/editor/EditorSettings.h"
#include "plugin/editor/ValueText.h"
#include "plugin/processor/QuorlinthAudioProcessor.h"
#include "resources/StoredFonts.h"

namespace
{
const juce::Colour panelColour{0xff1a1a1au};
const juce::Colour titleColour{0xff404040u};
constexpr float titleHeight = 16.0f;
constexpr float infoFontHeight = 16.0f;

/** The soft shadow under every handle: black at the centre fading out towards the top edge. */
void fillHandleShadow(juce::Graphics& g, juce::Rectangle<float> bounds)
{
    // The last argument makes the gradient radial. It runs from black at the centre to transparent
    // at the top edge's midpoint, half the height away, so on a square handle it fades out at the
    // inscribed circle.
    const auto centre = bounds.getCentre();
    g.setGradientFill(juce::ColourGradient(juce::Colours::black, centre, juce::Colours::transparentBlack,
                                           {centre.x, bounds.getY()}, true));
    g.fillEllipse(bounds);
}

/** `bounds` inset by `amount` on every side, never of negative size. */
juce::Rectangle<float> inset(juce::Rectangle<float> bounds, float amount)
{
    // For example, a 10 x 20 rectangle inset by 6 becomes 0 x 8 about the same centre, not -2 x 8.
    return bounds.withSizeKeepingCentre(std::max(0.0f, bounds.getWidth() - 2.0f * amount),
                                        std::max(0.0f, bounds.getHeight() - 2.0f * amount));
}
} // namespace

SpectralDynamicsProcessorEditor::SpectralDynamicsProcessorEditor(QuorlinthAudioProcessor& p,
                                                                 const juce::String& stageId, Curves& stageCurves)
    : vnt::Component(&p, stageId), processor(&p), curves(&stageCurves),
      editors(makeEditors(stageCurves, std::make_index_sequence<SpectralDynamicsProcessor::numCurves>{}))
{
    // The value-text lambdas below capture only this processor pointer and the curve index, not
    // the editor.
    auto* owner = processor;
    for (int i = 0; i < SpectralDynamicsProcessor::numCurves; ++i)
    {
        auto& editor = editors[static_cast<size_t>(i)];
        // Each lambda captures its curve index, so one member function serves every editor; node
        // lambdas also capture the node's index for its colour.
        editor.paintCurve = [this, i](juce::Graphics& g, juce::Rectangle<float>, const juce::Path& path)
        { paintCurve(i, g, path); };
        for (size_t j = 0; j < editor.nodes.size(); ++j)
            editor.nodes[j].onPaint = [this, i, j](juce::Graphics& g, juce::Rectangle<float> bounds, bool over)
            { paintParameterNode(i, g, bounds, over, static_cast<int>(j)); };
        // Both end handles of every curve share one static painter, which needs no per-curve
        // state.
        for (auto* end : {&editor.leftNode, &editor.rightNode})
            end->onPaint = &SpectralDynamicsProcessorEditor::paintInterceptNode;
        editor.info.onPaint = &SpectralDynamicsProcessorEditor::paintInfo;
        editor.inspector.onPaint = [this](juce::Graphics& g, const LargeInfoComponent& inspector, int node)
        { paintInspector(g, inspector, node); };

        editor.inspector.xFormatter = formatPosition;
        // The small read-out formats positions exactly as the inspector does.
        editor.info.xFormatter = editor.inspector.xFormatter;
        editor.inspector.xParser = parsePosition;
        // The type is looked up at each text: the stage may change type while the inspector is open.
        editor.inspector.yFormatter = [owner, i](float v) { return formatCurveValue(getSelectedType(*owner), i, v); };
        editor.info.yFormatter = editor.inspector.yFormatter;
        editor.inspector.yParser = [owner, i](const juce::String& text)
        { return parseCurveValue(getSelectedType(*owner), i, text); };
        editor.createMenu = [this, i] { return buildCurveMenu(i); };
        // Added hidden; the loop after this one decides which editor shows.
        addChildComponent(editor);
    }

    // Only the editor at the selected index becomes visible. A selection outside the range leaves
    // every editor hidden.
    const int selected = getSelectedCurve(p);
    for (size_t c = 0; c < editors.size(); ++c)
        editors[c].setVisible(static_cast<int>(c) == selected);
}

SpectralDynamicsProcessorEditor::~SpectralDynamicsProcessorEditor() = default;

void SpectralDynamicsProcessorEditor::resized()
{
    // The editors are stacked over the whole component, and only the visible one is seen.
    for (auto& editor : editors)
        editor.setBounds(getLocalBounds());
}

SpectralDynamicsProcessor::Type SpectralDynamicsProcessorEditor::getSelectedType(QuorlinthAudioProcessor& p)
{
    // "sel_pro" comes from a state: it is checked against the list, not trusted.
    const int selected = getSelectedProcessor(p);
    const auto& stages = p.engine.processors;
    // The null check covers an index inside the list whose slot holds no stage.
    if (selected < 0 || static_cast<size_t>(selected) >= stages.size() ||
        stages[static_cast<size_t>(selected)] == nullptr)
        return SpectralDynamicsProcessor::Type::Downwards;
    return stages[static_cast<size_t>(selected)]->parameters.type.typedModulatedValue;
}

void SpectralDynamicsProcessorEditor::paintCurve(int curve, juce::Graphics& g, const juce::Path& curvePath)
{
    // An index outside the cache draws nothing.
    if (curve < 0 || static_cast<size_t>(curve) >= strokedCurves.size())
        return;
    auto& stroked = strokedCurves[static_cast<size_t>(curve)];
    // Stroked as the framework strokes for this context, so filling them draws what stroking would.
    const float accuracy = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The cache is rebuilt when the path differs by value or the pixel scale changes. For example,
    // moving from scale 1.0 to 2.0 remakes both strokes for an unchanged path.
    if (!stroked.valid || stroked.accuracy != accuracy || stroked.source != curvePath)
    {
        stroked.source = curvePath;
        stroked.accuracy = accuracy;
        stroked.valid = true;
        juce::PathStrokeType(4.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
            .createStrokedPath(stroked.shadow, curvePath, {}, accuracy);
        juce::PathStrokeType(2.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
            .createStrokedPath(stroked.line, curvePath, {}, accuracy);
    }
    // The shadow is filled first so that the line sits on top of it.
    g.setColour(juce::Colour(0x80000000u));
    g.fillPath(stroked.shadow);
    g.setColour(juce::Colour(0xffccccccu));
    g.fillPath(stroked.line);
}

void SpectralDynamicsProcessorEditor::paintInterceptNode(juce::Graphics& g, juce::Rectangle<float> bounds, bool over)
{
    fillHandleShadow(g, bounds);
    g.setColour(juce::Colours::white);
    // Hovering reduces the inset from 4 to 3. On a 20 x 20 handle the white square grows from 12
    // to 14 across, with corners of radius 4.
    g.fillRoundedRectangle(inset(bounds, over ? 3.0f : 4.0f), 4.0f);
}

void SpectralDynamicsProcessorEditor::paintParameterNode(int curve, juce::Graphics& g, juce::Rectangle<float> bounds,
                                                         bool over, int nodeIndex)
{
    fillHandleShadow(g, bounds);
    // A curve index outside the editors never counts as inspected.
    const bool knownCurve = curve >= 0 && static_cast<size_t>(curve) < editors.size();
    const bool inspected = knownCurve && editors[static_cast<size_t>(curve)].inspector.isOpen() &&
                           editors[static_cast<size_t>(curve)].inspector.nodeIndex == nodeIndex;
    const auto ring = getIndexedColour(*processor, nodeIndex);

    if (inspected)
    {
        g.setColour(ring);
        // The thick ring is centred 3 in and 3 wide, spanning 1.5 to 4.5 in. The white disc drawn
        // next covers it from 4 inwards.
        g.drawEllipse(inset(bounds, 3.0f), 3.0f);
    }
    g.setColour(juce::Colours::white);
    g.fillEllipse(inset(bounds, 4.0f));
    // The thin ring is drawn when exactly one of hover and inspection holds: hovered and not
    // inspected, or inspected and not hovered. When both or neither hold, the disc has no thin
    // ring.
    if (over != inspected)
    {
        g.setColour(ring);
        g.drawEllipse(inset(bounds, 4.0f), 2.0f);
    }
}

void SpectralDynamicsProcessorEditor::paintInfo(juce::Graphics& g, const InfoComponent& info)
{
    auto bounds = info.getLocalBounds();
    g.setColour(panelColour);
    g.fillRoundedRectangle(bounds.toFloat(), 6.0f);

    g.setColour(juce::Colours::white);
    // With both texts, the value goes bold in the top half and the position goes light in the
    // bottom half. A single text is centred in the whole panel.
    const bool both = info.xText.isNotEmpty() && info.yText.isNotEmpty();
    auto top = both ? bounds.removeFromTop(bounds.getHeight() / 2) : bounds;
    if (info.yText.isNotEmpty())
    {
        g.setFont(vnt::fonts::montserratBold().withHeight(infoFontHeight));
        g.drawText(info.yText, top, juce::Justification::centred, true);
    }
    if (info.xText.isNotEmpty())
    {
        g.setFont(vnt::fonts::montserratLight().withHeight(infoFontHeight));
        g.drawText(info.xText, bounds, juce::Justification::centred, true);
    }
}

void SpectralDynamicsProcessorEditor::paintInspector(juce::Graphics& g, const LargeInfoComponent& inspector,
                                                     int nodeIndex)
{
    // The saved state undoes the clip to the outline when this returns.
    const juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(inspector.outline);
    g.fillAll(panelColour);
    const auto width = static_cast<float>(inspector.getWidth());
    // A negative node index draws no coloured line under the title.
    if (nodeIndex >= 0)
    {
        g.setColour(getIndexedColour(*processor, nodeIndex));
        g.drawLine(0.0f, titleHeight, width, titleHeight, 2.5f);
    }
    g.setColour(titleColour);
    // The title band is drawn after the line. The line at 16 is 2.5 thick and spans 14.75 to
    // 17.25, so the band hides its upper half. The band is capped at the inspector's height, so
    // one 10 tall gets a band 10 tall.
    g.fillRect(0.0f, 0.0f, width, std::min(static_cast<float>(inspector.getHeight()), titleHeight));
}

juce::PopupMenu SpectralDynamicsProcessorEditor::buildCurveMenu(int curve)
{
    juce::PopupMenu menu;
    // The menu draws with this component's look.
    menu.setLookAndFeel(&getLookAndFeel());
    // The chosen item runs later, posted to the message loop: by then a chain change may have
    // rebuilt (destroyed) this editor.
    const juce::Component::SafePointer<SpectralDynamicsProcessorEditor> safe(this);
    menu.addItem("Clear",
                 [safe, curve]
                 {
                     if (auto* editor = safe.getComponent())
                         editor->clearCurve(curve);
                 });
    menu.addSeparator();
    addEditingTips(menu);
    return menu;
}

void SpectralDynamicsProcessorEditor::clearCurve(int curve)
{
    // A curve index outside the stage's curves is ignored.
    if (curve < 0 || curve >= static_cast<int>(curves->size()))
        return;
    // Only each node's `on` switch changes, and each change goes to the host as a gesture.
    for (auto& node : (*curves)[static_cast<size_t>(curve)].nodes)
        node.on.setValueWithGesture(0.0f);
}
