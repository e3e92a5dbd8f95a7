// The entropy decoder's bit reader and the one walk over a block's codes that the
// band decoder, the joiner's code copy and the re-encoder all use. Internal to jpeg/.
//
// The reader keeps up to 64 bits, most significant first, in one word. It refills a
// word at a time where the next eight bytes hold no 0xFF, and a byte at a time
// otherwise, with the rules of the record's reader (band_decoder.h): the byte after
// a 0xFF is skipped unread, whatever it is, and past the end of the data come 1-bits.
// A symbol is found with one look-up of its first kHuffLookupBits bits (for an AC
// coefficient whose magnitude bits also lie within them, the whole coefficient); only
// longer codes, and codes the look-up does not settle, are matched one length at a
// time.
//
// Everything the record's reader would see is kept exact: which bits are read, when
// data has run out (a 1-bit from beyond the end was used), and, for the marker test
// after a block and for handing the state back to the record, the position the
// record's reader would be at. That position is worked back from the bytes still
// held: each one came from one byte of data, two for a 0xFF (its skipped follower),
// except that a 0xFF that is the very last byte has no follower and the 1-bits past
// the end come from no byte at all.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "jpeg/band_decoder.h"
#include "jpeg/jpeg_tables.h"

// The marker at p (second byte of FF xx, xx not 0), or 0 when none; nothing at or
// past end is read.
inline int MarkerAt(const uint8_t* p, const uint8_t* end) {
    if (end - p < 2) return 0;
    if (p[0] != 0xFF || p[1] == 0x00) return 0;
    return p[1];
}

// One symbol as read: symbol 0-255, or -1 when the bits match no code; length the
// code length that matched (0 when none matched within 16 bits: 16 bits are used up
// then), code those bits as they stand.
struct HuffSymbol {
    int symbol;
    int length;
    uint32_t code;
};

// The first length (up to maxLength) whose range holds the leading bits of `bits`
// (16 bits, first bit highest), and the symbol of that code: the one matching rule of
// the decoder, used by the look-up table's construction and by the reader for what
// the table does not settle.
// The symbol of `code` among one length's codes, or -1. endIndex never exceeds the
// code list (ParseDht refuses longer tables), and a zeroed, never-defined table has
// firstIndex == endIndex: no search.
inline int SymbolOfCode(const HuffLength& entry, const HuffCode* codes, uint32_t code) {
    for (int i = entry.firstIndex; i < entry.endIndex; ++i) {
        if (codes[i].code == code) return codes[i].symbol & 0xFF;
    }
    return -1;
}

inline HuffSymbol MatchCode(const HuffLength* lengths, const HuffCode* codes, uint32_t bits, int maxLength) {
    for (int len = 1; len <= maxLength; ++len) {
        const uint32_t code = bits >> (16 - len);
        const HuffLength& entry = lengths[len - 1];
        if (code <= entry.maxCode && entry.minCode <= code) return HuffSymbol{SymbolOfCode(entry, codes, code), len, code};
    }
    return HuffSymbol{-1, 0, 0};
}

// n (1-15) magnitude bits with the JPEG sign extension: v below 2^(n-1) stands for
// v - (2^n - 1). Worked out without a jump: the sign of a coefficient is as good as
// random, and a mispredicted branch per coefficient costs more than the arithmetic.
inline int32_t ExtendMagnitude(uint32_t v, int n) {
    const uint32_t negative = (v >> (n - 1)) ^ 1u;  // 1 when the top bit is 0
    return static_cast<int32_t>(v - (negative << n) + negative);
}

