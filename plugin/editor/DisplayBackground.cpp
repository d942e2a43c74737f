#include "plugin/editor/DisplayBackground.h"

#include "plugin/editor/GlowRowKernel.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <optional>
#include <tuple>
#include <utility>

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

// The direct paths below are the one place that reaches into the framework's software renderer:
// its protected state stack, the saved state's members (image, clip, transform, fill type), the
// clip's rectangle list and the edge table's solid fillers. They are checked against one version.
#if JUCE_MAJOR_VERSION != 7 || JUCE_MINOR_VERSION != 0 || JUCE_BUILDNUMBER != 5
#error "DisplayBackground reaches into JUCE 7.0.5's software renderer. Before allowing another version, verify \
LowLevelGraphicsSoftwareRenderer::stack, RenderingHelpers::SoftwareRendererSavedState (image, clip, transform, \
fillType), its RectangleListRegion's clip, and EdgeTableFillers::SolidColour against the new sources, and run the \
DisplayBackground tests, whose on-screen test fails if the window's paint falls back to the framework's copy."
#endif

/** The software renderer's current state: what it draws into, where, and through which clip.
    Reached through a pointer to the renderer's protected state stack. */
struct SoftwareRendererState : juce::LowLevelGraphicsSoftwareRenderer
{
    using State = juce::RenderingHelpers::SoftwareRendererSavedState;

    static State* of(juce::LowLevelGraphicsContext& context)
    {
        auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*>(&context);
        if (renderer == nullptr)
            return nullptr;
        auto stack = &SoftwareRendererState::stack;
        return (renderer->*stack).operator->();
    }

    /** The clip's rectangles where the target's rows can be written directly: whole pixels (a
        translation only) into an RGB or ARGB image. Null otherwise. */
    static const State::RectangleListRegionType* rectanglesOf(const State* state)
    {
        if (state == nullptr || state->clip == nullptr || !state->transform.isOnlyTranslated)
            return nullptr;
        const auto format = state->image.getFormat();
        if (format != juce::Image::RGB && format != juce::Image::ARGB)
            return nullptr;
        return dynamic_cast<const State::RectangleListRegionType*>(state->clip.get());
    }
};

std::atomic<int> composedIntoWindow{0}, composedIntoFrame{0}, directWritesRefused{0};

bool refuse() noexcept
{
    directWritesRefused.fetch_add(1, std::memory_order_relaxed);
    return false;
}

/** The window's image as the direct paths write it: its rows, the clip's rectangles and the
    origin, where the renderer's state allows it (see `rectanglesOf`) and the rows are packed
    3- or 4-byte pixels. */
struct DirectTarget
{
    explicit DirectTarget(juce::Graphics& g)
        : state(SoftwareRendererState::of(g.getInternalContext())),
          rectangles(SoftwareRendererState::rectanglesOf(state))
    {
        if (rectangles == nullptr)
            return;
        rgb = state->image.getFormat() == juce::Image::RGB;
        data.emplace(state->image, juce::Image::BitmapData::readWrite);
        if (data->pixelStride != (rgb ? 3 : 4))
            rectangles = nullptr;
    }

    bool isValid() const noexcept { return rectangles != nullptr; }
    /** For a valid target: the state, the clip's rectangles, the image's rows and whether they are
        3-byte pixels. */
    auto parts() const noexcept { return std::forward_as_tuple(state, rectangles, *data, rgb); }

    SoftwareRendererState::State* state;
    const SoftwareRendererState::State::RectangleListRegionType* rectangles;
    std::optional<juce::Image::BitmapData> data;
    bool rgb = false;
};

/** The renderer's solid fill of an edge table, limited to a list of rectangles (and to the target
    image). The pixels inside get exactly the calls (and so the rounding) the unclipped fill gives
    them. */
