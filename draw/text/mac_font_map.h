// The classic Mac fonts and what stands in for each on this machine: one table
// (mac_font_map.cpp), looked up by the picture's font name or by font number.
#pragma once

#include <cstdint>
#include <string_view>

// How a font's bytes become characters.
enum class MacScript : uint8_t {
    Roman,      // Mac OS Roman
    Japanese,   // MacJapanese (Shift-JIS with Apple's single bytes)
    Symbol,     // the font's own built-in encoding (Symbol, Zapf Dingbats)
};

// The kind of family fontconfig is asked for when none of the named stand-ins is
// installed.
enum class GenericFamily : uint8_t { Sans, Serif, Mono };

struct MacFontEntry {
    std::string_view macName;      // as the Mac names it (UTF-8)
    int32_t fontId;                // the standard font number, or -1
    // Families to ask fontconfig for, best first, separated by commas; empty for the
    // classic screen fonts that have no metric twin, which take the generic family.
    std::string_view substitutes;
    GenericFamily generic;
    MacScript script;
};

// The entry for a font name (ASCII letters compared without case; spaces and
// hyphens ignored, so "NewYork" and "New York" meet), or nullptr.
const MacFontEntry* FindMacFontByName(std::string_view utf8Name);
// The entry for a standard font number, or nullptr.
const MacFontEntry* FindMacFontById(int32_t fontId);
// The script of a font number by the Mac's numbering: ids from 16384 to 32767 are
// non-Roman fonts in blocks of 512 per script; 16384..16895 is Japanese.
MacScript ScriptOfFontId(int32_t fontId);