// From an AC table's look-up, for every pattern that holds a whole code step: a code
// of run and size n (n >= 1) and its n magnitude bits, or a code of size 0 (end of
// block, a run of zeros), all within kHuffLookupBits bits. The entry packs the bits
// the step uses (code and magnitude), the symbol, the code length and the value the
// magnitude bits stand for (0 for size 0); it is 0 for the rest (no symbol, longer
// codes, magnitude bits past the looked-up ones). The bits used come first, alone in
// the low six bits: the decoder's chain from one look-up to the next goes through
// them, and a 64-bit shift takes its count from exactly those six bits, with nothing
// to mask out first. Then the positions the step advances by (the run, or 64 for the
// end of block, which passes every position: one test ends the block either way),
// the size, the code length and the value.
struct WholeCode {
    static constexpr int kEndOfBlockAdvance = 64;
    static constexpr uint32_t Pack(int length, int symbol, int32_t value) {
        const int advance = symbol == 0 ? kEndOfBlockAdvance : symbol >> 4;
        const int size = symbol & 15;
        return static_cast<uint32_t>(length + size) | static_cast<uint32_t>(advance) << 6 |
               static_cast<uint32_t>(size) << 13 | static_cast<uint32_t>(length) << 17 |
               static_cast<uint32_t>(value) << 21;
    }
    static constexpr int Used(uint32_t entry) { return static_cast<int>(entry & 63); }
    static constexpr int Advance(uint32_t entry) { return static_cast<int>((entry >> 6) & 127); }
    static constexpr int Size(uint32_t entry) { return static_cast<int>((entry >> 13) & 15); }
    static constexpr int Length(uint32_t entry) { return static_cast<int>((entry >> 17) & 15); }
    static constexpr int32_t Value(uint32_t entry) { return static_cast<int32_t>(entry) >> 21; }
    static constexpr int Symbol(uint32_t entry) {
        return Advance(entry) == kEndOfBlockAdvance ? 0 : Advance(entry) << 4 | Size(entry);
    }
};
// The code length takes 4 bits, and a value of up to kHuffLookupBits - 1 magnitude
// bits (within +-1023) the 11 bits left.
static_assert(kHuffLookupBits <= 11, "whole-code entries keep values of up to 10 magnitude bits");
void BuildAcCoefficientLookup(const uint16_t* lookup, uint32_t* coefficients);
// From a DC table's look-up, for every pattern that holds a code and its magnitude
// bits within kHuffLookupBits bits: the bits used in the low five bits and the
// difference they stand for (ExtendMagnitude, 0 for category 0) above bit 8; 0 for
// the rest.
void BuildDcValueLookup(const uint16_t* lookup, uint32_t* values);

// Fills the look-up table of one Huffman table: entry (length << 9) | (symbol + 1)
// for every kHuffLookupBits-bit pattern whose code is settled within that many bits,
// 0 (match bit by bit) for the rest. An all-zero table is therefore always right.
void BuildHuffLookup(const HuffLength* lengths, const HuffCode* codes, uint16_t* lookup);

// Bits of the skip tables' window (jpeg_code_skip.h), and the AC entry's fields.
constexpr int kCodeSkipBits = 12;
constexpr uint32_t kSkipEndsBlock = 0x800;
inline int SkipBits(uint32_t entry) { return static_cast<int>(entry & 31); }
inline int SkipPositions(uint32_t entry) { return static_cast<int>((entry >> 5) & 63); }

class JpegBitReader {
public:
    // Takes over the record's reader state (cursor, unread bits of currentByte,
    // readPastEnd).
    explicit JpegBitReader(const JpegBandDecoder& d) : m_pos(d.cursor), m_end(d.dataEnd) {
        const int unread = d.bitMask == 0 ? 0 : std::countr_zero(static_cast<unsigned>(d.bitMask)) + 1;
        if (unread > 0) {
            m_buf = static_cast<uint64_t>(d.currentByte & ((1u << unread) - 1)) << (64 - unread);
        }
        m_bits = unread;
        // A current byte of which nothing is read yet (bitMask 0x80) is held whole but
        // lies before the cursor: while it stays untouched, the record's state is kept.
        if (unread == 8) m_untouchedByteAt = m_pos;
        // Data that ran out before stays run out: every later bit counts as past the end.
        if (d.readPastEnd != 0) m_padBits = kRanOut;
    }