template <class PixelType> class ClippedSolidFill
{
public:
    ClippedSolidFill(const juce::Image::BitmapData& target, juce::PixelARGB fillColour,
                     const juce::RectangleList<int>& clip) noexcept
        : fill(target, fillColour), rectangles(clip), limits(0, 0, target.width, target.height), data(target),
          opaque(fillColour.getAlpha() == 255 && target.pixelStride == static_cast<int>(sizeof(PixelType))),
          colour(fillColour)
    {
    }

    void setEdgeTableYPos(int y) noexcept
    {
        row = y;
        fill.setEdgeTableYPos(y);
        // The row's part of the clip, found once per row rather than for every span of it.
        numSpans = 0;
        for (const auto& rectangle : rectangles)
        {
            const auto r = rectangle.getIntersection(limits);
            if (y < r.getY() || y >= r.getBottom() || r.isEmpty())
                continue;
            if (numSpans == static_cast<int>(spans.size()))
            {
                numSpans = -1;
                break;
            }
            spans[static_cast<size_t>(numSpans++)] = {r.getX(), r.getRight()};
        }
    }

    void handleEdgeTablePixel(int x, int alpha) noexcept
    {
        forEachSpan(x, 1, [this, alpha](int from, int) { fill.handleEdgeTablePixel(from, alpha); });
    }

    void handleEdgeTablePixelFull(int x) noexcept
    {
        forEachSpan(x, 1, [this](int from, int) { fill.handleEdgeTablePixelFull(from); });
    }

    void handleEdgeTableLine(int x, int width, int alpha) noexcept
    {
        if (alpha >= 255)
            handleEdgeTableLineFull(x, width);
        else
            forEachSpan(x, width, [this, alpha](int from, int count) { fill.handleEdgeTableLine(from, count, alpha); });
    }

    void handleEdgeTableLineFull(int x, int width) noexcept
    {
        if (opaque)
        {
            // The renderer sets the pixels to the colour one at a time: the same bytes, stored in bulk.
            forEachSpan(x, width, [this](int from, int count) { setPixels(from, count); });
        }
        else
            forEachSpan(x, width, [this](int from, int count) { fill.handleEdgeTableLineFull(from, count); });
    }

private:
    void setPixels(int x, int count) noexcept
    {
        auto* first = reinterpret_cast<PixelType*>(data.getPixelPointer(x, row));
        first->set(colour);
        if constexpr (sizeof(PixelType) == 4)
        {
            std::uint32_t word;
            std::memcpy(&word, first, sizeof(word));
            std::fill_n(reinterpret_cast<std::uint32_t*>(first) + 1, count - 1, word);
        }
        else
        {
            // Packed pixels: the filled part copied onto the rest, doubling each time.
            auto* bytes = reinterpret_cast<juce::uint8*>(first);
            const auto total = static_cast<size_t>(count) * sizeof(PixelType);
            for (size_t done = sizeof(PixelType); done < total; done *= 2)
                std::memcpy(bytes + done, bytes, std::min(done, total - done));
        }
    }

    template <class Function> void forEachSpan(int x, int width, Function&& function) noexcept
    {
        auto clipTo = [&](int left, int right)
        {
            const int from = std::max(x, left);
            const int to = std::min(x + width, right);
            if (from < to)
                function(from, to - from);
        };
        if (numSpans >= 0)
        {
            for (int i = 0; i < numSpans; ++i)
                clipTo(spans[static_cast<size_t>(i)].first, spans[static_cast<size_t>(i)].second);
            return;
        }
        // A clip of more pieces on this row than the row keeps.
        for (const auto& rectangle : rectangles)
        {
            const auto r = rectangle.getIntersection(limits);
            if (row >= r.getY() && row < r.getBottom())
                clipTo(r.getX(), r.getRight());
        }
    }

    juce::RenderingHelpers::EdgeTableFillers::SolidColour<PixelType, false> fill;
    const juce::RectangleList<int>& rectangles;
    const juce::Rectangle<int> limits;
    const juce::Image::BitmapData& data;
    const bool opaque;
    const juce::PixelARGB colour;
    int row = 0;
    std::array<std::pair<int, int>, 8> spans{};
    int numSpans = 0; // -1: more than `spans` holds
};

