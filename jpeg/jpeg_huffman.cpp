// Entropy decoding: the bit reader's slow paths, the Huffman look-up tables, the
// record's one-shot reads (a reader over the record's state for one read), and one
// block with its DC prediction and AC runs through the block walk.
//
// Bounds: the reader never touches a byte at or beyond dataEnd. Past the end it
// yields 1-bits (0xFF bytes), which match no Huffman code, and remembers that it ran
// out, so the marker test after the current block ends the scan and the MCUs that
// follow stay black, as they do after an early EOI.
#include "jpeg/jpeg_bit_reader.h"

#include <algorithm>

// MatchCode's answer for every pattern, worked out a length at a time instead of a
// pattern at a time: the patterns whose first len bits are a code c of the range of
// length len, and that no shorter length claimed, get c's symbol (the first code of
// the list of that length equal to c, else none). Every claimed entry is non-zero
// (its length is at least 1), so an entry still 0 is one no shorter length took.
void BuildHuffLookup(const HuffLength* lengths, const HuffCode* codes, uint16_t* lookup) {
    constexpr uint32_t kPatterns = 1u << kHuffLookupBits;
    for (uint32_t v = 0; v < kPatterns; ++v) lookup[v] = 0;
    for (int len = 1; len <= kHuffLookupBits; ++len) {
        const HuffLength& entry = lengths[len - 1];
        const uint32_t last = std::min<uint32_t>(entry.maxCode, (1u << len) - 1);
        const int span = kHuffLookupBits - len;
        for (uint32_t c = entry.minCode; c <= last; ++c) {
            // A canonical list holds the codes of a length in order, one apart; a
            // damaged one (codes that ran past 16 bits) is searched as MatchCode does.
            const uint32_t guess = entry.firstIndex + (c - entry.minCode);
            const int symbol = guess < entry.endIndex && codes[guess].code == c ? codes[guess].symbol & 0xFF
                                                                                : SymbolOfCode(entry, codes, c);
            const uint16_t value = static_cast<uint16_t>((len << 9) | (symbol + 1));
            for (uint32_t v = c << span; v < (c + 1) << span; ++v) {
                if (lookup[v] == 0) lookup[v] = value;
            }
        }
    }
}

void BuildAcCoefficientLookup(const uint16_t* lookup, uint32_t* coefficients) {
    for (uint32_t v = 0; v < (1u << kHuffLookupBits); ++v) {
        coefficients[v] = 0;
        const uint32_t entry = lookup[v];
        if (entry == 0) continue;
        const int length = static_cast<int>(entry >> 9);
        const int symbol = static_cast<int>(entry & 0x1FF) - 1;
        if (symbol < 0) continue;
        const int size = symbol & 15;
        if (length + size > kHuffLookupBits) continue;
        int32_t value = 0;
        if (size != 0) {
            const uint32_t bits = (v >> (kHuffLookupBits - length - size)) & ((1u << size) - 1);
            value = ExtendMagnitude(bits, size);
        }
        coefficients[v] = WholeCode::Pack(length, symbol, value);
    }
}

void BuildDcValueLookup(const uint16_t* lookup, uint32_t* values) {
    for (uint32_t v = 0; v < (1u << kHuffLookupBits); ++v) {
        values[v] = 0;
        const uint32_t entry = lookup[v];
        if (entry == 0) continue;
        const int length = static_cast<int>(entry >> 9);
        const int size = static_cast<int>(entry & 0x1FF) - 1;  // DC symbols keep their low four bits
        if (size < 0 || length + size > kHuffLookupBits) continue;
        int32_t difference = 0;
        if (size != 0) difference = ExtendMagnitude((v >> (kHuffLookupBits - length - size)) & ((1u << size) - 1), size);
        values[v] = static_cast<uint32_t>(length + size) | static_cast<uint32_t>(difference) << 8;
    }
}

HuffSymbol JpegBitReader::MatchCodeBitByBit(const HuffLength* lengths, const HuffCode* codes, uint32_t bits) {
    return MatchCode(lengths, codes, bits, 16);
}

const uint8_t* JpegBitReader::RecordCursorOf(JpegBitReader r) {
    if (r.PastEnd()) return r.m_end;
    if (r.HoldsUntouchedByte()) return r.m_pos;
    const int partial = r.m_bits & 7;
    // Whole bytes held, newest last: the 1-bits from past the end (no byte of data),
    // before them perhaps a last 0xFF without follower (one byte), the rest one byte
    // each and two for a 0xFF.
    int whole = (r.m_bits >> 3) - (r.m_padBits >> 3);
    const uint8_t* p = r.m_pos;
    if (whole > 0 && r.m_lastFfAlone) {
        --p;
        --whole;
    }
    for (int j = 0; j < whole; ++j) {
        const uint8_t byte = static_cast<uint8_t>((r.m_buf << (partial + 8 * j)) >> 56);
        p -= byte == 0xFF ? 2 : 1;
    }
    return p;
}