    // Hands the state back in the record's terms: the record's cursor, the unread bits
    // of the current byte (only those are kept of it), readPastEnd.
    void WriteBack(JpegBandDecoder& d) const {
        const int partial = m_bits & 7;
        d.bitMask = static_cast<uint8_t>(partial == 0 ? 0 : 1u << (partial - 1));
        if (HoldsUntouchedByte()) {
            d.bitMask = 0x80;
            d.currentByte = static_cast<uint8_t>(m_buf >> 56);
            return;
        }
        if (PastEnd()) {
            d.cursor = m_end;
            d.currentByte = 0xFF;
            d.readPastEnd = 1;
            return;
        }
        d.cursor = RecordCursor();
        d.currentByte = static_cast<uint8_t>(partial == 0 ? 0 : m_buf >> (64 - partial));
    }

    // True once a bit from beyond the data has been used.
    bool PastEnd() const { return m_bits < m_padBits; }
    // True when using the next n held bits would use one from beyond the data.
    bool PassesEnd(int n) const { return m_bits - n < m_padBits; }

    // At least 32 bits held afterwards (enough for a code and its magnitude bits).
    void Need32() {
        if (m_bits < 32) Fill();
    }

    // One symbol; Need32 must have been called since the last 16 bits were used.
    HuffSymbol Symbol(const HuffLength* lengths, const HuffCode* codes, const uint16_t* lookup) {
        const uint32_t peek = static_cast<uint32_t>(m_buf >> (64 - kHuffLookupBits));
        const uint32_t entry = lookup[peek];
        if (entry != 0) {
            const int length = static_cast<int>(entry >> 9);
            Use(length);
            return HuffSymbol{static_cast<int>(entry & 0x1FF) - 1, length, peek >> (kHuffLookupBits - length)};
        }
        const HuffSymbol s = MatchCodeBitByBit(lengths, codes, static_cast<uint32_t>(m_buf >> 48));
        Use(s.length == 0 ? 16 : s.length);
        return s;
    }

    // The next kHuffLookupBits bits, and a step over n of them (n <= 32 held).
    uint32_t Peek() const { return static_cast<uint32_t>(m_buf >> (64 - kHuffLookupBits)); }
    // The next kCodeSkipBits bits, for the skip tables, and the next 32 (Need32 called).
    uint32_t PeekWindow() const { return static_cast<uint32_t>(m_buf >> (64 - kCodeSkipBits)); }
    uint32_t Peek32() const { return static_cast<uint32_t>(m_buf >> 32); }
    void Skip(int n) { Use(n); }

    // n (1-16) bits as they stand; Need32 must leave them held.
    uint32_t Bits(int n) {
        const uint32_t v = static_cast<uint32_t>(m_buf >> (64 - n));
        Use(n);
        return v;
    }

    // The test after every block, with the record's rules (MarkerAfterBlock): 1 when
    // the block was the last before a marker or the end of the data.
    int MarkerAfterBlock(JpegBandDecoder& d) {
        if (PastEnd()) {
            d.endOfScan = 1;
            return 1;
        }
        // A marker can only follow when the unread bits of the current byte are all
        // ones (padding), and only where the next byte is 0xFF.
        const int partial = m_bits & 7;
        if (partial != 0 && (m_buf >> (64 - partial)) != (uint64_t{1} << partial) - 1) return 0;
        if (m_bits >= partial + 8 && static_cast<uint8_t>((m_buf << partial) >> 56) != 0xFF) return 0;
        const MarkerFound found = MarkerAfterBlockAtFf(*this, d);
        if (found.restart) {
            // RST0-7: the padding is dropped, reading goes on after the marker.
            m_pos = found.resumeAt;
            m_buf = 0;
            m_bits = 0;
            m_padBits = 0;
            m_lastFfAlone = false;
        }
        return found.result;
    }

    // Identifies the reader's position: equal values mean no bit was read between them
    // (while no data has run out and no marker was passed). Bytes are only ever loaded
    // in front of a read, and every load moves the cursor or adds 1-bits from past the
    // end, so the same cursor, 1-bit count and held bits mean nothing was loaded or
    // used.
    struct Position {
        const uint8_t* pos;
        int padBits;
        int bits;
        bool operator==(const Position&) const = default;
    };
    Position Where() const { return Position{m_pos, m_padBits, m_bits}; }