/** Black at alpha 256 - `keep` over `count` colour bytes: what the renderer's blend leaves of them. */
void shadeSpan(juce::uint8* bytes, size_t count, std::uint16_t keep) noexcept
{
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<juce::uint8>(static_cast<std::uint16_t>(bytes[i] * keep) >> 8);
}

/** `shadeSpan` on the colour bytes of `count` opaque 4-byte pixels; they stay opaque. */
void shadeOpaquePixels(juce::PixelARGB* pixels, size_t count, std::uint16_t keep) noexcept
{
    // All bytes in one pass that vectorises, then the alphas put back.
    auto* bytes = reinterpret_cast<juce::uint8*>(pixels);
    shadeSpan(bytes, count * 4, keep);
    for (size_t i = 0; i < count; ++i)
        bytes[i * 4 + juce::PixelARGB::indexA] = 255;
}

/** `count` opaque pixels from 3-byte to 4-byte pixels: a byte shuffle where both pixel types keep
    their channels in the same byte order with the alpha last. */
void expandRow(juce::PixelARGB* to, const juce::PixelRGB* from, int count) noexcept
{
    static_assert(sizeof(juce::PixelRGB) == 3 && sizeof(juce::PixelARGB) == 4, "packed pixels");
    constexpr auto at = [](auto index) { return static_cast<int>(index); };
    constexpr bool sameOrder = JUCE_LITTLE_ENDIAN && at(juce::PixelRGB::indexR) == at(juce::PixelARGB::indexR) &&
                               at(juce::PixelRGB::indexG) == at(juce::PixelARGB::indexG) &&
                               at(juce::PixelRGB::indexB) == at(juce::PixelARGB::indexB) &&
                               at(juce::PixelARGB::indexA) == 3;
    if constexpr (sameOrder)
    {
        static const auto expand = glowrows::expandOpaque();
        expand(reinterpret_cast<juce::uint8*>(to), reinterpret_cast<const juce::uint8*>(from),
               static_cast<size_t>(std::max(0, count)));
        return;
    }
    for (int x = 0; x < count; ++x)
        to[x].set(from[x]);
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
    if (frame.isValid() && frame.getWidth() == width && frame.getHeight() == height && area == gridArea &&
        columns == gridColumns)
        return;

    gridArea = area;
    gridColumns = columns;
    if (!frame.isValid() || frame.getWidth() != width || frame.getHeight() != height)
    {
        // A software image, so that its lines are plain packed rows of 3-byte pixels.
        frame = juce::Image(juce::Image::RGB, width, height, true, juce::SoftwareImageType());
        columnsForWidth = -1;
    }
    // The layer has two kinds of rows only: black, and black with the lines where the display is.
    // One of each, drawn by the renderer, stays in the cache while every frame row is made from it.
    const auto lineBytes = static_cast<size_t>(width) * 3;
    blackRow.assign(lineBytes, 0);
    juce::Image row(juce::Image::RGB, width, 1, true, juce::SoftwareImageType());
    {
        juce::Graphics g(row);
        g.fillAll(juce::Colours::black);
        g.setColour(juce::Colours::white.withAlpha(static_cast<juce::uint8>(64)));
        for (const int x : columns)
            g.fillRect(x, 0, 1, 1);
    }
    const juce::Image::BitmapData data(row, juce::Image::BitmapData::readOnly);
    gridRow.assign(data.getLinePointer(0), data.getLinePointer(0) + lineBytes);
}

