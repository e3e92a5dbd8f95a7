#include "jpeg/jpeg_code_skip.h"

#include <cstring>

#include "jpeg/band_decoder.h"

namespace {

constexpr uint32_t kWindow = 1u << kCodeSkipBits;

// The code at the start of window w (kCodeSkipBits bits), as the walk's reader would
// match it: the look-up's answer where it settles the code, else the match over the
// window's bits. Length 0 when no code lies within the window.
HuffSymbol SymbolOfWindow(const HuffLength* lengths, const HuffCode* codes, const uint16_t* lookup, uint32_t w) {
    const uint32_t entry = lookup[w >> (kCodeSkipBits - kHuffLookupBits)];
    if (entry != 0) return HuffSymbol{static_cast<int>(entry & 0x1FF) - 1, static_cast<int>(entry >> 9), 0};
    // No code of up to kHuffLookupBits bits matched these bits: the first match, if
    // within the window, is that of the reader's bit-by-bit match.
    return MatchCode(lengths, codes, w << (16 - kCodeSkipBits), kCodeSkipBits);
}

// One AC code at the start of a window: bits with its magnitude bits (0 when not
// within the window or with no symbol), positions it passes, whether it ends the block.
struct OneCode {
    uint8_t bits;
    uint8_t positions;
    bool endsBlock;
};

}  // namespace

void BuildDcSkip(const HuffLength* lengths, const HuffCode* codes, const uint16_t* lookup, uint16_t* skip) {
    for (uint32_t w = 0; w < kWindow; ++w) {
        const HuffSymbol s = SymbolOfWindow(lengths, codes, lookup, w);
        const int bits = s.length + (s.symbol > 0 ? s.symbol : 0);
        skip[w] = static_cast<uint16_t>(s.length != 0 && s.symbol >= 0 && bits <= kCodeSkipBits ? bits : 0);
    }
}

void BuildAcSkip(const HuffLength* lengths, const HuffCode* codes, const uint16_t* lookup, uint16_t* skip) {
    static_assert(kCodeSkipBits <= 15, "the AC entry keeps its bits in four bits");
    OneCode one[kWindow];
    for (uint32_t w = 0; w < kWindow; ++w) {
        const HuffSymbol s = SymbolOfWindow(lengths, codes, lookup, w);
        one[w] = OneCode{0, 0, false};
        if (s.length == 0 || s.symbol < 0) continue;
        if (s.symbol == 0) {
            one[w] = OneCode{static_cast<uint8_t>(s.length), 0, true};
            continue;
        }
        const int bits = s.length + (s.symbol & 15);
        if (bits <= kCodeSkipBits) one[w] = OneCode{static_cast<uint8_t>(bits), static_cast<uint8_t>((s.symbol >> 4) + 1), false};
    }
    for (uint32_t w = 0; w < kWindow; ++w) {
        // The codes that follow one another within the window; the bits after a code
        // are the start of the next window, whose code counts only when it ends within
        // this one (its match depends on its own bits only). Positions stay below 64,
        // which no block has open.
        int used = 0;
        int positions = 0;
        bool endsBlock = false;
        while (used < kCodeSkipBits) {
            const OneCode& c = one[(w << used) & (kWindow - 1)];
            if (c.bits == 0 || c.bits > kCodeSkipBits - used) break;
            if (c.endsBlock) {
                used += c.bits;
                positions += 1;
                endsBlock = true;
                break;
            }
            if (positions + c.positions > 63) break;
            used += c.bits;
            positions += c.positions;
        }
        skip[w] = static_cast<uint16_t>(used == 0 ? 0 : used | positions << 4 | (endsBlock ? kSkipEndsBlock : 0));
    }
}

const uint16_t* CodeSkipTables::Dc(const JpegBandDecoder& d, int t) {
    t &= 3;
    if (!m_dcBuilt[t] || std::memcmp(m_dcLengths[t], d.dcLengths[t], sizeof m_dcLengths[t]) != 0 ||
        std::memcmp(m_dcCodes[t], d.dcCodes[t], sizeof m_dcCodes[t]) != 0 ||
        std::memcmp(m_dcLookup[t], d.dcLookup[t], sizeof m_dcLookup[t]) != 0) {
        std::memcpy(m_dcLengths[t], d.dcLengths[t], sizeof m_dcLengths[t]);
        std::memcpy(m_dcCodes[t], d.dcCodes[t], sizeof m_dcCodes[t]);
        std::memcpy(m_dcLookup[t], d.dcLookup[t], sizeof m_dcLookup[t]);
        BuildDcSkip(d.dcLengths[t], d.dcCodes[t], d.dcLookup[t], dc[t]);
        m_dcBuilt[t] = true;
    }
    return dc[t];
}

const uint16_t* CodeSkipTables::Ac(const JpegBandDecoder& d, int t) {
    t &= 3;
    if (!m_acBuilt[t] || std::memcmp(m_acLengths[t], d.acLengths[t], sizeof m_acLengths[t]) != 0 ||
        std::memcmp(m_acCodes[t], d.acCodes[t], sizeof m_acCodes[t]) != 0 ||
        std::memcmp(m_acLookup[t], d.acLookup[t], sizeof m_acLookup[t]) != 0) {
        std::memcpy(m_acLengths[t], d.acLengths[t], sizeof m_acLengths[t]);
        std::memcpy(m_acCodes[t], d.acCodes[t], sizeof m_acCodes[t]);
        std::memcpy(m_acLookup[t], d.acLookup[t], sizeof m_acLookup[t]);
        BuildAcSkip(d.acLengths[t], d.acCodes[t], d.acLookup[t], ac[t]);
        m_acBuilt[t] = true;
    }
    return ac[t];
}
