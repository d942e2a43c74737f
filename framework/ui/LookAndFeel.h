#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vnt
{
class AudioProcessorStateHolder;
}

namespace vnt::style
{
/** The framework's editor look: the stock dark scheme, with opaque black popup menus whose items
    may carry a right-aligned second part after an "@", tinted with the instance's accent and sized
    by its interface scale, black tooltips, and sliders that draw nothing. The accent ("colour")
    and the scale ("scale") are read from the holder's "Attributes" at every drawing call. */
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** The holder is not owned and may be null (no accent, scale 1). */
    explicit LookAndFeel(AudioProcessorStateHolder* holder);
    ~LookAndFeel() override;

    void drawPopupMenuBackgroundWithOptions(juce::Graphics& g, int width, int height,
                                            const juce::PopupMenu::Options& options) override;
    void drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColour) override;
    int getMenuWindowFlags() override;

    void drawLinearSlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                          float maxSliderPos, const juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider(juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    juce::Rectangle<int> getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                          juce::Rectangle<int> parentArea) override;
    void drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height) override;

    /** The maker's logo, built on first use and shared by every editor of the process. */
    static const std::unique_ptr<juce::Drawable>& getLogoSvg();

    /** The interface scale of the instance: "scale" in "Attributes". */
    float getInterfaceScale() const;
    /** A stored "scale" made safe to draw with: missing or not a finite number gives 1, anything
        else is limited to 0.5 ... 4 (a restored host state is outside input). */
    static float limitScale(const juce::var& stored);

    AudioProcessorStateHolder* const stateHolder;

private:
    juce::Colour getAccent() const;
    juce::TextLayout layoutTooltip(const juce::String& text, float scale);

    JUCE_DECLARE_NON_COPYABLE(LookAndFeel)
};
} // namespace vnt::style
