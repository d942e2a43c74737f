#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vnt::ui
{
/** A strip of hues inside a popup menu: a click or a drag along it picks the hue under the mouse
    (at saturation 0.75, brightness 0.5) and keeps the menu open. */
class ColourPicker : public juce::PopupMenu::CustomComponent
{
public:
    ColourPicker();
    ~ColourPicker() override;

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;
    void getIdealSize(int& idealWidth, int& idealHeight) override;

    /** The colour a pick at `x` stores, for a strip `width` pixels wide. */
    juce::Colour colourAt(int x, int width) const;

    /** Added to the hue at every x. */
    float hueOffset = 0.0f;
    int itemHeight = 14;
    std::function<void(const juce::Colour&)> onColourPicked;

private:
    void pick(const juce::MouseEvent& event);

    JUCE_DECLARE_NON_COPYABLE(ColourPicker)
};
} // namespace vnt::ui
