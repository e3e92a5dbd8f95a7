#include "jpeg/jpeg_code_skip.h"

#include <cstring>
#include <memory>

#include "jpeg/band_decoder.h"
#include "jpeg/jpeg_join_tables.h"

namespace {

constexpr uint32_t kWindow = 1u << kCodeSkipBits;
static_assert(kHuffLookupBits <= kCodeSkipBits, "a window starts with one whole look-up pattern");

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

// One AC code at the start of a window: the bits of its code (0 when it has no
// symbol), with its magnitude bits, the positions it passes, whether it ends the block.
struct OneCode {
    uint8_t codeBits;
    uint8_t bits;
    uint8_t positions;
    bool endsBlock;
    uint8_t symbol;
};

// The AC code at the start of every window; its magnitude bits may lie past it.
void OneCodes(const HuffLength* lengths, const HuffCode* codes, const uint16_t* lookup, OneCode* one) {
    for (uint32_t w = 0; w < kWindow; ++w) {
        if (w > 0 && (w >> (kCodeSkipBits - kHuffLookupBits)) == ((w - 1) >> (kCodeSkipBits - kHuffLookupBits)) &&
            lookup[w >> (kCodeSkipBits - kHuffLookupBits)] != 0) {
            one[w] = one[w - 1];  // the same look-up entry: the same code
            continue;
        }
        const HuffSymbol s = SymbolOfWindow(lengths, codes, lookup, w);
        one[w] = OneCode{0, 0, 0, false, 0};
        if (s.length == 0 || s.symbol < 0) continue;
        const uint8_t length = static_cast<uint8_t>(s.length);
        const uint8_t symbol = static_cast<uint8_t>(s.symbol);
        if (s.symbol == 0) {
            one[w] = OneCode{length, length, 1, true, symbol};
        } else {
            one[w] = OneCode{length, static_cast<uint8_t>(s.length + (s.symbol & 15)),
                             static_cast<uint8_t>((s.symbol >> 4) + 1), false, symbol};
        }
    }
}

}  // namespace

void BuildDcSkip(const HuffLength* lengths, const HuffCode* codes, const uint16_t* lookup, uint16_t* skip) {
    for (uint32_t w = 0; w < kWindow; ++w) {
        // The code lies within the window; its magnitude bits need not (the reader
        // holds at least 32 bits).
        const HuffSymbol s = SymbolOfWindow(lengths, codes, lookup, w);
        const bool settled = s.length != 0 && s.symbol >= 0 && s.symbol <= 15;
        skip[w] = static_cast<uint16_t>(settled ? s.length + s.symbol : 0);
    }
}

void BuildAcSkip(const HuffLength* lengths, const HuffCode* codes, const uint16_t* lookup, uint16_t* skip) {
    std::unique_ptr<OneCode[]> one(new OneCode[kWindow]);
    OneCodes(lengths, codes, lookup, one.get());
    for (uint32_t w = 0; w < kWindow; ++w) {
        // The codes that follow one another within the window (the last one's
        // magnitude bits may run past it); the bits after a code are the start of the
        // next window, whose code counts only when it ends within this one (its match
        // depends on its own bits only). Positions stay below 64, which no block has
        // open, and bits below 32, which the reader always holds.
        int used = 0;
        int positions = 0;
        bool endsBlock = false;
        while (used < kCodeSkipBits) {
            const OneCode& c = one[(w << used) & (kWindow - 1)];
            if (c.codeBits == 0 || c.codeBits > kCodeSkipBits - used || used + c.bits > 31) break;
            if (positions + c.positions > 63) break;
            used += c.bits;
            positions += c.positions;
            if (c.endsBlock) {
                endsBlock = true;
                break;
            }
        }
        skip[w] = static_cast<uint16_t>(used == 0 ? 0 : used | positions << 5 | (endsBlock ? kSkipEndsBlock : 0));
    }
}

namespace {

// Copies one of the record's tables (lengths and code list) into `kept` and says
// true when it differs from what was kept there, or nothing was yet: the skip table
// built from it is out of date then. The look-up need not be compared: it only
// settles codes as matching the two would, so the skip table comes out the same.
template <class Lengths, class Codes>
bool KeepIfChanged(const Lengths& lengths, const Codes& codes, Lengths& keptLengths, Codes& keptCodes, bool& built) {
    if (built && std::memcmp(keptLengths, lengths, sizeof keptLengths) == 0 &&
        std::memcmp(keptCodes, codes, sizeof keptCodes) == 0) {
        return false;
    }
    std::memcpy(keptLengths, lengths, sizeof keptLengths);
    std::memcpy(keptCodes, codes, sizeof keptCodes);
    built = true;
    return true;
}

}  // namespace

const uint16_t* CodeSkipTables::Dc(const JpegBandDecoder& d, int t) {
    t &= 3;
    if (KeepIfChanged(d.dcLengths[t], d.dcCodes[t], m_dcLengths[t], m_dcCodes[t], m_dcBuilt[t])) {
        BuildDcSkip(d.dcLengths[t], d.dcCodes[t], d.dcLookup[t], dc[t]);
    }
    return dc[t];
}

