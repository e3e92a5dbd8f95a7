// Skip tables: for a walk that only needs to know where a block's codes end (the
// joiner's check that a band can go out as its own bytes), one look-up of the next
// kCodeSkipBits bits steps over as many whole codes, magnitude bits included, as
// begin within them. Internal to jpeg/.
//
// DC entry: the bits of the code and its magnitude bits when the code lies within
// the window (the magnitude bits may run past it: the reader holds 32), 0 otherwise.
// AC entry: bits | positions << 5 | kSkipEndsBlock, for the longest run of codes
// that lie within the window (the last one's magnitude bits may run past it), in at
// most 31 bits: the bits they take, and the positions the walk must still have open
// for all of them to be read as the walk reads them (the positions they pass, plus
// one for a closing end-of-block code, which is only read while a position is open).
// 0 when not even the first code lies within the window. Codes that match no symbol
// are never stepped over: their walk is the walk's own.
#pragma once

#include <cstdint>

#include "jpeg/jpeg_bit_reader.h"

// Skip tables for the four DC and four AC tables of a record, each rebuilt only when
// the record's table differs from the one it was built from: the bands of a join
// with one set of tables build them once.
struct CodeSkipTables {
    uint16_t dc[4][1 << kCodeSkipBits];
    uint16_t ac[4][1 << kCodeSkipBits];

    // The skip tables of the record's table dcTable / acTable (masked into the four).
    const uint16_t* Dc(const JpegBandDecoder& d, int dcTable);
    const uint16_t* Ac(const JpegBandDecoder& d, int acTable);

private:
    // The tables each was built from, and whether it was built at all.
    HuffLength m_dcLengths[4][16];
    HuffCode m_dcCodes[4][16];
    HuffLength m_acLengths[4][16];
    HuffCode m_acCodes[4][256];
    bool m_dcBuilt[4] = {};
    bool m_acBuilt[4] = {};
};

// The entries for one table, from its lengths, code list and look-up (BuildHuffLookup).
void BuildDcSkip(const HuffLength* lengths, const HuffCode* codes, const uint16_t* lookup, uint16_t* skip);
void BuildAcSkip(const HuffLength* lengths, const HuffCode* codes, const uint16_t* lookup, uint16_t* skip);

// Step tables: for the re-encoder, which writes each AC coefficient again with other
// tables. An entry settles codes of coefficients (size 1-15) with their magnitude
// bits, and perhaps a closing end-of-block code, that lie within the window (in
// tables for counting the last one's magnitude bits may run past it);
// its low 12 bits are an AC skip entry (SkipBits, SkipPositions, kSkipEndsBlock), and
//   bits 16-23  the first code's symbol, and (tables for counting, at most two
//               codes an entry) bits 24-31 the second code's symbol when bit 12
//               (kStepTwoSymbols) is set,
//   bits 24-28  the bits the codes take with the output's codes (tables for writing),
//   bits 29-31  of them, the last code's magnitude bits that lie past the window
//               (tables for writing: StepTailBits),
// and the entry's value (tables for writing) those bits but the tail, first bit
// highest, in the low bits: apart, so that counting, and the reader's steps, touch
// half the bytes.
// Codes of no coefficient other than end-of-block (zero runs), codes that match no
// symbol, and codes the output table has no code for have no entry.
struct HuffEncodeTable;
constexpr uint32_t kStepTwoSymbols = 0x1000;
inline int StepSymbol(uint32_t entry) { return static_cast<int>((entry >> 16) & 0xFF); }
inline int StepSecondSymbol(uint32_t entry) { return static_cast<int>(entry >> 24); }
constexpr int kStepMaxTailBits = 7;
inline int StepTailBits(uint32_t entry) { return static_cast<int>(entry >> 29); }
inline int StepOutBits(uint32_t entry) { return static_cast<int>((entry >> 24) & 31); }
// out == nullptr: a table for counting (one or two codes an entry, with their
// symbols; values zero); else a table for writing with out's codes (as many
// codes as fit, in at most 31 bits).
void BuildAcSteps(const HuffLength* lengths, const HuffCode* codes, const uint16_t* lookup,
                  const HuffEncodeTable* out, uint32_t* steps, uint32_t* values);

// The use of the block walk that tells whether a band's data can go out as its own
// bytes: every code matched within 16 bits (a run that matches none is not copied),
// and (checked by the joiner's scan loop) no restart marker passed and no bit used
// from beyond the data. Only where the codes end counts: whole codes are stepped over
// a window at a time.
struct WholeCodesCheck {
    static constexpr bool kStopPastEnd = false;
    static constexpr bool kSkipsCodes = true;
    bool whole = true;
    bool Code(const HuffSymbol& s) {
        if (s.length == 0) whole = false;
        return whole;
    }
    void Dc(int, uint32_t) {}
    void AfterDc() {}
    void Ac(int, int, uint32_t, int32_t) {}
};