    // The record's cursor: the first byte of data none of whose bits is held or used.
    const uint8_t* RecordCursor() const { return RecordCursorOf(*this); }
    // Unread bits of the current byte (0 when it is used up): what a copy of whole
    // bytes needs to know about the last one.
    int UnreadBitsOfCurrentByte() const { return m_bits & 7; }

private:
    static constexpr int kRanOut = 1 << 30;

    bool HoldsUntouchedByte() const { return m_untouchedByteAt != nullptr && m_untouchedByteAt == m_pos && m_bits == 8; }
    void Use(int n) {
        m_buf <<= n;
        m_bits -= n;
    }
    void Fill() {
        if (m_end - m_pos >= 8) {
            uint64_t w;
            std::memcpy(&w, m_pos, 8);
            if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
            // A byte of 0xFF among the eight: (~w) has a zero byte there.
            const uint64_t t = ~w;
            if (((t - 0x0101010101010101ull) & ~t & 0x8080808080808080ull) == 0) {
                // Whole bytes up to 56-63 bits; the bits of the next byte that land below
                // them are that byte's own and are loaded again, the same, by the next fill.
                m_buf |= w >> m_bits;
                m_pos += (63 - m_bits) >> 3;
                m_bits |= 56;
                return;
            }
        }
        FillByBytes();
    }
    // A byte at a time, near a 0xFF or the end of the data. Inline, like the rest of
    // the reader's state changes: a call would need the reader in memory.
    void FillByBytes() {
        while (m_bits <= 56) {
            uint8_t byte = 0xFF;
            if (m_pos < m_end) {
                byte = *m_pos++;
                // The byte after a 0xFF is the stuffed 0x00 (or the second byte of a
                // marker met in the middle of damaged data); it is skipped unread either way.
                if (byte == 0xFF) {
                    if (m_pos < m_end) {
                        ++m_pos;
                    } else {
                        m_lastFfAlone = true;
                    }
                }
            } else {
                m_padBits += 8;
            }
            m_buf |= static_cast<uint64_t>(byte) << (56 - m_bits);
            m_bits += 8;
        }
    }
    // The slow paths take the reader by value and give results back by value, so that
    // the reader of a loop never has its address taken and stays in registers.
    struct MarkerFound {
        int result;
        bool restart;
        const uint8_t* resumeAt;
    };
    static const uint8_t* RecordCursorOf(JpegBitReader r);
    static MarkerFound MarkerAfterBlockAtFf(JpegBitReader r, JpegBandDecoder& d);
    static HuffSymbol MatchCodeBitByBit(const HuffLength* lengths, const HuffCode* codes, uint32_t bits);

    uint64_t m_buf = 0;  // held bits at the top, then zeros or the next byte's own bits
    int m_bits = 0;      // bits held
    int m_padBits = 0;   // of them, 1-bits from past the end (always the last held)
    bool m_lastFfAlone = false;  // the last data byte was a 0xFF without follower, and is held
    const uint8_t* m_untouchedByteAt = nullptr;
    const uint8_t* m_pos;        // next byte to load
    const uint8_t* m_end;
};

// The Huffman tables of one block: the DC and AC tables with their look-ups.
struct BlockTables {
    const HuffLength* dcLengths;
    const HuffCode* dcCodes;
    const uint16_t* dcLookup;
    const HuffLength* acLengths;
    const HuffCode* acCodes;
    const uint16_t* acLookup;
    const uint32_t* acCoefficients;  // BuildAcCoefficientLookup's
    // Skip tables (jpeg_code_skip.h); only a use that skips codes looks at them.
    const uint16_t* dcSkip = nullptr;
    const uint16_t* acSkip = nullptr;
    // Step tables (jpeg_code_skip.h); only a use that takes steps looks at them.
    const uint32_t* acSteps = nullptr;
    const uint32_t* acStepValues = nullptr;
    // DC look-up of whole codes (BuildDcValueLookup); only a use that takes values
    // only looks at it, and only when set.
    const uint32_t* dcValues = nullptr;
};