const uint16_t* CodeSkipTables::Ac(const JpegBandDecoder& d, int t) {
    t &= 3;
    if (KeepIfChanged(d.acLengths[t], d.acCodes[t], m_acLengths[t], m_acCodes[t], m_acBuilt[t])) {
        BuildAcSkip(d.acLengths[t], d.acCodes[t], d.acLookup[t], ac[t]);
    }
    return ac[t];
}

void BuildAcSteps(const HuffLength* lengths, const HuffCode* codes, const uint16_t* lookup,
                  const HuffEncodeTable* out, uint32_t* steps, uint32_t* values) {
    std::unique_ptr<OneCode[]> one(new OneCode[kWindow]);
    OneCodes(lengths, codes, lookup, one.get());
    // Zero runs (size 0, not end of block) are the walk's own.
    auto takes = [&](const OneCode& c) { return c.codeBits != 0 && (c.endsBlock || c.bits > c.codeBits); };
    if (out == nullptr) {
        // Tables for counting: the first code (its magnitude bits may run past the
        // window), and a second one where the first lies within the window and the
        // second's code does too.
        for (uint32_t w = 0; w < kWindow; ++w) {
            steps[w] = 0;
            values[w] = 0;  // never used when counting, but read by the walk all the same
            const OneCode& c = one[w];
            if (!takes(c)) continue;
            uint32_t entry = static_cast<uint32_t>(c.bits) | static_cast<uint32_t>(c.positions) << 5 |
                             (c.endsBlock ? kSkipEndsBlock : 0) | static_cast<uint32_t>(c.symbol) << 16;
            const int used = c.bits;
            if (!c.endsBlock && used < kCodeSkipBits) {
                const uint32_t at = (w << used) & (kWindow - 1);
                const OneCode& n = one[at];
                if (takes(n) && n.codeBits <= kCodeSkipBits - used && used + n.bits <= 31 &&
                    c.positions + n.positions <= 63) {
                    entry = static_cast<uint32_t>(used + n.bits) | static_cast<uint32_t>(c.positions + n.positions) << 5 |
                            (n.endsBlock ? kSkipEndsBlock : 0) | kStepTwoSymbols |
                            static_cast<uint32_t>(c.symbol) << 16 | static_cast<uint32_t>(n.symbol) << 24;
                }
            }
            steps[w] = entry;
        }
        return;
    }
    // Tables for writing: as many codes as follow, as for the skip tables, as long as
    // their output fits in 31 bits. The output needs the magnitude bits: those of
    // every code but the last lie within the window, and of the last at most
    // kStepMaxTailBits lie past it (the walk hands them over).
    std::unique_ptr<uint32_t[]> oneValue(new uint32_t[2 * kWindow]);
    uint32_t* oneOutBits = oneValue.get() + kWindow;
    for (uint32_t w = 0; w < kWindow; ++w) {
        // The output code of the code at the start of w, with the magnitude bits that
        // lie within w (those past it are zeros here).
        oneValue[w] = 0;
        oneOutBits[w] = 0;
        const OneCode& c = one[w];
        if (!takes(c)) continue;
        const int codeSize = out->size[c.symbol];
        if (codeSize == 0) continue;
        const int size = c.bits - c.codeBits;
        const uint32_t magnitude = static_cast<uint32_t>((uint64_t{w} << 32 >> (32 + kCodeSkipBits - c.bits))) &
                                   ((1u << size) - 1);
        oneValue[w] = ((out->code[c.symbol] & ((1u << codeSize) - 1)) << size) | magnitude;
        oneOutBits[w] = static_cast<uint32_t>(codeSize + size);
    }
    for (uint32_t w = 0; w < kWindow; ++w) {
        int used = 0;
        int positions = 0;
        int outBits = 0;
        int tail = 0;
        uint32_t value = 0;
        bool endsBlock = false;
        while (used < kCodeSkipBits) {
            const uint32_t at = (w << used) & (kWindow - 1);
            const OneCode& c = one[at];
            if (oneOutBits[at] == 0 || c.codeBits > kCodeSkipBits - used) break;
            if (positions + c.positions > 63) break;
            if (outBits + static_cast<int>(oneOutBits[at]) > 31 || used + c.bits > 31) break;
            const int past = c.bits - (kCodeSkipBits - used);  // magnitude bits past the window
            if (past > kStepMaxTailBits) break;
            used += c.bits;
            positions += c.positions;
            outBits += static_cast<int>(oneOutBits[at]);
            if (past > 0) {
                // The last code: its value without the bits past the window.
                value = value << (oneOutBits[at] - static_cast<uint32_t>(past)) | oneValue[at] >> past;
                tail = past;
                break;
            }
            value = value << oneOutBits[at] | oneValue[at];
            if (c.endsBlock) {
                endsBlock = true;
                break;
            }
        }
        steps[w] = used == 0 ? 0
                             : static_cast<uint32_t>(used) | static_cast<uint32_t>(positions) << 5 |
                                   (endsBlock ? kSkipEndsBlock : 0) | static_cast<uint32_t>(outBits) << 24 |
                                   static_cast<uint32_t>(tail) << 29;
        values[w] = value;
    }
}
