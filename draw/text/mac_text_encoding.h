// Picture text bytes to Unicode, by the published tables of the Mac's encodings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "draw/text/mac_font_map.h"

// One byte of Mac OS Roman (0x00..0x7F is ASCII; 0xF0, the Apple logo, is U+F8FF in
// the private use area, as Apple's own table maps it).
char32_t MacRomanToUnicode(uint8_t byte);

// Decodes runs of text. Japanese double-byte characters go through the C library's
// Shift-JIS table (JIS X 0208, which MacJapanese's double bytes are); the single
// bytes where MacJapanese differs from Shift-JIS (yen, overline, backslash, no-break
// space, ©, ™, …) come from Apple's table here. Apple's own additions to the
// double-byte rows (vertical forms, circled digits in rows 0x85..0x88 and 0xEB..0xED)
// have no JIS code: they come out as U+FFFD, and the renderer draws nothing for them.
class MacTextDecoder {
public:
    MacTextDecoder();
    ~MacTextDecoder();
    MacTextDecoder(const MacTextDecoder&) = delete;
    MacTextDecoder& operator=(const MacTextDecoder&) = delete;

    // Roman and Japanese give Unicode; Symbol gives the bytes themselves, which are
    // codes of the symbol font's own built-in encoding.
    std::u32string Decode(MacScript script, std::string_view bytes);

private:
    char32_t JisPair(uint8_t lead, uint8_t trail);
    void* m_sjis = nullptr;  // iconv_t, opened on first use
    bool m_sjisTried = false;
};
