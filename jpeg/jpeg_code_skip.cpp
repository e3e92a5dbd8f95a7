#include "jpeg/jpeg_code_skip.h"

#include <cstring>
#include <memory>

#include "jpeg/band_decoder.h"
#include "jpeg/jpeg_join_tables.h"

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

void BuildAcSteps(const HuffLength* lengths, const HuffCode* codes, const uint16_t* lookup,
                  const HuffEncodeTable* out, uint32_t* steps, uint32_t* values) {
    // One code at the start of each window: its entry alone.
    for (uint32_t w = 0; w < kWindow; ++w) {
        steps[w] = 0;
        if (out != nullptr) values[w] = 0;
        const HuffSymbol s = SymbolOfWindow(lengths, codes, lookup, w);
        if (s.length == 0 || s.symbol < 0) continue;
        const int size = s.symbol & 15;
        if (s.symbol != 0 && size == 0) continue;  // zero runs: the walk's own
        const int bits = s.length + size;
        if (bits > kCodeSkipBits) continue;
        const uint32_t positions = s.symbol == 0 ? 1 : static_cast<uint32_t>(s.symbol >> 4) + 1;
        uint32_t entry = static_cast<uint32_t>(bits) | positions << 4 | (s.symbol == 0 ? kSkipEndsBlock : 0) |
                         static_cast<uint32_t>(s.symbol) << 16;
        if (out != nullptr) {
            const int codeSize = out->size[s.symbol];
            if (codeSize == 0) continue;
            const uint32_t magnitude = (w >> (kCodeSkipBits - bits)) & ((1u << size) - 1);
            values[w] = ((out->code[s.symbol] & ((1u << codeSize) - 1)) << size) | magnitude;
            entry |= static_cast<uint32_t>(codeSize + size) << 24;
        }
        steps[w] = entry;
    }
    if (out == nullptr) {
        // Tables for counting: a second code where it lies whole in the window.
        std::unique_ptr<uint32_t[]> one(new uint32_t[kWindow]);
        std::memcpy(one.get(), steps, sizeof(uint32_t) * kWindow);
        for (uint32_t w = 0; w < kWindow; ++w) {
            const uint32_t entry = one[w];
            if (entry == 0 || (entry & kSkipEndsBlock) != 0) continue;
            const int used = SkipBits(entry);
            const uint32_t next = one[(w << used) & (kWindow - 1)];
            if (next == 0 || SkipBits(next) > kCodeSkipBits - used) continue;
            const int positions = SkipPositions(entry) + SkipPositions(next);
            if (positions > 63) continue;
            steps[w] = static_cast<uint32_t>(used + SkipBits(next)) | static_cast<uint32_t>(positions) << 4 |
                       (next & kSkipEndsBlock) | kStepTwoSymbols | (entry & 0xFF0000u) |
                       static_cast<uint32_t>(StepSymbol(next)) << 24;
        }
        return;
    }
    // Tables for writing: the codes that follow within the window, as for the skip
    // tables, as long as their output fits in 31 bits. The single entries are kept
    // apart, so that no window reads an entry already extended.
    std::unique_ptr<uint32_t[]> one(new uint32_t[2 * kWindow]);
    uint32_t* oneValue = one.get() + kWindow;
    std::memcpy(one.get(), steps, sizeof(uint32_t) * kWindow);
    std::memcpy(oneValue, values, sizeof(uint32_t) * kWindow);
    for (uint32_t w = 0; w < kWindow; ++w) {
        const uint32_t entry = one[w];
        if (entry == 0 || (entry & kSkipEndsBlock) != 0) continue;
        int used = SkipBits(entry);
        int positions = SkipPositions(entry);
        int outBits = StepOutBits(entry);
        uint32_t value = oneValue[w];
        bool endsBlock = false;
        while (used < kCodeSkipBits) {
            const uint32_t at = (w << used) & (kWindow - 1);
            const uint32_t next = one[at];
            const int bits = SkipBits(next);
            if (next == 0 || bits > kCodeSkipBits - used) break;
            if (positions + SkipPositions(next) > 63) break;
            if (outBits + StepOutBits(next) > 31) break;
            used += bits;
            positions += SkipPositions(next);
            value = value << StepOutBits(next) | oneValue[at];
            outBits += StepOutBits(next);
            if ((next & kSkipEndsBlock) != 0) {
                endsBlock = true;
                break;
            }
        }
        steps[w] = static_cast<uint32_t>(used) | static_cast<uint32_t>(positions) << 4 |
                   (endsBlock ? kSkipEndsBlock : 0) | static_cast<uint32_t>(outBits) << 24;
        values[w] = value;
    }
}