// True for a use whose kTakesSteps is true: where its Contiguous(k) says so (no
// position is open between its last coefficient and k), the walk looks the window up
// in the block's step tables (which must be set) and hands an entry that settles one
// or more whole codes, all from the data and all with their positions open, to
// Step(entry, its value, the 32 bits it starts, k after them); everything else goes
// through Code, Ac and the rules as for any use.
template <class UseT>
concept TakesSteps = requires { requires UseT::kTakesSteps; };

// True for a use whose kSkipsCodes is true: it needs no symbol and no value, only
// where the block's codes end, whether every code matched, and what PastEnd says
// once the block is done. The walk then steps over whole codes a window at a time
// with the block's skip tables (which must be set), and calls Code only for the codes
// it does not step over; such a use reads on past the end of the data (PastEnd,
// once true, stays true until a restart marker, so looking after the block tells
// the same as looking after every read).
template <class UseT>
concept SkipsCodes = requires { requires UseT::kSkipsCodes; };

// True for a use whose kValuesOnly is true: its Code accepts every code, its Ac looks
// only at the position and the value, and a value of 0 changes nothing. A run of 16
// zeros then goes through Ac as one more coefficient, with value 0, and the walk's
// step for a look-up that settles a whole code has no case to tell apart.
template <class UseT>
concept TakesValuesOnly = requires { requires UseT::kValuesOnly; };

// The record's tables dcTable and acTable (masked into the four).
inline BlockTables BlockTablesOf(const JpegBandDecoder& d, int dcTable, int acTable) {
    dcTable &= 3;
    acTable &= 3;
    return BlockTables{d.dcLengths[dcTable], d.dcCodes[dcTable], d.dcLookup[dcTable],
                       d.acLengths[acTable], d.acCodes[acTable], d.acLookup[acTable],
                       d.acCoefficients[acTable]};
}

// The tables of a scan's three components, each with the DC look-up of whole codes
// built from its own DC table: the one setup of the full-size and the reduced decode.
// The blocks point into the holder, which is therefore never copied.
struct ScanBlockTables {
    explicit ScanBlockTables(const JpegBandDecoder& d) {
        for (int c = 0; c < 3; ++c) {
            blocks[c] = BlockTablesOf(d, d.huffTableNo[c][0], d.huffTableNo[c][1]);
            BuildDcValueLookup(d.dcLookup[d.huffTableNo[c][0] & 3], dcValues[c]);
            blocks[c].dcValues = dcValues[c];
        }
    }
    ScanBlockTables(const ScanBlockTables&) = delete;
    ScanBlockTables& operator=(const ScanBlockTables&) = delete;

    BlockTables blocks[3];
    uint32_t dcValues[3][1 << kHuffLookupBits];
};

