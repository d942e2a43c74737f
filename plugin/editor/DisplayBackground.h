#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

/** The opaque bottom layer of the window, composed into one window-sized image per frame: black,
    the grid lines, and the glow image stretched over bands of rows.

    Stretching the small glow image onto the window through `juce::Graphics::drawImage` runs the
    renderer's general transformed-image fill for every pixel, several milliseconds a frame. Here
    the renderer's medium-quality bilinear sampling (the same source pixels and weights) is split
    into a horizontal pass over the glow image's own rows, rounded to 8 bits, and a vertical pass
    per window row in 16-bit arithmetic that the compiler vectorises; the window then takes the
    result with a plain copy (`drawImageAt` at an integer position). The extra rounding step puts a
    pixel at most a level or two off the renderer's. Where the window's image can be written
    directly, the rows, the curves and the shading go there instead (`composeInto`, `fillInto`,
    `shadeInto`), with the same pixels as the frame and its copy. */
class DisplayBackground
{
public:
    /** Rows [destY, destY + destHeight) of the window, full width, show the glow image's rows
        [sourceY, sourceY + sourceRows) stretched, at `opacity`. */
    struct Band
    {
        int destY = 0, destHeight = 0, sourceY = 0, sourceRows = 0;
        float opacity = 0.0f;
    };

    /** The grid layer: a width x height image, black, with a 1 pixel wide line in white at alpha
        64 at each x of `columns` from the top of `area` to its bottom. Rebuilt only when one of
        these changed. */
    void setGrid(int width, int height, juce::Rectangle<int> area, const std::vector<int>& columns);

    /** Rows [top, bottom) of the frame: the grid layer, with `glow` (ARGB) blended over each band as
        the framework's stretched draw at medium quality with that opacity would blend it onto it. An
        invalid glow image, or none, leaves the grid layer alone. */
    void compose(const juce::Image& glow, const Band* bands, int numBands, int top, int bottom);

    /** The last composed frame (RGB, the grid layer's size); the window draws the rest of its own
        layer into it before it copies it. */
    juce::Image& getFrame() noexcept { return frame; }

    /** Composes the layer straight into the window's image instead of the frame, where the
        target's rows can be written directly (the software renderer at whole pixels, opaque,
        clipped to rectangles, an RGB or ARGB image): each row is composed in a small buffer and
        written into the target inside the clip's rectangles only, saving the frame's write, read
        back and copy (the framework's blit blends every pixel, even opaque ones). Returns false,
        drawing nothing, where it cannot: compose the frame and draw it then. */
    bool composeInto(juce::Graphics& g, const juce::Image& glow, const Band* bands, int numBands);

    /** After `composeInto`: fills `path` (window coordinates) in `colour` inside `area` and the
        clip's rectangles, pixel for pixel as the same fill into the frame before its copy. Filled
        through the window's clip instead, the renderer blends the first pixel at each rectangle's
        left edge with its single-pixel rounding, a level off where a span of partly covered pixels
        crosses it. Returns false, filling nothing, where the target cannot be written directly. */
    bool fillInto(juce::Graphics& g, const juce::Path& path, juce::Colour colour, juce::Rectangle<int> area) const;

    /** After `composeInto` and whatever the window drew over it: `shadeRows` on the window's image,
        inside the clip's rectangles, colour bytes only. Returns false, shading nothing, where the
        target cannot be written directly. */
    bool shadeInto(juce::Graphics& g, juce::Rectangle<int> area);

    /** The display's edge shading at its top (or bottom): black at alpha 89 at the edge, fading to
        none over `shadingHeight` rows, across `width`. */
    static void fillShading(juce::Graphics& g, juce::Rectangle<int> area, int width, bool top);
    static constexpr int shadingHeight = 64;

    /** Applies both shadings (top, then bottom) to rows [top, bottom) of the frame, with the
        renderer's own per-row alphas and blend. */
    void shadeRows(juce::Rectangle<int> area, int top, int bottom);

    /** Since the process started: layers composed straight into a window (`composeInto`), layers
        composed into the frame (`compose`), and direct writes refused for want of a target they can
        write. The direct paths depend on the framework's renderer, and losing them would show only
        as time: tests that put the real window on screen read these. Message thread. */
    struct PathCounts
    {
        int intoWindow = 0, intoFrame = 0, refused = 0;
    };
    static PathCounts pathCounts() noexcept;

private:
    void prepareColumns(int sourceWidth);
    void upsampleRows(const juce::Image::BitmapData& glow);
    void blendRow(juce::uint8* line, const juce::uint8* under, int y, const Band& band);
    /** Row `y` of the composed layer: the grid layer's own row, or `buffer` (a row's bytes) with the
        glow blended in. `bands` null: no glow. */
    const juce::uint8* composeRow(int y, juce::uint8* buffer, const Band* bands, int numBands, int glowHeight);
    /** `glow` is one to blend: then its rows are stretched to the frame's width. */
    bool prepareGlow(const juce::Image& glow, const Band* bands);
    void prepareShading(juce::Rectangle<int> area);

    /** The grid layer's row `y`. */
    const juce::uint8* gridLine(int y) const noexcept;

    juce::Image frame;
    // The grid layer's rows (3 bytes a pixel): inside the display area, and outside it.
    std::vector<juce::uint8> gridRow, blackRow;
    juce::Rectangle<int> gridArea;
    std::vector<int> gridColumns;

    // Per window column: the glow image's left source column and the right one's weight (0 … 255).
    int columnsForWidth = -1, columnsForSource = -1;
    std::vector<int> sourceColumn, nextColumn;
    std::vector<std::uint16_t> columnWeight;
    // The glow image's rows stretched to the window's width, before the vertical pass: per row the
    // colour in the frame's byte order (3 per pixel), and the alpha (1 per pixel).
    std::vector<std::uint8_t> colourRows, alphaRows;
    /** Per glow image row: whether all of it is transparent black. */
    std::vector<bool> clearRows;
    std::vector<std::uint64_t> wideRow;
    int rowsWidth = 0;

    // Per frame row: the alpha of the top and of the bottom shading, for `shadedArea`.
    std::vector<std::uint8_t> topShade, bottomShade;
    // One composed row on its way into the window's image.
    std::vector<juce::uint8> rowBuffer;
    juce::Rectangle<int> shadedArea;
    int shadedHeight = -1;
};