const juce::uint8* DisplayBackground::gridLine(int y) const noexcept
{
    return y >= gridArea.getY() && y < gridArea.getBottom() ? gridRow.data() : blackRow.data();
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
    clearRows.resize(static_cast<size_t>(glow.height));
    wideRow.resize(static_cast<size_t>(glow.width));

    for (int row = 0; row < glow.height; ++row)
    {
        const juce::uint8* line = glow.getLinePointer(row);
        auto* colour = colourRows.data() + pixels * 3 * static_cast<size_t>(row);
        auto* alpha = alphaRows.data() + pixels * static_cast<size_t>(row);
        bool clear = true;
        for (int x = 0; x < glow.width && clear; ++x)
        {
            const juce::uint8* pixel = line + x * glow.pixelStride;
            clear = (pixel[0] | pixel[1] | pixel[2] | pixel[3]) == 0;
        }
        clearRows[static_cast<size_t>(row)] = clear;
        if (clear)
        {
            std::memset(colour, 0, pixels * 3);
            std::memset(alpha, 0, pixels);
            continue;
        }
        // Each source pixel as four 16-bit lanes, in the frame's byte order then alpha, so that one
        // 64-bit multiply-add weighs all four channels at once (a lane never exceeds 65535).
        for (int x = 0; x < glow.width; ++x)
        {
            const juce::uint8* pixel = line + x * glow.pixelStride;
            std::uint64_t lanes = 0;
            lanes |= std::uint64_t{pixel[juce::PixelARGB::indexR]} << (16 * juce::PixelRGB::indexR);
            lanes |= std::uint64_t{pixel[juce::PixelARGB::indexG]} << (16 * juce::PixelRGB::indexG);
            lanes |= std::uint64_t{pixel[juce::PixelARGB::indexB]} << (16 * juce::PixelRGB::indexB);
            lanes |= std::uint64_t{pixel[juce::PixelARGB::indexA]} << 48;
            wideRow[static_cast<size_t>(x)] = lanes;
        }
        constexpr std::uint64_t rounding = 0x0080008000800080ull;
        for (size_t x = 0; x < pixels; ++x)
        {
            const std::uint64_t w = columnWeight[x];
            const std::uint64_t v = (256u - w) * wideRow[static_cast<size_t>(sourceColumn[x])] +
                                    w * wideRow[static_cast<size_t>(nextColumn[x])] + rounding;
            colour[x * 3] = static_cast<std::uint8_t>(v >> 8);
            colour[x * 3 + 1] = static_cast<std::uint8_t>(v >> 24);
            colour[x * 3 + 2] = static_cast<std::uint8_t>(v >> 40);
            alpha[x] = static_cast<std::uint8_t>(v >> 56);
        }
    }
}

bool DisplayBackground::prepareGlow(const juce::Image& glow, const Band* bands)
{
    if (!glow.isValid() || glow.getFormat() != juce::Image::ARGB || bands == nullptr)
        return false;
    const juce::Image::BitmapData source(glow, juce::Image::BitmapData::readOnly);
    prepareColumns(source.width);
    upsampleRows(source);
    return true;
}

const juce::uint8* DisplayBackground::composeRow(int y, juce::uint8* buffer, const Band* bands, int numBands,
                                                 int glowHeight)
{
    const Band* band = nullptr;
    if (bands != nullptr)
        for (int b = 0; b < numBands; ++b)
            if (bands[b].sourceRows > 0 && bands[b].destHeight > 0 && y >= bands[b].destY &&
                y < bands[b].destY + bands[b].destHeight && bands[b].sourceY >= 0 &&
                bands[b].sourceY + bands[b].sourceRows <= glowHeight)
                band = bands + b;
    if (band == nullptr || band->opacity <= 0.0f)
        return gridLine(y);
    blendRow(buffer, gridLine(y), y, *band);
    return buffer;
}

void DisplayBackground::compose(const juce::Image& glow, const Band* bands, int numBands, int top, int bottom)
{
    if (!frame.isValid())
        return;
    composedIntoFrame.fetch_add(1, std::memory_order_relaxed);
    top = std::max(0, top);
    bottom = std::min(frame.getHeight(), bottom);
    const juce::Image::BitmapData out(frame, juce::Image::BitmapData::writeOnly);
    const auto lineBytes = static_cast<size_t>(frame.getWidth()) * 3;

    const bool withGlow = prepareGlow(glow, bands);
    for (int y = top; y < bottom; ++y)
    {
        juce::uint8* line = out.getLinePointer(y);
        const juce::uint8* row = composeRow(y, line, withGlow ? bands : nullptr, numBands, glow.getHeight());
        if (row != line)
            std::memcpy(line, row, lineBytes);
    }
}