// The one walk over a block's codes: the DC code and its magnitude bits (when withDc),
// then AC codes up to position `end`, in the decoder's order and with its rules (a
// code that matches nothing passes one position; a zero symbol ends the block; a run
// past `end` ends it). What is done with them is the Use's:
//   kStopPastEnd  true: the block ends at the first read that used bits from beyond
//                 the data (nothing past it reaches the Use); false: 1-bits are read
//                 on, as the decoder does.
//   Code(s)       every code read (also those with no symbol); false ends the block.
//   Dc(n, bits)   the DC category n (1-15) and its magnitude bits.
//   AfterDc()     once the DC part is done.
//   Ac(k, n, bits, value) a coefficient at position k with n magnitude bits, and
//                 the value they stand for (ExtendMagnitude).
//   kSkipsCodes   (optional) see SkipsCodes.
//   kTakesSteps   (optional) see TakesSteps.
template <class UseT>
inline void WalkBlockCodesIn(JpegBitReader& r, const BlockTables& t, bool withDc, int end, UseT& use) {
    constexpr bool kSkips = SkipsCodes<UseT>;
    constexpr bool kSteps = TakesSteps<UseT>;
    static_assert(!(kSkips && UseT::kStopPastEnd), "a use that skips codes reads on past the end");
    if (withDc) r.Need32();
    if constexpr (TakesValuesOnly<UseT>) {
        // Most DC codes come with their magnitude bits within one look-up (looked at
        // first, so that a use that also skips codes needs its value).
        if (withDc && t.dcValues != nullptr) {
            const uint32_t dc = t.dcValues[r.Peek()];
            if (dc != 0) {
                r.Skip(static_cast<int>(dc & 31));
                use.DcDifference(static_cast<int32_t>(dc) >> 8);
                use.AfterDc();
                withDc = false;  // done
            }
        }
    }
    if constexpr (kSkips) {
        if (withDc) {
            const uint32_t skip = t.dcSkip[r.PeekWindow()];
            if (skip != 0) {
                r.Skip(static_cast<int>(skip));
                use.AfterDc();
                withDc = false;  // done
            }
        }
    }
    if (withDc) {
        const HuffSymbol s = r.Symbol(t.dcLengths, t.dcCodes, t.dcLookup);
        if (UseT::kStopPastEnd && r.PastEnd()) return;
        if (!use.Code(s)) return;
        if (s.symbol > 0) {
            const uint32_t bits = r.Bits(s.symbol);  // DC symbols keep their low four bits
            if (UseT::kStopPastEnd && r.PastEnd()) return;
            use.Dc(s.symbol, bits);
        }
        use.AfterDc();
    }
    int k = 1;
    while (k <= end) {
        r.Need32();
        if constexpr (kSkips) {
            // Most windows hold one or more whole codes: stepped over at once when the
            // block has the positions open for all of them.
            const uint32_t skip = t.acSkip[r.PeekWindow()];
            if (skip != 0 && k + SkipPositions(skip) <= end + 1) {
                r.Skip(SkipBits(skip));
                if (skip & kSkipEndsBlock) break;
                k += SkipPositions(skip);
                continue;
            }
        }
        if constexpr (kSteps) {
            if (use.Contiguous(k)) {
                const uint32_t window = r.PeekWindow();
                const uint32_t step = t.acSteps[window];
                if (step != 0 && k + SkipPositions(step) <= end + 1 && !r.PassesEnd(SkipBits(step))) {
                    const uint32_t ahead = r.Peek32();
                    r.Skip(SkipBits(step));
                    k += SkipPositions(step);
                    use.Step(step, t.acStepValues[window], ahead, k);
                    if (step & kSkipEndsBlock) break;
                    continue;
                }
            }
        }
        // Most coefficients are settled, code and magnitude bits, by one look-up, and
        // so is the end of the block.
        const uint32_t peek = r.Peek();
        const uint32_t whole = kSkips ? 0 : t.acCoefficients[peek];
        if constexpr (TakesValuesOnly<UseT>) {
            if (whole != 0) {
                k += WholeCode::Advance(whole);
                if (k > end) {
                    r.Skip(WholeCode::Length(whole));
                    break;
                }
                r.Skip(WholeCode::Used(whole));
                use.Ac(k, WholeCode::Size(whole), 0, WholeCode::Value(whole));
                ++k;
                // The step used at most kHuffLookupBits of the 32 or more bits held:
                // the next look-up is still held whole, with no refill test.
                if (k > end) break;
                const uint32_t next = t.acCoefficients[r.Peek()];
                if (next != 0) {
                    k += WholeCode::Advance(next);
                    if (k > end) {
                        r.Skip(WholeCode::Length(next));
                        break;
                    }
                    r.Skip(WholeCode::Used(next));
                    use.Ac(k, WholeCode::Size(next), 0, WholeCode::Value(next));
                    ++k;
                }
                continue;
            }
        }
        if (whole != 0) {
            const int length = WholeCode::Length(whole);
            // The code's bits are only used below, as the step ends: where it ends
            // the block, they alone; otherwise they and the magnitude bits at once.
            if (UseT::kStopPastEnd && r.PassesEnd(length)) {
                r.Skip(length);
                return;
            }
            if (!use.Code(HuffSymbol{WholeCode::Symbol(whole), length, peek >> (kHuffLookupBits - length)})) {
                r.Skip(length);
                return;
            }
            k += WholeCode::Advance(whole);
            if (k > end) {
                r.Skip(length);
                break;
            }
            const int size = WholeCode::Size(whole);
            if (size != 0) {
                r.Skip(WholeCode::Used(whole));
                if (UseT::kStopPastEnd && r.PastEnd()) return;
                const uint32_t bits = (peek >> (kHuffLookupBits - length - size)) & ((1u << size) - 1);
                use.Ac(k, size, bits, WholeCode::Value(whole));
            } else {
                r.Skip(length);
            }
            ++k;
            continue;
        }
        const HuffSymbol s = r.Symbol(t.acLengths, t.acCodes, t.acLookup);
        if (UseT::kStopPastEnd && r.PastEnd()) return;
        if (!use.Code(s)) return;
        if (s.symbol < 0) {
            ++k;
            continue;
        }
        if (s.symbol == 0) break;
        k += s.symbol >> 4;
        if (k > end) break;
        const int size = s.symbol & 15;
        if (size != 0) {
            const uint32_t bits = r.Bits(size);
            if (UseT::kStopPastEnd && r.PastEnd()) return;
            use.Ac(k, size, bits, ExtendMagnitude(bits, size));
        }
        ++k;
    }
}

