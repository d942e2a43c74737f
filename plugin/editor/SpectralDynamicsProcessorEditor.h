#pragma once

#include "framework/ui/Component.h"
#include "plugin/editor/ParameterCurveEditor.h"
#include "plugin/processor/SpectralDynamicsProcessor.h"

#include <array>

class QuorlinthAudioProcessor;

/** The curves of one stage: seven curve editors, one per curve, of which the one of "sel_cur" is
    visible. Gives them the stage look (curve, handles, read-out, inspector), the value texts of
    the selected stage's type and the right-click menu. */
class SpectralDynamicsProcessorEditor : public vnt::Component
{
public:
    using Curves = std::array<ParameterCurve, SpectralDynamicsProcessor::numCurves>;

    /** `stageId` names the component; `curves` are the stage's and outlive the editor. */
    SpectralDynamicsProcessorEditor(QuorlinthAudioProcessor& processor, const juce::String& stageId, Curves& curves);
    ~SpectralDynamicsProcessorEditor() override;

    void resized() override;

    /** The type the value texts follow: that of the selected stage, looked up at every call, or
        "Downwards" when the selection names no stage. */
    static SpectralDynamicsProcessor::Type getSelectedType(QuorlinthAudioProcessor& processor);

    /** Node `nodeIndex` of curve `curve`: a shadow, a white disc, a thick ring in the node's colour
        while the inspector shows it and a thin one while hovered (not both). */
    void paintParameterNode(int curve, juce::Graphics& g, juce::Rectangle<float> bounds, bool over, int nodeIndex);
    static void paintInfo(juce::Graphics& g, const InfoComponent& info);
    void paintInspector(juce::Graphics& g, const LargeInfoComponent& inspector, int nodeIndex);
    /** Curve `curve`'s line: a dark wide stroke under a light narrow one. */
    void paintCurve(int curve, juce::Graphics& g, const juce::Path& curvePath);
    static void paintInterceptNode(juce::Graphics& g, juce::Rectangle<float> bounds, bool over);

    /** The right-click menu of curve `curve`: "Clear" and the editing tips. Its action does nothing
        once this editor is gone (the chain may rebuild the editors while the menu is open). */
    juce::PopupMenu buildCurveMenu(int curve);
    /** Switches off every node of curve `curve`; end values, positions, widths and steepness stay. */
    void clearCurve(int curve);

    QuorlinthAudioProcessor* const processor;
    Curves* const curves;
    std::array<ParameterCurveEditor<16>, SpectralDynamicsProcessor::numCurves> editors;

private:
    /** A curve's two strokes as last made, and what they were made from: the curves are sampled
        every few milliseconds but seldom change, so most frames only fill them. */
    struct StrokedCurve
    {
        juce::Path source, shadow, line;
        float accuracy = 0.0f;
        bool valid = false;
    };
    std::array<StrokedCurve, SpectralDynamicsProcessor::numCurves> strokedCurves;

    template <size_t... I>
    static std::array<ParameterCurveEditor<16>, sizeof...(I)> makeEditors(Curves& curves, std::index_sequence<I...>)
    {
        return {ParameterCurveEditor<16>(&curves[I])...};
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SpectralDynamicsProcessorEditor)
};
