/*
 * Turns a family name, a generic kind or a character into one fontconfig query and returns the
 * font file that answers it. The public lookups hand their arguments to Match, which builds a
 * pattern, takes fontconfig's best candidate and then decides whether that candidate really meets
 * the request. The configuration is loaded by the first lookup and kept until destruction, while
 * the patterns live only within a single call.
 */
#include "draw/text/font_matcher.h"

#include <fontconfig/fontconfig.h>

#include "base/ascii_case.h"

namespace {

// Sans shares the final return, so a value outside the enumerators also yields "sans-serif".
const char* GenericName(GenericFamily g) {
    switch (g) {
    case GenericFamily::Serif: return "serif";
    case GenericFamily::Mono: return "monospace";
    case GenericFamily::Sans: break;
    }
    return "sans-serif";
}

}  // namespace

FontMatcher::FontMatcher() = default;

FontMatcher::~FontMatcher() {
    // Null when no lookup has run or the load failed.
    if (m_config) FcConfigDestroy(static_cast<FcConfig*>(m_config));
}

std::optional<FontMatch> FontMatcher::Family(std::string_view family, const FontRequest& request) {
    return Match(family, request, true);
}

std::optional<FontMatch> FontMatcher::Generic(GenericFamily generic, const FontRequest& request) {
    return Match(GenericName(generic), request, false);
}

std::optional<FontMatch> FontMatcher::Covering(char32_t code, GenericFamily generic, const FontRequest& request) {
    // Zero is Match's mark for "no character wanted"; passed on, it would skip the coverage test
    // and accept a font regardless of its glyphs.
    if (code == 0) return std::nullopt;
    return Match(GenericName(generic), request, false, code);
}

std::optional<FontMatch> FontMatcher::Match(std::string_view family, const FontRequest& request, bool exact,
                                            char32_t code) {
    if (!m_loaded) {
        // Set before the load, so a failed load is not retried and later calls stop at the null
        // check below.
        m_loaded = true;
        m_config = FcInitLoadConfigAndFonts();
    }
    auto* config = static_cast<FcConfig*>(m_config);
    if (!config) return std::nullopt;

    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return std::nullopt;
    // A string_view need not end in a null, which fontconfig's C strings require.
    const std::string name(family);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, request.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    if (request.japanese) FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    if (request.type1) FcPatternAddString(pattern, FC_FONTFORMAT, reinterpret_cast<const FcChar8*>("Type 1"));
    if (code != 0) {
        FcCharSet* wanted = FcCharSetCreate();
        if (wanted) {
            FcCharSetAddChar(wanted, code);
            FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
            // The pattern keeps its own hold on the set, so this releases only the local one.
            FcCharSetDestroy(wanted);
        }
    }
    // Both substitutions must run before the match: the configuration's rules edit the pattern
    // first, then defaults fill what is still unset.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* found = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!found) return std::nullopt;

    std::optional<FontMatch> match;
    FcChar8* file = nullptr;
    FcChar8* first = nullptr;
    if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch &&
        FcPatternGetString(found, FC_FAMILY, 0, &first) == FcResultMatch) {
        // A generic request starts out accepted; an exact one must earn it from an alias below, so
        // a substitute under another name ends as nothing.
        bool named = !exact;
        // A font lists its family under each of its names (IPAGothic is also its
        // Japanese name); any of them answers the request.
        FcChar8* alias = nullptr;
        for (int i = 0; exact && FcPatternGetString(found, FC_FAMILY, i, &alias) == FcResultMatch; ++i)
            if (EqualsNoCase(reinterpret_cast<const char*>(alias), family)) named = true;
        // fontconfig prefers a covering font but answers even when none covers.
        FcCharSet* has = nullptr;
        if (code != 0 && !(FcPatternGetCharSet(found, FC_CHARSET, 0, &has) == FcResultMatch && has &&
                           FcCharSetHasChar(has, code)))
            named = false;
        if (named) {
            FontMatch m;
            // file and first point into found, so they are copied into strings before it is
            // destroyed.
            m.file = reinterpret_cast<const char*>(file);
            // These values stand when the font's pattern lacks the property.
            int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
            FcPatternGetInteger(found, FC_INDEX, 0, &index);
            FcPatternGetInteger(found, FC_WEIGHT, 0, &weight);
            FcPatternGetInteger(found, FC_SLANT, 0, &slant);
            m.index = index;
            m.family = reinterpret_cast<const char*>(first);
            // fontconfig's own configuration may mark an upright regular face as bold
            // or oblique and ask for the effect to be made (embolden, a shear matrix):
            // then the file itself is not, and the renderer makes the style.
            FcBool embolden = FcFalse;
            FcMatrix* matrix = nullptr;
            const bool made = FcPatternGetBool(found, FC_EMBOLDEN, 0, &embolden) == FcResultMatch && embolden;
            // xy is the matrix's horizontal shear; a matrix that only scales has 0 there and
            // leaves italic alone.
            const bool sheared = FcPatternGetMatrix(found, FC_MATRIX, 0, &matrix) == FcResultMatch && matrix &&
                                 matrix->xy != 0;
            // A bold weight with embolden set gives false, the same weight without it true;
            // demibold already counts as bold, medium does not.
            m.bold = weight >= FC_WEIGHT_DEMIBOLD && !made;
            m.italic = slant != FC_SLANT_ROMAN && !sheared;
            match = std::move(m);
        }
    }
    FcPatternDestroy(found);
    return match;
}
