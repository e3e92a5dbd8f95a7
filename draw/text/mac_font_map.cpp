#include "draw/text/mac_font_map.h"

#include <array>
#include <cstddef>

#include "base/ascii_case.h"

namespace {

using G = GenericFamily;
using S = MacScript;

// Font numbers from the Mac's standard numbering (the ROM and System fonts, then
// the LaserWriter families). The stand-ins for the LaserWriter families are the URW
// base 35, drawn to the same widths; the screen fonts go to the nearest generic kind.
constexpr std::array kMacFonts = {
    MacFontEntry{"Chicago", 0, "", G::Sans, S::Roman},
    MacFontEntry{"New York", 2, "", G::Serif, S::Roman},
    MacFontEntry{"Geneva", 3, "", G::Sans, S::Roman},
    MacFontEntry{"Monaco", 4, "", G::Mono, S::Roman},
    MacFontEntry{"Venice", 5, "", G::Serif, S::Roman},
    MacFontEntry{"London", 6, "", G::Serif, S::Roman},
    MacFontEntry{"Athens", 7, "", G::Serif, S::Roman},
    MacFontEntry{"San Francisco", 8, "", G::Sans, S::Roman},
    MacFontEntry{"Toronto", 9, "", G::Serif, S::Roman},
    MacFontEntry{"Cairo", 11, "", G::Sans, S::Roman},
    MacFontEntry{"Los Angeles", 12, "", G::Sans, S::Roman},
    MacFontEntry{"Zapf Dingbats", 13, "D050000L", G::Sans, S::Symbol},
    MacFontEntry{"Bookman", 14, "URW Bookman", G::Serif, S::Roman},
    MacFontEntry{"Helvetica Narrow", 15, "Nimbus Sans Narrow,Nimbus Sans", G::Sans, S::Roman},
    MacFontEntry{"Palatino", 16, "P052", G::Serif, S::Roman},
    MacFontEntry{"Zapf Chancery", 18, "Z003", G::Serif, S::Roman},
    MacFontEntry{"Times", 20, "Nimbus Roman,Liberation Serif", G::Serif, S::Roman},
    MacFontEntry{"Helvetica", 21, "Nimbus Sans,Liberation Sans", G::Sans, S::Roman},
    MacFontEntry{"Courier", 22, "Nimbus Mono PS,Liberation Mono", G::Mono, S::Roman},
    MacFontEntry{"Symbol", 23, "Standard Symbols PS", G::Serif, S::Symbol},
    MacFontEntry{"Mobile", 24, "", G::Sans, S::Roman},
    MacFontEntry{"Taliesin", 24, "", G::Sans, S::Roman},
    MacFontEntry{"Avant Garde", 33, "URW Gothic", G::Sans, S::Roman},
    MacFontEntry{"New Century Schoolbook", 34, "C059", G::Serif, S::Roman},
    // The same LaserWriter families under the names their PostScript fonts carry.
    MacFontEntry{"ITC Zapf Dingbats", -1, "D050000L", G::Sans, S::Symbol},
    MacFontEntry{"ITC Bookman", -1, "URW Bookman", G::Serif, S::Roman},
    MacFontEntry{"ITC Avant Garde Gothic", -1, "URW Gothic", G::Sans, S::Roman},
    MacFontEntry{"ITC Zapf Chancery", -1, "Z003", G::Serif, S::Roman},
    MacFontEntry{"Palatino Linotype", -1, "P052", G::Serif, S::Roman},
    MacFontEntry{"Times Roman", -1, "Nimbus Roman,Liberation Serif", G::Serif, S::Roman},
    // Later system and application fonts: the metric twins Debian ships where there
    // are any, the generic kind otherwise.
    MacFontEntry{"Times New Roman", -1, "Liberation Serif,Nimbus Roman", G::Serif, S::Roman},
    MacFontEntry{"Arial", -1, "Liberation Sans,Nimbus Sans", G::Sans, S::Roman},
    MacFontEntry{"Courier New", -1, "Liberation Mono,Nimbus Mono PS", G::Mono, S::Roman},
    MacFontEntry{"Charcoal", -1, "", G::Sans, S::Roman},
    MacFontEntry{"Espy Sans", -1, "", G::Sans, S::Roman},
    MacFontEntry{"Gadget", -1, "", G::Sans, S::Roman},
    MacFontEntry{"Sand", -1, "", G::Sans, S::Roman},
    MacFontEntry{"Techno", -1, "", G::Sans, S::Roman},
    MacFontEntry{"Textile", -1, "", G::Sans, S::Roman},
    MacFontEntry{"Capitals", -1, "", G::Serif, S::Roman},
    MacFontEntry{"Skia", -1, "", G::Sans, S::Roman},
    MacFontEntry{"Lucida Grande", -1, "", G::Sans, S::Roman},
    MacFontEntry{"Verdana", -1, "DejaVu Sans", G::Sans, S::Roman},
    MacFontEntry{"Georgia", -1, "", G::Serif, S::Roman},
    MacFontEntry{"Monotype Corsiva", -1, "Z003", G::Serif, S::Roman},
    // Japanese: the System's Osaka and the usual Mincho (serif) and Gothic (sans)
    // faces, all to the IPA fonts.
    MacFontEntry{"Osaka", 16384, "IPAPGothic,IPAGothic", G::Sans, S::Japanese},
    MacFontEntry{"Osaka\xEF\xBC\x8D\xE7\xAD\x89\xE5\xB9\x85", -1, "IPAGothic", G::Mono, S::Japanese},  // Osaka－等幅
    MacFontEntry{"\xE7\xB4\xB0\xE6\x98\x8E\xE6\x9C\x9D\xE4\xBD\x93", -1, "IPAPMincho,IPAMincho", G::Serif, S::Japanese},  // 細明朝体
    MacFontEntry{"\xE4\xB8\xAD\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF\xE4\xBD\x93", -1, "IPAPGothic,IPAGothic", G::Sans, S::Japanese},  // 中ゴシック体
    MacFontEntry{"\xE5\xB9\xB3\xE6\x88\x90\xE6\x98\x8E\xE6\x9C\x9D", -1, "IPAPMincho,IPAMincho", G::Serif, S::Japanese},  // 平成明朝
    MacFontEntry{"\xE5\xB9\xB3\xE6\x88\x90\xE8\xA7\x92\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF", -1, "IPAPGothic,IPAGothic", G::Sans, S::Japanese},  // 平成角ゴシック
};

// The application font is a setting, not a font: Geneva unless the user changed it.
constexpr int32_t kApplicationFontId = 1;  // the application font, Geneva unless changed
constexpr int32_t kGenevaId = 3;

constexpr int32_t kFirstNonRomanFontId = 16384;
constexpr int32_t kFontIdsPerScript = 512;
constexpr int32_t kJapaneseScriptCode = 1;

bool Ignored(char c) { return c == ' ' || c == '-' || c == '_'; }

bool SameName(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    for (;;) {
        while (i < a.size() && Ignored(a[i])) ++i;
        while (j < b.size() && Ignored(b[j])) ++j;
        if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
        if (LowerAscii(a[i]) != LowerAscii(b[j])) return false;
        ++i, ++j;
    }
}

}  // namespace

const MacFontEntry* FindMacFontByName(std::string_view utf8Name) {
    for (const MacFontEntry& e : kMacFonts)
        if (SameName(e.macName, utf8Name)) return &e;
    return nullptr;
}

const MacFontEntry* FindMacFontById(int32_t fontId) {
    if (fontId == kApplicationFontId) fontId = kGenevaId;
    for (const MacFontEntry& e : kMacFonts)
        if (e.fontId == fontId) return &e;
    return nullptr;
}

MacScript ScriptOfFontId(int32_t fontId) {
    if (fontId < kFirstNonRomanFontId) return MacScript::Roman;
    const int32_t script = (fontId - kFirstNonRomanFontId) / kFontIdsPerScript + 1;
    return script == kJapaneseScriptCode ? MacScript::Japanese : MacScript::Roman;
}
