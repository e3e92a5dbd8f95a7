// Picture bytes to Unicode: Mac OS Roman against Apple's published table and the C
// library's own Macintosh table; MacJapanese against the JIS code charts.
#include <gtest/gtest.h>

#include <iconv.h>

#include "draw/text/mac_text_encoding.h"

namespace {

// The C library's "MACINTOSH" table, an independent copy of the same encoding.
char32_t LibcMacintosh(uint8_t byte) {
    iconv_t cd = iconv_open("UTF-32BE", "MACINTOSH");
    if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
    char in = static_cast<char>(byte);
    unsigned char out[4] = {};
    char* ip = &in;
    char* op = reinterpret_cast<char*>(out);
    size_t il = 1, ol = 4;
    const size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1) || ol != 0) return 0;
    return (char32_t{out[0]} << 24) | (char32_t{out[1]} << 16) | (char32_t{out[2]} << 8) | out[3];
}

TEST(MacRoman, SpotChecksAgainstApplesTable) {
    struct Case {
        uint8_t byte;
        char32_t unicode;
    };
    const Case cases[] = {
        {0x41, U'A'},    {0x80, 0x00C4},  // Ä
        {0x8E, 0x00E9},                   // é
        {0xA5, 0x2022},                   // •
        {0xA8, 0x00AE},  {0xAA, 0x2122},  // ® ™
        {0xC9, 0x2026},  {0xCA, 0x00A0},  // … no-break space
        {0xD0, 0x2013},  {0xD1, 0x2014},  // – —
        {0xD2, 0x201C},  {0xD3, 0x201D},  // “ ”
        {0xD5, 0x2019},  {0xDB, 0x20AC},  // ’ €
        {0xC6, 0x2206},                   // ∆ increment
        {0xDE, 0xFB01},                   // ﬁ
        {0xF0, 0xF8FF},                   // the Apple logo, private use
        {0xF5, 0x0131},  {0xFF, 0x02C7},  // ı ˇ
    };
    for (const Case& c : cases) EXPECT_EQ(MacRomanToUnicode(c.byte), c.unicode) << std::hex << int{c.byte};
}

TEST(MacRoman, EveryByteAgreesWithTheCLibraryTable) {
    if (LibcMacintosh(0x41) != U'A') GTEST_SKIP() << "the C library has no MACINTOSH table";
    for (int b = 0; b < 256; ++b) {
        // The two codes where the tables differ by design: the C library puts the
        // Apple logo at another private-use code than Apple does, and reads 0xC6 as
        // the Greek capital delta where Apple's table has the increment sign (checked
        // below).
        if (b == 0xF0 || b == 0xC6) continue;
        EXPECT_EQ(MacRomanToUnicode(static_cast<uint8_t>(b)), LibcMacintosh(static_cast<uint8_t>(b)))
            << "byte 0x" << std::hex << b;
    }
}

TEST(MacTextDecoder, RomanRunDecodesEachByte) {
    MacTextDecoder d;
    EXPECT_EQ(d.Decode(MacScript::Roman, "Caf\x8E \xD2x\xD3"), U"Caf\u00E9 \u201Cx\u201D");
}

TEST(MacTextDecoder, JapaneseDoubleAndSingleBytes) {
    MacTextDecoder d;
    // Hiragana a, i (row 4), and the kanji 日本語 (JIS 0x467C, 0x4B5C, 0x386C).
    EXPECT_EQ(d.Decode(MacScript::Japanese, "\x82\xA0\x82\xA2\x93\xFA\x96\x7B\x8C\xEA"), U"\u3042\u3044\u65E5\u672C\u8A9E");
    // Half-width katakana a (0xB1), ASCII, and MacJapanese's own single bytes: yen at
    // 0x5C, backslash at 0x80, copyright, trade mark and ellipsis at 0xFD..0xFF.
    EXPECT_EQ(d.Decode(MacScript::Japanese, "\xB1Z\x5C\x80\xFD\xFE\xFF"), U"\uFF71Z\u00A5\\\u00A9\u2122\u2026");
}

TEST(MacTextDecoder, JapaneseLeadByteWithoutTrailIsOneUnknownCharacter) {
    MacTextDecoder d;
    // A lead byte followed by a byte that cannot trail it, and a lead byte at the end.
    EXPECT_EQ(d.Decode(MacScript::Japanese, std::string_view("\x82\x0D" "A\x93", 4)), U"\uFFFD\rA\uFFFD");
    // A double byte with no JIS character (an Apple addition) is unknown too, and the
    // characters after it are intact.
    EXPECT_EQ(d.Decode(MacScript::Japanese, "\x85\x40\x82\xA0"), U"\uFFFD\u3042");
}

TEST(MacTextDecoder, SymbolBytesAreTheFontsOwnCodes) {
    MacTextDecoder d;
    EXPECT_EQ(d.Decode(MacScript::Symbol, "ab\xD2"), U"ab\u00D2");
}

}  // namespace