template <class UseT>
inline void WalkBlockCodes(JpegBitReader& reader, const BlockTables& t, bool withDc, int end, UseT& use) {
    // A copy of the reader for the block, whose address is never taken: its fields
    // stay in registers.
    JpegBitReader local = reader;
    WalkBlockCodesIn(local, t, withDc, end, use);
    reader = local;
}

// The decoder's use of the walk: DC with prediction (only when spectralStart is 0;
// the block is cleared with it), AC up to min(spectralEnd, 63), each non-zero
// coefficient dequantised straight into the row pass; then the marker test.
struct DecodeBlockUse {
    static constexpr bool kStopPastEnd = false;
    static constexpr bool kValuesOnly = true;
    int32_t* block;
    const RowWeights* weights;  // BuildRowWeights of the block's quantisation table
    int16_t* predictor;

    bool Code(const HuffSymbol&) { return true; }
    void Dc(int n, uint32_t bits) { DcDifference(ExtendMagnitude(bits, n)); }
    void DcDifference(int32_t difference) {
        *predictor = static_cast<int16_t>(static_cast<uint16_t>(*predictor + difference));
    }
    // The block starts here, when it has a DC term: its row 0 then holds that term's
    // row pass, and every other row is clear.
    // Eight rows of eight lanes, stored one by one: a memset of the seven clear rows
    // becomes a string store, which costs more to start than these stores take.
    void AfterDc() {
        typedef uint32_t Lanes __attribute__((vector_size(32)));
        const Lanes row0 = Lanes{} + static_cast<uint32_t>(WrapMul(*predictor, weights->w[0][0]));
        const Lanes clear = {};
        std::memcpy(block, &row0, sizeof row0);
        std::memcpy(block + 8, &clear, sizeof clear);
        std::memcpy(block + 16, &clear, sizeof clear);
        std::memcpy(block + 24, &clear, sizeof clear);
        std::memcpy(block + 32, &clear, sizeof clear);
        std::memcpy(block + 40, &clear, sizeof clear);
        std::memcpy(block + 48, &clear, sizeof clear);
        std::memcpy(block + 56, &clear, sizeof clear);
    }
    void Ac(int k, int, uint32_t, int32_t value) { AddWeightedCoefficient(block, k, value, *weights); }
};

inline int DecodeBlockCodes(JpegBitReader& r, JpegBandDecoder& d, const BlockTables& t, const RowWeights& weights,
                            int16_t& predictor, int32_t* block) {
    // Blocks with a DC term are cleared when it is set (AfterDc); the others build on
    // what the block held.
    const bool withDc = d.spectralStart == 0;
    // Positions past 63 do not exist: a larger spectral end is read as 63.
    const int end = d.spectralEnd < 63 ? d.spectralEnd : 63;
    DecodeBlockUse use{block, &weights, &predictor};
    // r is the caller's own local (the MCU's or the one-shot read's): walked on as it
    // is, with no copy per block, so its fields stay in registers from block to block.
    WalkBlockCodesIn(r, t, withDc, end, use);
    return r.MarkerAfterBlock(d);
}
