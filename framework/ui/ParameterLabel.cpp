#include "framework/ui/ParameterLabel.h"

#include "resources/StoredFonts.h"

#include <cmath>
#include <limits>

namespace vnt::ui
{
namespace
{
/** The typed text read as a plain number. Text without a digit ("-", ".", "k") is no number at
    all, so it gives NaN rather than a 0 that would be written; a number too large for a float
    stays finite, so the parameter limits it to its range. */
float readPlainNumber(const juce::String& text)
{
    if (!text.containsAnyOf("0123456789"))
        return std::numeric_limits<float>::quiet_NaN();
    const double v = text.getDoubleValue();
    if (!std::isfinite(v))
        return std::numeric_limits<float>::quiet_NaN();
    constexpr double largest = std::numeric_limits<float>::max();
    return static_cast<float>(juce::jlimit(-largest, largest, v));
}
} // namespace

ParameterLabel::ParameterLabel()
{
    label.setInterceptsMouseClicks(false, false);
    for (const auto id : {juce::Label::backgroundColourId, juce::Label::backgroundWhenEditingColourId,
                          juce::Label::outlineColourId, juce::Label::outlineWhenEditingColourId})
        label.setColour(id, juce::Colours::transparentBlack);
    label.setColour(juce::Label::textColourId, juce::Colours::white);
    label.setColour(juce::Label::textWhenEditingColourId, juce::Colours::white);
    label.setFont(fonts::montserratBold().withHeight(20.0f));
    label.setJustificationType(juce::Justification::centred);
    label.onEditorHide = [this] { commit(); };
    addAndMakeVisible(label);
}

ParameterLabel::~ParameterLabel()
{
    // An editor still open when the label goes is dropped without a commit.
    label.onEditorHide = nullptr;
    label.hideEditor(true);
}

void ParameterLabel::mouseDown(const juce::MouseEvent&)
{
    // A press on the field while it is being edited ends that edit as a press anywhere else does,
    // and opens a new one.
    label.endEditAsClickElsewhere();
    beginEditing();
}

void ParameterLabel::beginEditing()
{
    label.setText({}, juce::dontSendNotification);
    label.openEditor();
    auto* editor = label.getCurrentTextEditor();
    if (editor == nullptr)
        return;
    editor->setInputFilter(this, false);
    for (const auto id : {juce::TextEditor::backgroundColourId, juce::TextEditor::focusedOutlineColourId,
                          juce::TextEditor::outlineColourId, juce::TextEditor::shadowColourId})
        editor->setColour(id, juce::Colours::transparentBlack);
    editor->setColour(juce::TextEditor::highlightColourId, juce::Colours::white);
    editor->setColour(juce::TextEditor::highlightedTextColourId, juce::Colours::black);
    editor->setColour(juce::TextEditor::textColourId, juce::Colours::white);
    editor->setJustification(juce::Justification::centred);
    editor->onFocusLost = [this] { refreshAfterFocusLoss(); };
}

juce::String ParameterLabel::filterNewText(juce::TextEditor&, const juce::String& newInput)
{
    return newInput.retainCharacters("0123456789.-kK");
}

void ParameterLabel::commit()
{
    if (parameter == nullptr)
        return;
    // Return and focus loss leave the typed text in the label by now; Escape leaves it empty.
    const auto text = label.getText();
    if (text.isNotEmpty())
    {
        const float v = parser ? parser(text) : readPlainNumber(text);
        // A negative time or frequency, or text that is no number, keeps the parameter's value.
        if (std::isfinite(v))
            parameter->setValueWithGesture(v);
    }
    updateText();
    if (onCommit)
        onCommit();
}

void ParameterLabel::refreshAfterFocusLoss()
{
    if (parameter == nullptr)
        return;
    const float v = parameter->currentModulatedValue();
    if (v != shownValue)
        showValue(v);
}

void ParameterLabel::mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    // A wheel while the field is being edited ends the edit (the label's guard sees to that) and
    // nudges nothing: the typed value is what the user asked for.
    if (parameter == nullptr || label.isBeingEdited())
        return;
    auto delta = static_cast<float>(static_cast<double>(wheel.deltaY) * 0.1);
    if (wheel.isReversed)
        delta = -delta;
    if (event.mods.isShiftDown())
        delta *= 0.1f;
    if (delta == 0.0f || !std::isfinite(delta)) // a sideways scroll is no edit: no gesture for it
        return;
    parameter->setNormalisedValue(parameter->modulatedNormalisedValue + delta);
    updateText();
}

void ParameterLabel::resized()
{
    label.setBounds(getLocalBounds());
}

void ParameterLabel::updateText()
{
    jassert(parameter != nullptr);
    if (parameter == nullptr)
        return;
    showValue(parameter->typedModulatedValue);
}

void ParameterLabel::showValue(float v)
{
    shownValue = v;
    if (label.isBeingEdited())
        return;
    const auto text = formatter ? formatter(v) : juce::String(static_cast<double>(v), 1);
    label.setText(text + suffix, juce::dontSendNotification);
}
} // namespace vnt::ui
