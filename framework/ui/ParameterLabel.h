#pragma once

#include "framework/parameters/Parameter.h"
#include "framework/ui/LabelEditGuard.h"
#include "framework/ui/ModelessLabel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vnt::ui
{
/** Shows one parameter's value as text; a press opens an empty inline editor for typing a new
    value (Return or focus loss commits, Escape restores), and the wheel nudges the value. The
    owner binds `parameter`, sets `suffix`, `parser` and `formatter`, then calls `updateText`. */
class ParameterLabel : public juce::Component, public juce::TextEditor::InputFilter
{
public:
    ParameterLabel();
    ~ParameterLabel() override;

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void resized() override;
    /** Keeps only the characters of numbers and of the compact frequency text ("1k5"). */
    juce::String filterNewText(juce::TextEditor& editor, const juce::String& newInput) override;

    /** Opens the inline editor, empty. */
    void beginEditing();
    /** Shows the parameter's modulated value, unless the inline editor is open. */
    void updateText();
    /** Shows `v` as `updateText` would show the parameter's value. */
    void showValue(float v);

    /** Typed text to a parameter value; a result that is not a finite number is not written. */
    std::function<float(const juce::String&)> parser;
    std::function<juce::String(float)> formatter;
    std::function<void()> onCommit;
    vnt::Parameter<float>* parameter = nullptr;
    juce::String suffix;
    ModelessLabel label;
    /** Typed keys reach the inline editor in a host too; a press or a wheel elsewhere ends the edit. */
    LabelEditGuard labelGuard{label};
    /** The value the shown text was last made from. */
    float shownValue = 0.0f;

private:
    void commit();
    void refreshAfterFocusLoss();

    JUCE_DECLARE_NON_COPYABLE(ParameterLabel)
};
} // namespace vnt::ui
