/*
 * Reads back what an on-screen window shows, pixel by pixel, so tests can check drawn output. On
 * Linux, Impl loads Xlib at run time and opens its own connection to the display named by the
 * environment. grab() then flushes that connection, fetches the window's pixels with XGetImage and
 * converts each one through the image's colour masks into a juce::Image. On other platforms
 * isAvailable() is false and grab() returns an empty image.
 */
#include "WindowPixels.h"

#if JUCE_LINUX
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#endif

#include <type_traits>

namespace test
{
#if JUCE_LINUX
// Xlib is reached by loading it, as the framework reaches it, so the test binary needs no Xlib at
// link time. The connection is the test's own: what it reads is what the display holds.
struct WindowPixels::Impl
{
    Impl()
    {
        // If the library or any of the four functions is missing, the constructor returns early
        // with display still null, and that is what isAvailable() reports.
        x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL);
        if (x11 == nullptr)
            return;
        // The cast takes its type from the field passed in, so each function pointer gets the
        // signature its declaration gives it.
        const auto load = [this](const char* name, auto& fn)
        { fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(x11, name)); };
        load("XOpenDisplay", openDisplay);
        load("XCloseDisplay", closeDisplay);
        load("XSync", sync);
        load("XGetImage", getImage);
        if (openDisplay == nullptr || closeDisplay == nullptr || sync == nullptr || getImage == nullptr)
            return;
        display = openDisplay(nullptr);
    }

    ~Impl()
    {
        // Only a connection that was opened is closed.
        if (display != nullptr)
            closeDisplay(display);
    }

    /** The position of the lowest set bit of a colour mask, and its width. */
    static void maskShape(unsigned long mask, int& shift, int& bits)
    {
        // For example, a mask of 0xF800 gives shift 11 and bits 5; a zero mask gives 0 and 0,
        // which channel() turns into 0.
        shift = 0;
        bits = 0;
        if (mask == 0)
            return;
        while ((mask & 1) == 0)
        {
            mask >>= 1;
            ++shift;
        }
        while ((mask & 1) != 0)
        {
            mask >>= 1;
            ++bits;
        }
    }

    static juce::uint8 channel(unsigned long pixel, int shift, int bits)
    {
        if (bits == 0)
            return 0;
        const auto value = (pixel >> shift) & ((1ul << bits) - 1);
        // Scales a channel to 8 bits: wider channels keep their top 8 bits, and narrower ones are
        // stretched so the largest value maps to 255, e.g. 31 of 5 bits gives 31 x 255 / 31 = 255.
        return static_cast<juce::uint8>(bits >= 8 ? value >> (bits - 8) : value * 255 / ((1ul << bits) - 1));
    }

    void* x11 = nullptr;
    Display* display = nullptr;
    Display* (*openDisplay)(const char*) = nullptr;
    int (*closeDisplay)(Display*) = nullptr;
    int (*sync)(Display*, Bool) = nullptr;
    XImage* (*getImage)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int) = nullptr;
};

WindowPixels::WindowPixels() : impl(std::make_unique<Impl>()) {}
WindowPixels::~WindowPixels() = default;

bool WindowPixels::isAvailable() const
{
    return impl->display != nullptr;
}

juce::Image WindowPixels::grab(juce::Component& window)
{
    auto* peer = window.getPeer();
    // An empty image comes back when there is no display, when the window has no peer because it
    // is not on the desktop, or when it has no area.
    if (!isAvailable() || peer == nullptr || window.getWidth() <= 0 || window.getHeight() <= 0)
        return {};
    const auto w = static_cast<unsigned>(window.getWidth());
    const auto h = static_cast<unsigned>(window.getHeight());
    // Whatever the framework sent the display before is there once the display has answered us.
    impl->sync(impl->display, False);
    // The peer's native handle is the X window. ZPixmap with AllPlanes yields one packed value per
    // pixel, read from the top-left corner at the component's size.
    auto* image = impl->getImage(impl->display, reinterpret_cast<Window>(peer->getNativeHandle()), 0, 0, w, h,
                                 AllPlanes, ZPixmap);
    if (image == nullptr)
        return {};
    int rs = 0, rb = 0, gs = 0, gb = 0, bs = 0, bb = 0;
    Impl::maskShape(image->red_mask, rs, rb);
    Impl::maskShape(image->green_mask, gs, gb);
    Impl::maskShape(image->blue_mask, bs, bb);

    // The last argument leaves the image uncleared, since every pixel is written below.
    juce::Image result(juce::Image::RGB, static_cast<int>(w), static_cast<int>(h), false);
    {
        // The BitmapData lives in this inner block so its writes are finished before result is
        // returned.
        const juce::Image::BitmapData data(result, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < static_cast<int>(h); ++y)
            for (int x = 0; x < static_cast<int>(w); ++x)
            {
                const auto pixel = image->f.get_pixel(image, x, y);
                data.setPixelColour(x, y,
                                    juce::Colour(Impl::channel(pixel, rs, rb), Impl::channel(pixel, gs, gb),
                                                 Impl::channel(pixel, bs, bb)));
            }
    }
    // The XImage is freed through its own function table once every pixel has been copied.
    image->f.destroy_image(image);
    return result;
}
#else
// An empty Impl keeps the unique_ptr's type complete on other platforms.
struct WindowPixels::Impl
{
};

WindowPixels::WindowPixels() : impl(std::make_unique<Impl>()) {}
WindowPixels::~WindowPixels() = default;

bool WindowPixels::isAvailable() const
{
    return false;
}

juce::Image WindowPixels::grab(juce::Component&)
{
    return {};
}
#endif
} // namespace test