bool DisplayBackground::composeInto(juce::Graphics& g, const juce::Image& glow, const Band* bands, int numBands)
{
    const DirectTarget direct(g);
    if (!direct.isValid() || !frame.isValid() || !direct.state->fillType.isColour() ||
        direct.state->fillType.colour.getAlpha() != 255)
        return refuse();
    const auto& [state, rectangles, target, rgb] = direct.parts();
    composedIntoWindow.fetch_add(1, std::memory_order_relaxed);

    const bool withGlow = prepareGlow(glow, bands);
    rowBuffer.resize(static_cast<size_t>(frame.getWidth()) * 3);
    const auto origin = state->transform.offset;
    const auto area = frame.getBounds().translated(origin.x, origin.y).getIntersection(state->image.getBounds());
    const auto rows = rectangles->clip.getBounds().getIntersection(area);
    for (int y = rows.getY(); y < rows.getBottom(); ++y)
    {
        // Composed once, when the first of the rectangles on this row needs it.
        const juce::uint8* row = nullptr;
        for (const auto& clipped : rectangles->clip)
        {
            if (y < clipped.getY() || y >= clipped.getBottom())
                continue;
            const int left = std::max(clipped.getX(), area.getX());
            const int right = std::min(clipped.getRight(), area.getRight());
            if (left >= right)
                continue;
            if (row == nullptr)
                row =
                    composeRow(y - origin.y, rowBuffer.data(), withGlow ? bands : nullptr, numBands, glow.getHeight());
            const auto* from = reinterpret_cast<const juce::PixelRGB*>(row + 3 * (left - origin.x));
            auto* to = target.getPixelPointer(left, y);
            if (rgb)
                std::memcpy(to, from, static_cast<size_t>(right - left) * 3);
            else
                expandRow(reinterpret_cast<juce::PixelARGB*>(to), from, right - left);
        }
    }
    return true;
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
    if (clearRows[static_cast<size_t>(row0)] && clearRows[static_cast<size_t>(row1)])
    {
        // Nothing of the glow here: the grid layer shows as it is.
        std::memcpy(line, under, static_cast<size_t>(rowsWidth) * 3);
        return;
    }
    const auto keep = static_cast<std::uint16_t>(256u - w);
    const auto weight = static_cast<std::uint16_t>(w);
    const auto extra = static_cast<std::uint16_t>(extraAlphaFor(band.opacity));

    const auto pixels = static_cast<size_t>(rowsWidth);
    const std::uint8_t* h0 = colourRows.data() + pixels * 3 * static_cast<size_t>(row0);
    const std::uint8_t* h1 = colourRows.data() + pixels * 3 * static_cast<size_t>(row1);
    const size_t count = pixels * 3;
    // Over black, the renderer's blend leaves the opacity-scaled source: no clamp is needed.
    static const auto interpolate = glowrows::interpolateRow();
    interpolate(line, h0, h1, count, keep, weight, extra);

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

void DisplayBackground::fillShading(juce::Graphics& g, juce::Rectangle<int> area, int width, bool top)
{
    const auto shade = juce::Colours::black.withAlpha(static_cast<juce::uint8>(89));
    const auto edge = static_cast<float>(top ? area.getY() : area.getBottom());
    const auto inner = edge + static_cast<float>(top ? shadingHeight : -shadingHeight);
    g.setGradientFill(juce::ColourGradient(shade, 0.0f, edge, shade.withAlpha(0.0f), 0.0f, inner, false));
    g.fillRect(0, top ? area.getY() : area.getBottom() - shadingHeight, width, shadingHeight);
}

void DisplayBackground::prepareShading(juce::Rectangle<int> area)
{
    const int height = frame.getHeight();
    if (area != shadedArea || height != shadedHeight)
    {
        // The renderer's gradient, rendered once over transparent pixels, gives each row's alpha.
        shadedArea = area;
        shadedHeight = height;
        for (const bool isTop : {true, false})
        {
            juce::Image column(juce::Image::ARGB, 1, height, true, juce::SoftwareImageType());
            {
                juce::Graphics g(column);
                g.reduceClipRegion(area.withX(0).withWidth(1));
                fillShading(g, area, 1, isTop);
            }
            auto& alphas = isTop ? topShade : bottomShade;
            alphas.assign(static_cast<size_t>(height), 0);
            for (int y = 0; y < height; ++y)
                alphas[static_cast<size_t>(y)] = column.getPixelAt(0, y).getAlpha();
        }
    }
}

void DisplayBackground::shadeRows(juce::Rectangle<int> area, int top, int bottom)
{
    if (!frame.isValid())
        return;
    const int height = frame.getHeight();
    prepareShading(area);

    const juce::Image::BitmapData out(frame, juce::Image::BitmapData::readWrite);
    const auto count = static_cast<size_t>(out.width) * 3;
    top = std::max(0, top);
    bottom = std::min(height, bottom);
    for (const auto* alphas : {&topShade, &bottomShade})
        for (int y = top; y < bottom; ++y)
        {
            const auto alpha = (*alphas)[static_cast<size_t>(y)];
            if (alpha == 0)
                continue;
            // Black over the pixel: what the renderer's blend leaves of it.
            const auto keep = static_cast<std::uint16_t>(256 - alpha);
            shadeSpan(out.getLinePointer(y), count, keep);
        }
}

bool DisplayBackground::fillInto(juce::Graphics& g, const juce::Path& path, juce::Colour colour,
                                 juce::Rectangle<int> area) const
{
    const DirectTarget direct(g);
    if (!direct.isValid() || !frame.isValid())
        return refuse();
    const auto& [state, rectangles, target, rgb] = direct.parts();
    if (path.isEmpty())
        return true;

    // The edge table the frame's fill makes, in window coordinates and clipped to the clip's
    // bounds and the area only, then moved to the target by whole pixels.
    const auto origin = state->transform.offset;
    const auto clip = frame.getBounds()
                          .getIntersection(rectangles->clip.getBounds().translated(-origin.x, -origin.y))
                          .getIntersection(area);
    if (clip.isEmpty() || !path.getBounds().getSmallestIntegerContainer().intersects(clip))
        return true;
    juce::EdgeTable edges(clip, path, juce::AffineTransform());
    edges.translate(static_cast<float>(origin.x), origin.y);
    if (rgb)
    {
        ClippedSolidFill<juce::PixelRGB> fill(target, colour.getPixelARGB(), rectangles->clip);
        edges.iterate(fill);
    }
    else
    {
        ClippedSolidFill<juce::PixelARGB> fill(target, colour.getPixelARGB(), rectangles->clip);
        edges.iterate(fill);
    }
    return true;
}

bool DisplayBackground::shadeInto(juce::Graphics& g, juce::Rectangle<int> area)
{
    const DirectTarget direct(g);
    if (!direct.isValid() || !frame.isValid())
        return refuse();
    const auto& [state, rectangles, target, rgb] = direct.parts();
    prepareShading(area);

    const auto origin = state->transform.offset;
    const auto bounds = frame.getBounds().translated(origin.x, origin.y).getIntersection(state->image.getBounds());
    for (const auto& clipped : rectangles->clip)
    {
        const auto r = clipped.getIntersection(bounds);
        if (r.isEmpty())
            continue;
        const auto width = static_cast<size_t>(r.getWidth());
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (const auto* alphas : {&topShade, &bottomShade})
            {
                const auto alpha = (*alphas)[static_cast<size_t>(y - origin.y)];
                if (alpha == 0)
                    continue;
                const auto keep = static_cast<std::uint16_t>(256 - alpha);
                auto* line = target.getPixelPointer(r.getX(), y);
                if (rgb)
                    shadeSpan(line, width * 3, keep);
                else
                    shadeOpaquePixels(reinterpret_cast<juce::PixelARGB*>(line), width, keep);
            }
    }
    return true;
}

DisplayBackground::PathCounts DisplayBackground::pathCounts() noexcept
{
    return {composedIntoWindow.load(std::memory_order_relaxed), composedIntoFrame.load(std::memory_order_relaxed),
            directWritesRefused.load(std::memory_order_relaxed)};
}