JpegBitReader::MarkerFound JpegBitReader::MarkerAfterBlockAtFf(JpegBitReader r, JpegBandDecoder& d) {
    const uint8_t* cursor = RecordCursorOf(r);
    const int marker = MarkerAt(cursor, r.m_end);
    if (marker == 0) {
        // Nothing left but padding: the next block could only be read from beyond the
        // data, so the scan ends here, as at an EOI.
        if (cursor >= r.m_end) {
            d.endOfScan = 1;
            return MarkerFound{1, false, nullptr};
        }
        return MarkerFound{0, false, nullptr};
    }
    if (marker >= 0xD0 && marker <= 0xD7) {
        d.dcPredictor[0] = d.dcPredictor[1] = d.dcPredictor[2] = 0;
        return MarkerFound{1, true, cursor + 2};
    }
    if (marker == 0xC4 || marker == 0xDA) return MarkerFound{0, false, nullptr};  // read on as data
    d.endOfScan = 1;
    return MarkerFound{1, false, nullptr};
}

const uint16_t* JpegBandDecoder::LookupFor(const HuffLength* lengths) const {
    static const uint16_t kBitByBit[1 << kHuffLookupBits] = {};
    for (int t = 0; t < 4; ++t) {
        if (lengths == dcLengths[t]) return dcLookup[t];
        if (lengths == acLengths[t]) return acLookup[t];
    }
    return kBitByBit;
}

const uint32_t* JpegBandDecoder::CoefficientLookupFor(const HuffLength* lengths) const {
    static const uint32_t kNone[1 << kHuffLookupBits] = {};
    for (int t = 0; t < 4; ++t) {
        if (lengths == acLengths[t]) return acCoefficients[t];
    }
    return kNone;
}

int JpegBandDecoder::ReadBit() { return static_cast<int>(ReadRawBits(1)); }

int JpegBandDecoder::ReadSymbol(const HuffLength* lengths, const HuffCode* codes, uint16_t* codeOut,
                                int* codeLength) {
    JpegBitReader reader(*this);
    reader.Need32();
    const HuffSymbol s = reader.Symbol(lengths, codes, LookupFor(lengths));
    reader.WriteBack(*this);
    if (codeLength != nullptr) *codeLength = s.length;
    if (s.length == 0) return -1;
    if (codeOut != nullptr) *codeOut = static_cast<uint16_t>(s.code);
    return s.symbol;
}

uint32_t JpegBandDecoder::ReadRawBits(int n) {
    JpegBitReader reader(*this);
    reader.Need32();
    const uint32_t v = reader.Bits(n);
    reader.WriteBack(*this);
    return v;
}

int32_t JpegBandDecoder::ReadMagnitude(int n) { return ExtendMagnitude(ReadRawBits(n), n); }

int JpegBandDecoder::PeekMarker() const {
    // The unread bits of currentByte: a marker is only possible when every one of them
    // is 1 (the encoder's padding). Any 0 among them means the MCU goes on inside
    // this byte, and the bytes at cursor belong to later blocks.
    const uint8_t unread = static_cast<uint8_t>(bitMask == 0 ? 0 : (bitMask << 1) - 1);
    if ((currentByte & unread) != unread) return 0;
    return MarkerAt(cursor, dataEnd);
}

int JpegBandDecoder::MarkerAfterBlock() {
    JpegBitReader reader(*this);
    const int result = reader.MarkerAfterBlock(*this);
    reader.WriteBack(*this);
    return result;
}

int JpegBandDecoder::DecodeBlock(const HuffLength* dcLengthTable, const HuffCode* dcCodeList,
                                 const HuffLength* acLengthTable, const HuffCode* acCodeList, const uint16_t* quant,
                                 int16_t& predictor, int32_t* block) {
    JpegBitReader reader(*this);
    const BlockTables tables{dcLengthTable, dcCodeList, LookupFor(dcLengthTable),
                             acLengthTable, acCodeList, LookupFor(acLengthTable),
                             CoefficientLookupFor(acLengthTable)};
    RowWeights weights;
    BuildRowWeights(quant, weights);
    const int result = DecodeBlockCodes(reader, *this, tables, weights, predictor, block);
    reader.WriteBack(*this);
    return result;
}
