#include "plugin/editor/DisplayBackground.h"

#include <algorithm>
#include <cstring>

namespace
{
/** The renderer's stepping of a source coordinate (24.8 fixed point) along a span of pixels. */
struct SpanStepper
{
    SpanStepper(int n1, int n2, int steps, int offset) noexcept : numSteps(steps)
    {
        step = (n2 - n1) / numSteps;
        remainder = modulo = (n2 - n1) % numSteps;
        n = n1 + offset;
        if (modulo <= 0)
        {
            modulo += numSteps;
            remainder += numSteps;
            --step;
        }
        modulo -= numSteps;
    }

    void next() noexcept
    {
        modulo += remainder;
        n += step;
        if (modulo > 0)
        {
            modulo -= numSteps;
            ++n;
        }
    }

    int n = 0;
    int numSteps, step = 0, modulo = 0, remainder = 0;
};

// Medium quality samples at pixel centres and moves the result back by half a source pixel.
constexpr float pixelCentre = 0.5f;
constexpr int halfSourcePixel = -128;

/** The multiplier the renderer applies to an image drawn with this opacity, 256 meaning none. */
std::uint32_t extraAlphaFor(float opacity) noexcept
{
    const auto alpha = static_cast<std::uint32_t>(juce::Colours::black.withAlpha(opacity).getAlpha());
    const auto level = (255u * (alpha + 1u)) >> 8;
    return level < 0xfe ? level : 256u;
}

juce::AffineTransform bandTransform(int width, int sourceWidth, const DisplayBackground::Band& band) noexcept
{
    return juce::AffineTransform::scale(static_cast<float>(width) / static_cast<float>(sourceWidth),
                                        static_cast<float>(band.destHeight) / static_cast<float>(band.sourceRows))
        .translated(0.0f, static_cast<float>(band.destY));
}
} // namespace

void DisplayBackground::setGrid(int width, int height, juce::Rectangle<int> area, const std::vector<int>& columns)
{
    width = std::max(1, width);
    height = std::max(1, height);
    if (grid.isValid() && grid.getWidth() == width && grid.getHeight() == height && area == gridArea &&
        columns == gridColumns)
        return;

    gridArea = area;
    gridColumns = columns;
    if (!frame.isValid() || frame.getWidth() != width || frame.getHeight() != height)
    {
        // Software images, so that their lines are plain packed rows of 3-byte pixels.
        grid = juce::Image(juce::Image::RGB, width, height, true, juce::SoftwareImageType());
        frame = juce::Image(juce::Image::RGB, width, height, true, juce::SoftwareImageType());
        columnsForWidth = -1;
    }
    juce::Graphics g(grid);
    g.fillAll(juce::Colours::black);
    g.setColour(juce::Colours::white.withAlpha(static_cast<juce::uint8>(64)));
    for (const int x : columns)
        g.fillRect(x, area.getY(), 1, area.getHeight());
}

void DisplayBackground::prepareColumns(int sourceWidth)
{
    const int width = frame.getWidth();
    if (columnsForWidth == width && columnsForSource == sourceWidth)
        return;
    columnsForWidth = width;
    columnsForSource = sourceWidth;
    sourceColumn.resize(static_cast<size_t>(width));
    nextColumn.resize(static_cast<size_t>(width));
    columnWeight.resize(static_cast<size_t>(width));

    // As the renderer starts a span at the left edge: the inverse transform of the first and
    // one-past-the-last pixel centre, then even steps between them.
    const auto inverse = bandTransform(width, sourceWidth, Band{0, 1, 0, 1, 1.0f}).inverted();
    float x1 = pixelCentre, y1 = pixelCentre, x2 = pixelCentre + static_cast<float>(width), y2 = pixelCentre;
    inverse.transformPoints(x1, y1, x2, y2);
    SpanStepper stepper(static_cast<int>(x1 * 256.0f), static_cast<int>(x2 * 256.0f), width, halfSourcePixel);
    const int maxX = sourceWidth - 1;
    for (size_t x = 0; x < static_cast<size_t>(width); ++x, stepper.next())
    {
        const int hiRes = stepper.n;
        const int lo = hiRes >> 8;
        if (lo >= 0 && lo < maxX)
        {
            sourceColumn[x] = lo;
            nextColumn[x] = lo + 1;
            columnWeight[x] = static_cast<std::uint16_t>(hiRes & 255);
        }
        else
        {
            // Past an edge the renderer repeats the edge column.
            sourceColumn[x] = nextColumn[x] = juce::jlimit(0, maxX, lo);
            columnWeight[x] = 0;
        }
    }
}

void DisplayBackground::upsampleRows(const juce::Image::BitmapData& glow)
{
    const int width = frame.getWidth();
    const auto pixels = static_cast<size_t>(width);
    rowsWidth = width;
    colourRows.resize(pixels * 3 * static_cast<size_t>(glow.height));
    alphaRows.resize(pixels * static_cast<size_t>(glow.height));

    const int channels[] = {juce::PixelARGB::indexA, juce::PixelARGB::indexR, juce::PixelARGB::indexG,
                            juce::PixelARGB::indexB};
    // Byte k of a frame pixel holds the colour channel outputChannel[k].
    int outputChannel[3]{};
    outputChannel[juce::PixelRGB::indexR] = channels[1];
    outputChannel[juce::PixelRGB::indexG] = channels[2];
    outputChannel[juce::PixelRGB::indexB] = channels[3];

    for (int row = 0; row < glow.height; ++row)
    {
        const juce::uint8* line = glow.getLinePointer(row);
        auto* colour = colourRows.data() + pixels * 3 * static_cast<size_t>(row);
        auto* alpha = alphaRows.data() + pixels * static_cast<size_t>(row);
        for (size_t x = 0; x < pixels; ++x)
        {
            const juce::uint8* left = line + sourceColumn[x] * glow.pixelStride;
            const juce::uint8* right = line + nextColumn[x] * glow.pixelStride;
            const std::uint32_t w = columnWeight[x];
            const std::uint32_t keep = 256u - w;
            for (size_t k = 0; k < 3; ++k)
                colour[x * 3 + k] = static_cast<std::uint8_t>(
                    (keep * left[outputChannel[k]] + w * right[outputChannel[k]] + 128u) >> 8);
            alpha[x] = static_cast<std::uint8_t>((keep * left[channels[0]] + w * right[channels[0]] + 128u) >> 8);
        }
    }
}

