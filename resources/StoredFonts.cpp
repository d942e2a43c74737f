/*
 * Builds the editor's fonts once per module from font files embedded as byte arrays and hands them
 * out by const reference. The Face enum indexes both fontFiles and FontSet's vector, so a face's
 * position must match in both. Each public accessor calls get, whose function-local FontSet loads
 * every face on the first call and releases them in reverse order when the module unloads. A file
 * the platform cannot read yields a default juce::Font in its slot, so every face still resolves.
 */
#include "resources/StoredFonts.h"

#include "StoredFontData.h"

#include <vector>

namespace vnt::fonts
{
namespace
{
// Positions in the set, in the order the fonts are made (and, reversed, released).
enum Face
{
    RobotoMonoExtraLight,
    RobotoMonoThin,
    RobotoMonoSemiBold,
    MontserratBlack,
    MontserratBlackItalic,
    MontserratBold,
    MontserratBoldItalic,
    MontserratExtraBold,
    MontserratExtraBoldItalic,
    MontserratExtraLight,
    MontserratExtraLightItalic,
    MontserratItalic,
    MontserratLight,
    MontserratLightItalic,
    MontserratMedium,
    MontserratMediumItalic,
    MontserratRegular,
    MontserratSemiBold,
    MontserratSemiBoldItalic,
    MontserratThin,
    MontserratThinItalic,
    // Sizes fontFiles and the set; a new face needs an entry here and a row at the same position
    // in fontFiles.
    numFaces
};

// One embedded font file, given as its bytes and their count; makeFont widens the int count to
// size_t.
struct FontFile
{
    const char* data;
    int size;
};

// Indexed by Face.
const FontFile fontFiles[numFaces] = {
    {StoredFontData::RobotoMono_200ExtraLight_ttf, StoredFontData::RobotoMono_200ExtraLight_ttfSize},
    {StoredFontData::RobotoMono_100Thin_ttf, StoredFontData::RobotoMono_100Thin_ttfSize},
    {StoredFontData::RobotoMono_600SemiBold_ttf, StoredFontData::RobotoMono_600SemiBold_ttfSize},
    {StoredFontData::Montserrat_900Black_ttf, StoredFontData::Montserrat_900Black_ttfSize},
    {StoredFontData::Montserrat_900Black_Italic_ttf, StoredFontData::Montserrat_900Black_Italic_ttfSize},
    {StoredFontData::Montserrat_700Bold_ttf, StoredFontData::Montserrat_700Bold_ttfSize},
    {StoredFontData::Montserrat_700Bold_Italic_ttf, StoredFontData::Montserrat_700Bold_Italic_ttfSize},
    {StoredFontData::Montserrat_800ExtraBold_ttf, StoredFontData::Montserrat_800ExtraBold_ttfSize},
    {StoredFontData::Montserrat_800ExtraBold_Italic_ttf, StoredFontData::Montserrat_800ExtraBold_Italic_ttfSize},
    {StoredFontData::Montserrat_200ExtraLight_ttf, StoredFontData::Montserrat_200ExtraLight_ttfSize},
    {StoredFontData::Montserrat_200ExtraLight_Italic_ttf, StoredFontData::Montserrat_200ExtraLight_Italic_ttfSize},
    {StoredFontData::Montserrat_400Regular_Italic_ttf, StoredFontData::Montserrat_400Regular_Italic_ttfSize},
    {StoredFontData::Montserrat_300Light_ttf, StoredFontData::Montserrat_300Light_ttfSize},
    {StoredFontData::Montserrat_300Light_Italic_ttf, StoredFontData::Montserrat_300Light_Italic_ttfSize},
    {StoredFontData::Montserrat_500Medium_ttf, StoredFontData::Montserrat_500Medium_ttfSize},
    {StoredFontData::Montserrat_500Medium_Italic_ttf, StoredFontData::Montserrat_500Medium_Italic_ttfSize},
    {StoredFontData::Montserrat_400Regular_ttf, StoredFontData::Montserrat_400Regular_ttfSize},
    {StoredFontData::Montserrat_600SemiBold_ttf, StoredFontData::Montserrat_600SemiBold_ttfSize},
    {StoredFontData::Montserrat_600SemiBold_Italic_ttf, StoredFontData::Montserrat_600SemiBold_Italic_ttfSize},
    {StoredFontData::Montserrat_100Thin_ttf, StoredFontData::Montserrat_100Thin_ttfSize},
    {StoredFontData::Montserrat_100Thin_Italic_ttf, StoredFontData::Montserrat_100Thin_Italic_ttfSize},
};

// One set for the whole module, made on the first request rather than during static
// initialisation: registering memory fonts makes the platform scan its font folders (FreeType) or
// call GDI, neither of which belongs in a library's load routine, and a module that is only
// scanned or only processes audio never needs them. The function-local static makes the set once,
// safely against concurrent first calls, and releases it when the module unloads.
class FontSet
{
public:
    // Reserving first means the vector never reallocates during the loop, and the fonts are made
    // in Face order.
    FontSet()
    {
        fonts.reserve(numFaces);
        for (const auto& file : fontFiles)
            fonts.push_back(makeFont(file));
    }

