// Entropy decoding: the bit reader, Huffman symbols, magnitude bits, one block with
// its DC prediction and AC runs, and the marker test after each block. The reader
// is shared with the band joiner, which copies codes instead of decoding them.
//
// Bounds: the reader never touches a byte at or beyond dataEnd. Past the end it
// yields 1-bits (0xFF bytes), which match no Huffman code, and remembers that it ran
// out, so the marker test after the current block ends the scan and the MCUs that
// follow stay black, as they do after an early EOI.
#include <bit>

#include "jpeg/band_decoder.h"

void JpegBandDecoder::FetchByte() {
    if (cursor < dataEnd) {
        currentByte = *cursor++;
        // The byte after a 0xFF is the stuffed 0x00 (or the second byte of a marker
        // met in the middle of damaged data); it is skipped unread either way.
        if (currentByte == 0xFF && cursor < dataEnd) ++cursor;
    } else {
        currentByte = 0xFF;
        readPastEnd = 1;
    }
    bitMask = 0x80;
}

int JpegBandDecoder::ReadBit() {
    if (bitMask == 0) FetchByte();
    const int bit = (currentByte & bitMask) != 0 ? 1 : 0;
    bitMask = static_cast<uint8_t>(bitMask >> 1);
    return bit;
}

int JpegBandDecoder::ReadSymbol(const HuffLength* lengths, const HuffCode* codes, uint16_t* codeOut,
                                int* codeLength) {
    // The bit reader's state is kept in locals for the loop and written back once:
    // the same reads, bit by bit, as ReadBit, without a store per bit.
    uint8_t mask = bitMask;
    uint8_t byte = currentByte;
    uint16_t code = 0;
    int matched = 0;
    for (int len = 1; len <= 16; ++len) {
        if (mask == 0) {
            currentByte = byte;
            FetchByte();
            byte = currentByte;
            mask = 0x80;
        }
        code = static_cast<uint16_t>(code | ((byte & mask) != 0 ? 1 : 0));
        mask = static_cast<uint8_t>(mask >> 1);
        const HuffLength& entry = lengths[len - 1];
        if (entry.minCode <= code && code <= entry.maxCode) {
            matched = len;
            break;
        }
        code = static_cast<uint16_t>(code << 1);
    }
    bitMask = mask;
    currentByte = byte;
    if (codeLength != nullptr) *codeLength = matched;
    if (matched == 0) return -1;
    if (codeOut != nullptr) *codeOut = code;
    // endIndex never exceeds the code list (ParseDht refuses longer tables), and a
    // zeroed, never-defined table has firstIndex == endIndex: no search.
    const HuffLength& entry = lengths[matched - 1];
    for (int i = entry.firstIndex; i < entry.endIndex; ++i) {
        if (codes[i].code == code) return codes[i].symbol & 0xFF;
    }
    return -1;
}

uint32_t JpegBandDecoder::ReadRawBits(int n) {
    // Unread bits of currentByte: 8 for the mask 0x80 down to 1 for 0x01, 0 for none.
    int remaining = bitMask == 0 ? 0 : std::countr_zero(static_cast<unsigned>(bitMask)) + 1;
    uint32_t v = currentByte;
    while (remaining < n) {
        FetchByte();
        v = (v << 8) | currentByte;
        remaining += 8;
    }
    remaining -= n;
    bitMask = static_cast<uint8_t>((1u << remaining) >> 1);
    return (v >> remaining) & ((1u << n) - 1);
}

int32_t JpegBandDecoder::ReadMagnitude(int n) {
    const int32_t v = static_cast<int32_t>(ReadRawBits(n));
    if (v < (int32_t{1} << (n - 1))) return v - ((int32_t{1} << n) - 1);
    return v;
}

int JpegBandDecoder::PeekMarker() const {
    // The unread bits of currentByte: a marker is only possible when every one of them
    // is 1 (the encoder's padding). Any 0 among them means the MCU goes on inside
    // this byte, and the bytes at cursor belong to later blocks.
    const uint8_t unread = static_cast<uint8_t>(bitMask == 0 ? 0 : (bitMask << 1) - 1);
    if ((currentByte & unread) != unread) return 0;
    if (dataEnd - cursor < 2) return 0;
    if (cursor[0] != 0xFF || cursor[1] == 0x00) return 0;
    return cursor[1];
}

int JpegBandDecoder::MarkerAfterBlock() {
    if (readPastEnd != 0) {
        endOfScan = 1;
        return 1;
    }
    const int marker = PeekMarker();
    if (marker == 0) {
        // Nothing left but padding: the next block could only be read from beyond the
        // data, so the scan ends here, as at an EOI.
        const uint8_t unread = static_cast<uint8_t>(bitMask == 0 ? 0 : (bitMask << 1) - 1);
        if (cursor >= dataEnd && (currentByte & unread) == unread) {
            endOfScan = 1;
            return 1;
        }
        return 0;
    }
    if (marker >= 0xD0 && marker <= 0xD7) {
        dcPredictor[0] = dcPredictor[1] = dcPredictor[2] = 0;
        bitMask = 0;
        cursor += 2;
        return 1;
    }
    if (marker == 0xC4 || marker == 0xDA) return 0;
    endOfScan = 1;
    return 1;
}

int JpegBandDecoder::DecodeBlock(const HuffLength* dcLengthTable, const HuffCode* dcCodeList,
                                 const HuffLength* acLengthTable, const HuffCode* acCodeList, const uint16_t* quant,
                                 int16_t& predictor, int32_t* block) {
    if (spectralStart == 0) {
        for (int i = 0; i < 64; ++i) block[i] = 0;
        const int s = ReadSymbol(dcLengthTable, dcCodeList);
        if (s > 0) {
            // Categories above 15 cannot occur (DC symbols keep their low four bits).
            const int32_t diff = ReadMagnitude(s);
            predictor = static_cast<int16_t>(static_cast<uint16_t>(predictor + diff));
        }
        SetDcTerm(block, predictor, quant[0]);
    }
    // Positions past 63 do not exist: a larger spectral end is read as 63.
    const int end = spectralEnd < 63 ? spectralEnd : 63;
    int k = 1;
    while (k <= end) {
        const int symbol = ReadSymbol(acLengthTable, acCodeList);
        if (symbol < 0) {
            ++k;
            continue;
        }
        if (symbol == 0) break;
        const int run = symbol >> 4;
        const int size = symbol & 15;
        k += run;
        if (k > end) break;
        if (size != 0) {
            const int32_t value = ReadMagnitude(size);
            AddCoefficient(block, k, value, quant[k]);
        }
        ++k;
    }
    return MarkerAfterBlock();
}