void DisplayBackground::compose(const juce::Image& glow, const Band* bands, int numBands, int top, int bottom)
{
    if (!frame.isValid())
        return;
    top = std::max(0, top);
    bottom = std::min(frame.getHeight(), bottom);
    const juce::Image::BitmapData out(frame, juce::Image::BitmapData::writeOnly);
    const juce::Image::BitmapData base(grid, juce::Image::BitmapData::readOnly);
    const auto lineBytes = static_cast<size_t>(frame.getWidth()) * 3;

    const bool withGlow = glow.isValid() && glow.getFormat() == juce::Image::ARGB && bands != nullptr;
    if (withGlow)
    {
        const juce::Image::BitmapData source(glow, juce::Image::BitmapData::readOnly);
        prepareColumns(source.width);
        upsampleRows(source);
    }

    for (int y = top; y < bottom; ++y)
    {
        const Band* band = nullptr;
        if (withGlow)
            for (int b = 0; b < numBands; ++b)
                if (bands[b].sourceRows > 0 && bands[b].destHeight > 0 && y >= bands[b].destY &&
                    y < bands[b].destY + bands[b].destHeight && bands[b].sourceY >= 0 &&
                    bands[b].sourceY + bands[b].sourceRows <= glow.getHeight())
                    band = bands + b;
        if (band != nullptr && band->opacity > 0.0f)
            blendRow(out.getLinePointer(y), base.getLinePointer(y), y, *band);
        else
            std::memcpy(out.getLinePointer(y), base.getLinePointer(y), lineBytes);
    }
}

void DisplayBackground::blendRow(juce::uint8* line, const juce::uint8* under, int y, const Band& band)
{
    const int maxRow = band.sourceRows - 1;
    // The source row pair and weight of this window row, as the renderer finds them.
    const auto inverse = bandTransform(frame.getWidth(), columnsForSource, band).inverted();
    float x1 = pixelCentre, y1 = static_cast<float>(y) + pixelCentre;
    float x2 = x1 + static_cast<float>(frame.getWidth()), y2 = y1;
    inverse.transformPoints(x1, y1, x2, y2);
    const int hiRes = static_cast<int>(y1 * 256.0f) + halfSourcePixel;
    const int lo = hiRes >> 8;
    int row0 = 0, row1 = 0;
    std::uint32_t w = 0;
    if (lo >= 0 && lo < maxRow)
    {
        row0 = lo;
        row1 = lo + 1;
        w = static_cast<std::uint32_t>(hiRes & 255);
    }
    else
        row0 = row1 = juce::jlimit(0, maxRow, lo);
    row0 += band.sourceY;
    row1 += band.sourceY;
    const auto keep = static_cast<std::uint16_t>(256u - w);
    const auto weight = static_cast<std::uint16_t>(w);
    const auto extra = static_cast<std::uint16_t>(extraAlphaFor(band.opacity));

    const auto pixels = static_cast<size_t>(rowsWidth);
    const std::uint8_t* h0 = colourRows.data() + pixels * 3 * static_cast<size_t>(row0);
    const std::uint8_t* h1 = colourRows.data() + pixels * 3 * static_cast<size_t>(row1);
    const size_t count = pixels * 3;
    // Over black, the renderer's blend leaves the opacity-scaled source: no clamp is needed. Every
    // intermediate fits 16 bits (weights sum to 256, values are 8 bits), so this vectorises well.
    for (size_t i = 0; i < count; ++i)
    {
        const auto c = static_cast<std::uint16_t>(static_cast<std::uint16_t>(keep * h0[i] + weight * h1[i] + 128) >> 8);
        line[i] = static_cast<juce::uint8>(static_cast<std::uint16_t>(extra * c) >> 8);
    }

    // The grid lines are the layer's only pixels that are not black: the full blend there.
    if (y < gridArea.getY() || y >= gridArea.getBottom())
        return;
    const std::uint8_t* a0 = alphaRows.data() + pixels * static_cast<size_t>(row0);
    const std::uint8_t* a1 = alphaRows.data() + pixels * static_cast<size_t>(row1);
    for (const int x : gridColumns)
    {
        if (x < 0 || x >= rowsWidth)
            continue;
        const auto i = static_cast<size_t>(x);
        const auto alpha = static_cast<std::uint32_t>(keep * a0[i] + weight * a1[i] + 128) >> 8;
        const std::uint32_t inverseAlpha = 256u - ((extra * alpha) >> 8);
        for (size_t k = 0; k < 3; ++k)
        {
            const std::uint32_t v = line[i * 3 + k] + ((under[i * 3 + k] * inverseAlpha) >> 8);
            line[i * 3 + k] = static_cast<juce::uint8>(std::min(255u, v));
        }
    }
}