    // Popping from the back releases the fonts last-made first, the reverse of the constructor's
    // order, rather than leaving the order to the vector's own destruction.
    ~FontSet()
    {
        while (!fonts.empty())
            fonts.pop_back();
    }

    // There is no bounds check, so `face` must be below numFaces; only the named faces are ever
    // passed in.
    const juce::Font& operator[](Face face) const { return fonts[static_cast<size_t>(face)]; }

private:
    static juce::Font makeFont(const FontFile& file)
    {
        // The font is registered from its in-memory bytes, with no file on disk involved.
        auto typeface = juce::Typeface::createSystemTypefaceFor(file.data, static_cast<size_t>(file.size));
        // Data the platform cannot read still leaves visible text in the default face.
        if (typeface == nullptr || typeface->getName().isEmpty())
            return juce::Font{};
        // The Font keeps the loaded typeface, so it draws the embedded face rather than one looked
        // up by name.
        return juce::Font{typeface};
    }

    // This always holds exactly numFaces entries, because makeFont returns a Font even when
    // loading fails, which keeps Face indices aligned.
    std::vector<juce::Font> fonts;

    // The set cannot be copied, so there is only ever the one static instance.
    JUCE_DECLARE_NON_COPYABLE(FontSet)
};

// The first call from any accessor loads all numFaces fonts, not just the one requested.
const juce::Font& get(Face face)
{
    static const FontSet set;
    // The reference stays valid until the module unloads and the static set is destroyed.
    return set[face];
}
} // namespace

// Each accessor below is this same lookup by its own Face value.
const juce::Font& robotoMonoExtraLight()
{
    return get(RobotoMonoExtraLight);
}
const juce::Font& robotoMonoThin()
{
    return get(RobotoMonoThin);
}
const juce::Font& robotoMonoSemiBold()
{
    return get(RobotoMonoSemiBold);
}
const juce::Font& montserratBlack()
{
    return get(MontserratBlack);
}
const juce::Font& montserratBlackItalic()
{
    return get(MontserratBlackItalic);
}
const juce::Font& montserratBold()
{
    return get(MontserratBold);
}
const juce::Font& montserratBoldItalic()
{
    return get(MontserratBoldItalic);
}
const juce::Font& montserratExtraBold()
{
    return get(MontserratExtraBold);
}
const juce::Font& montserratExtraBoldItalic()
{
    return get(MontserratExtraBoldItalic);
}
const juce::Font& montserratExtraLight()
{
    return get(MontserratExtraLight);
}
const juce::Font& montserratExtraLightItalic()
{
    return get(MontserratExtraLightItalic);
}
// This slot holds the regular-weight (400) italic file, which pairs with montserratRegular.
const juce::Font& montserratItalic()
{
    return get(MontserratItalic);
}
const juce::Font& montserratLight()
{
    return get(MontserratLight);
}
const juce::Font& montserratLightItalic()
{
    return get(MontserratLightItalic);
}
const juce::Font& montserratMedium()
{
    return get(MontserratMedium);
}
const juce::Font& montserratMediumItalic()
{
    return get(MontserratMediumItalic);
}
const juce::Font& montserratRegular()
{
    return get(MontserratRegular);
}
const juce::Font& montserratSemiBold()
{
    return get(MontserratSemiBold);
}
const juce::Font& montserratSemiBoldItalic()
{
    return get(MontserratSemiBoldItalic);
}
const juce::Font& montserratThin()
{
    return get(MontserratThin);
}
const juce::Font& montserratThinItalic()
{
    // Like every accessor here, this returns the shared font at its default height, to be copied
    // before its height is changed.
    return get(MontserratThinItalic);
}
} // namespace vnt::fonts
