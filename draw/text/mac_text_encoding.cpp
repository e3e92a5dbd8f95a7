/*
 * Turns the bytes of a text run into UTF-32 code points, one script per call. Decode walks the run
 * from its first byte: Roman bytes go through a table, Symbol bytes pass unchanged, and Japanese
 * bytes are split into singles and lead/trail pairs. Pairs go to JisPair, which opens one iconv
 * descriptor on first need and keeps it until the decoder is destroyed. Bytes that cannot be
 * converted become U+FFFD, so decoding carries on past them.
 */
#include "draw/text/mac_text_encoding.h"

#include <array>
#include <iconv.h>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Mac OS Roman, 0x80..0xFF.
constexpr std::array<char16_t, 128> kMacRomanHigh = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,  // 0x80
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,  // 0x90
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,  // 0xA0
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,  // 0xB0
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,  // 0xC0
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,  // 0xD0
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,  // 0xE0
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,  // 0xF0
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

bool IsJisLead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
// A trail may also be an ASCII code or a lead value, so a byte's role depends on what precedes it:
// in 0x83 0x5C the second byte belongs to the pair and is no yen sign.
bool IsJisTrail(uint8_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// MacJapanese single bytes.
char32_t MacJapaneseSingle(uint8_t b) {
    switch (b) {
    case 0x5C: return 0x00A5;  // yen sign
    case 0x7E: return 0x203E;  // overline
    case 0x80: return 0x005C;  // backslash
    case 0xA0: return 0x00A0;
    case 0xFD: return 0x00A9;
    case 0xFE: return 0x2122;
    case 0xFF: return 0x2026;
    default: break;
    }
    if (b < 0x80) return b;
    // Both ranges run in the same order, so an offset is enough: 0xB1 gives 0xFF61 + 0x10 =
    // U+FF71.
    if (b >= 0xA1 && b <= 0xDF) return 0xFF61 + (b - 0xA1);  // half-width katakana
    // Only the lead byte values get this far, and Decode handles those before calling here.
    return kReplacement;
}

}  // namespace

char32_t MacRomanToUnicode(uint8_t byte) {
    return byte < 0x80 ? char32_t{byte} : char32_t{kMacRomanHigh[byte - 0x80]};
}

MacTextDecoder::MacTextDecoder() = default;

MacTextDecoder::~MacTextDecoder() {
    if (m_sjis) iconv_close(static_cast<iconv_t>(m_sjis));
}

char32_t MacTextDecoder::JisPair(uint8_t lead, uint8_t trail) {
    if (!m_sjisTried) {
        // Set before the open, so a failure is not retried for every pair; m_sjis then stays null
        // and each pair gives U+FFFD.
        m_sjisTried = true;
        // Naming the byte order keeps a byte order mark out of the output and fixes how the four
        // bytes are joined below.
        iconv_t cd = iconv_open("UTF-32BE", "SHIFT_JIS");
        // iconv_open reports failure as -1, not null; storing only a good descriptor lets the null
        // tests here and in the destructor work.
        if (cd != reinterpret_cast<iconv_t>(-1)) m_sjis = cd;
    }
    if (!m_sjis) return kReplacement;
    iconv_t cd = static_cast<iconv_t>(m_sjis);
    char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    unsigned char out[8] = {};
    char* inPtr = in;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t inLeft = sizeof in, outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state for each pair
    const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    // A pair counts only if both bytes were consumed and exactly one code point came out; out has
    // room for two, so a longer result shows up as 8 bytes.
    if (r == static_cast<size_t>(-1) || inLeft != 0 || sizeof out - outLeft != 4) return kReplacement;
    return (char32_t{out[0]} << 24) | (char32_t{out[1]} << 16) | (char32_t{out[2]} << 8) | out[3];
}

std::u32string MacTextDecoder::Decode(MacScript script, std::string_view bytes) {
    std::u32string out;
    // No byte yields more than one code point, so this is an upper bound.
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<uint8_t>(bytes[i]);
        switch (script) {
        case MacScript::Roman: out.push_back(MacRomanToUnicode(b)); break;
        case MacScript::Symbol: out.push_back(b); break;
        case MacScript::Japanese:
            if (IsJisLead(b)) {
                // A lead byte without its trail (the run cut in the middle of a
                // character) is one unknown character, and the next byte is read
                // afresh.
                if (i + 1 < bytes.size() && IsJisTrail(static_cast<uint8_t>(bytes[i + 1]))) {
                    out.push_back(JisPair(b, static_cast<uint8_t>(bytes[i + 1])));
                    ++i;
                } else {
                    out.push_back(kReplacement);
                }
            } else {
                out.push_back(MacJapaneseSingle(b));
            }
            break;
        }
    }
    return out;
}
