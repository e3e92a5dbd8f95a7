// The symbol-level re-encoder of the whole-picture join. Each band is read with its
// own tables, one MCU at a time, and every symbol goes out again with the output's
// tables:
//
//  - DC: the band's differences are turned back into DC values with the band's own
//    prediction (which restarts at the band's start and at each of its restart
//    markers), and each value is written as the difference the output's decoder
//    needs from its prediction (which restarts only at the output's markers).
//  - AC: the run/size symbols of the non-zero coefficients, with their magnitude
//    bits unchanged, in the canonical form (zero runs of 16, end of block).
//  - Restart markers: before every MCU that begins an interval of the output.
//
// Bands sit in the output one below the other: band k's MCUs from the sum of the
// MCU counts of the bands above it. A band whose headers fail is taken to fill one
// interval. Every MCU of the frame that no band gives (such a band, the rest of a
// band whose data ends early, the rows below the last band) is written as a plain
// mid-grey MCU, so the stream holds exactly the MCUs its frame states and decoders
// read it without a complaint. MCUs beyond the picture's frame are dropped. Nothing
// read from beyond a band's data reaches the output.
#include "jpeg/jpeg_join.h"
#include "tests/reference/reference_band_decoder.h"
#include "jpeg/jpeg_join_plan.h"
#include "platform/file.h"

namespace jpegref {

namespace {

constexpr uint16_t kSof0 = 0xFFC0;
constexpr uint16_t kSof1 = 0xFFC1;

struct AcEntry {
    uint8_t position;  // zig-zag position 1-63
    uint8_t size;      // magnitude bits
    uint16_t bits;     // the magnitude bits as stored
};

struct BlockSymbols {
    int32_t dc;  // absolute DC value (the band's prediction applied)
    int acCount;
    AcEntry ac[63];
};

// Category and magnitude bits of a DC difference.
int Category(int32_t v) {
    uint32_t a = static_cast<uint32_t>(v < 0 ? -v : v);
    int n = 0;
    while (a != 0) {
        ++n;
        a >>= 1;
    }
    return n;
}

class Reencoder {
public:
    Reencoder(ReferenceBandDecoder& dec, JoinPlan& plan, CFile* file) : m_dec(dec), m_plan(plan), m_file(file) {}

    void Run(BandList bands, int32_t width, int32_t height);

private:
    void EmitSymbol(bool ac, int slot, int symbol);
    void EmitBits(uint32_t bits, int count);
    void EmitDc(int slot, int32_t value);
    void EmitBlock(int slot, const BlockSymbols& block);
    void EmitRestartBefore(int64_t mcu);
    void EmitMcu(int64_t mcu);
    void EmitGreyMcu(int64_t mcu);
    void AdvanceTo(int64_t mcu);
    // Reads one of the band's MCUs into m_mcu; true when a marker followed a block.
    bool ReadMcu(int16_t* bandPredictor);
    bool ReadBlock(int slot, int16_t* bandPredictor, BlockSymbols& block);

    ReferenceBandDecoder& m_dec;
    JoinPlan& m_plan;
    CFile* m_file;  // nullptr: count only

    int64_t m_outMcu = 0;           // MCUs of the output laid so far
    int64_t m_lastRestart = 0;      // the interval start whose marker was written last
    int32_t m_outPredictor[3] = {};  // the output decoder's DC prediction
    BlockSymbols m_mcu[6];
};

void Reencoder::EmitSymbol(bool ac, int slot, int symbol) {
    const int table = ac ? m_plan.acTableNo[slot] : m_plan.dcTableNo[slot];
    if (m_file == nullptr) {
        ++(ac ? m_plan.acCounts : m_plan.dcCounts)[table].count[symbol & 0xFF];
        return;
    }
    const HuffEncodeTable& enc = (ac ? m_plan.acEncode : m_plan.dcEncode)[table];
    // The tables were chosen from the counts of a run over the very same symbols, so
    // every symbol has a code; a size of 0 cannot occur.
    if (enc.size[symbol & 0xFF] != 0) m_dec.PutBits(enc.code[symbol & 0xFF], enc.size[symbol & 0xFF]);
}

void Reencoder::EmitBits(uint32_t bits, int count) {
    if (m_file != nullptr && count > 0) m_dec.PutBits(bits, count);
}

void Reencoder::EmitDc(int slot, int32_t value) {
    // Differences wrap at 16 bits as the decoder's prediction does; the one value a
    // category of at most 15 cannot carry (-32768, only from damaged data) is taken as
    // -32767.
    int32_t diff = static_cast<int16_t>(static_cast<uint16_t>(value - m_outPredictor[slot]));
    if (diff == -32768) diff = -32767;
    m_outPredictor[slot] = static_cast<int16_t>(static_cast<uint16_t>(m_outPredictor[slot] + diff));
    const int category = Category(diff);
    EmitSymbol(false, slot, category);
    if (category > 0) {
        const uint32_t bits = static_cast<uint32_t>(diff < 0 ? diff - 1 : diff) & ((1u << category) - 1);
        EmitBits(bits, category);
    }
}

void Reencoder::EmitBlock(int slot, const BlockSymbols& block) {
    EmitDc(slot, block.dc);
    int previous = 0;
    for (int i = 0; i < block.acCount; ++i) {
        const AcEntry& e = block.ac[i];
        int run = e.position - previous - 1;
        while (run >= 16) {
            EmitSymbol(true, slot, 0xF0);
            run -= 16;
        }
        EmitSymbol(true, slot, (run << 4) | e.size);
        EmitBits(e.bits, e.size);
        previous = e.position;
    }
    if (previous < 63) EmitSymbol(true, slot, 0x00);
}

void Reencoder::EmitRestartBefore(int64_t mcu) {
    if (!StartsInterval(mcu, m_plan.interval) || m_lastRestart == mcu) return;
    if (m_file != nullptr) {
        jpegref::CompleteOutputByte(m_dec);
        jpegref::WriteRestartMarker(m_dec);
    }
    m_lastRestart = mcu;
    m_outPredictor[0] = m_outPredictor[1] = m_outPredictor[2] = 0;
}

void Reencoder::EmitMcu(int64_t mcu) {
    EmitRestartBefore(mcu);
    for (int b = 0; b < m_plan.layout.blocksPerMcu; ++b) EmitBlock(m_plan.layout.blockSlot[b], m_mcu[b]);
    m_outMcu = mcu + 1;
}

void Reencoder::EmitGreyMcu(int64_t mcu) {
    EmitRestartBefore(mcu);
    BlockSymbols grey{};
    for (int b = 0; b < m_plan.layout.blocksPerMcu; ++b) EmitBlock(m_plan.layout.blockSlot[b], grey);
    m_outMcu = mcu + 1;
}

void Reencoder::AdvanceTo(int64_t mcu) {
    while (m_outMcu < mcu) EmitGreyMcu(m_outMcu);
}

bool Reencoder::ReadBlock(int slot, int16_t* bandPredictor, BlockSymbols& block) {
    ReferenceBandDecoder& d = m_dec;
    const int dcT = d.huffTableNo[slot][0] & 3;
    const int acT = d.huffTableNo[slot][1] & 3;
    block.acCount = 0;
    // A DC code that matches no symbol leaves the prediction as it was, as decoding does.
    const int s = d.ReadSymbol(d.dcLengths[dcT], d.dcCodes[dcT]);
    if (s > 0 && d.readPastEnd == 0) {
        const int32_t diff = d.ReadMagnitude(s);
        if (d.readPastEnd == 0) {
            bandPredictor[slot] = static_cast<int16_t>(static_cast<uint16_t>(bandPredictor[slot] + diff));
        }
    }
    block.dc = bandPredictor[slot];
    int k = 1;
    while (k <= 63 && d.readPastEnd == 0) {
        const int symbol = d.ReadSymbol(d.acLengths[acT], d.acCodes[acT]);
        if (d.readPastEnd != 0) break;
        if (symbol < 0) {  // no code: the position is passed over
            ++k;
            continue;
        }
        if (symbol == 0) break;
        k += symbol >> 4;
        if (k > 63) break;
        const int size = symbol & 15;
        if (size != 0) {
            const uint32_t bits = d.ReadRawBits(size);
            if (d.readPastEnd != 0) break;
            block.ac[block.acCount++] = AcEntry{static_cast<uint8_t>(k), static_cast<uint8_t>(size),
                                                static_cast<uint16_t>(bits)};
        }
        ++k;
    }
    return d.MarkerAfterBlock() != 0;
}

bool Reencoder::ReadMcu(int16_t* bandPredictor) {
    const McuLayout& layout = m_plan.layout;
    for (int b = 0; b < layout.blocksPerMcu; ++b) {
        if (ReadBlock(layout.blockSlot[b], bandPredictor, m_mcu[b])) {
            // A marker inside the MCU: its other blocks keep the prediction and have no
            // AC, so the MCU is still whole in the output.
            for (int rest = b + 1; rest < layout.blocksPerMcu; ++rest) {
                m_mcu[rest].dc = bandPredictor[layout.blockSlot[rest]];
                m_mcu[rest].acCount = 0;
            }
            return true;
        }
    }
    return false;
}

void Reencoder::Run(BandList bands, int32_t width, int32_t height) {
    ReferenceBandDecoder& d = m_dec;
    d.outFile = m_file;
    d.restartCounter = 0;
    d.outBitCount = 0;
    d.outBitBuffer = 0;
    JoinHeaderOptions options;
    options.restartInterval = m_plan.interval;
    if (m_plan.ownTables) {
        options.dhtSegment = m_plan.dhtSegment;
        options.dhtSegmentSize = m_plan.dhtSegmentSize;
    }

    int64_t bandStart = 0;
    int32_t index = 0;
    for (int32_t b = 0; b < bands.count; ++b) {
        const ByteSpan& record = bands.bands[b];
        d.cursor = record.data;
        d.dataEnd = record.data + record.size;
        const JpegResult result = WalkBandHeaders(d, index, width, height, options);
        ++index;
        if (result != kJpegOk || (d.frameMarker != kSof0 && d.frameMarker != kSof1)) {
            bandStart += m_plan.band0Mcus;
            continue;
        }
        const int64_t count = McuCount(d.frameWidth, d.frameHeight, m_plan.layout.mcuWidth, m_plan.layout.mcuHeight);
        int16_t bandPredictor[3] = {};
        d.bitMask = 0;
        d.endOfScan = 0;
        d.readPastEnd = 0;
        int64_t mcu = 0;
        while (d.endOfScan == 0 && mcu < count && bandStart + mcu < m_plan.pictureMcus) {
            const bool marker = ReadMcu(bandPredictor);
            AdvanceTo(bandStart + mcu);
            EmitMcu(bandStart + mcu);
            if (marker) {
                const int64_t ri = d.restartInterval;
                mcu = ri != 0 ? ri * ((mcu + ri) / ri) : mcu + 1;
                if (d.endOfScan == 0) bandPredictor[0] = bandPredictor[1] = bandPredictor[2] = 0;  // RSTn
            } else {
                ++mcu;
            }
        }
        bandStart += count;
    }
    AdvanceTo(m_plan.pictureMcus);
    if (m_file != nullptr) {
        jpegref::CompleteOutputByte(d);
        m_file->WriteByte(0xFF);
        m_file->WriteByte(0xD9);
        d.outEoiEnd = m_file->Seek(0, CFile::current);
    }
}

}  // namespace

void ReencodeBands(ReferenceBandDecoder& dec, BandList bands, int32_t width,
                   int32_t height, JoinPlan& plan, CFile* file) {
    if (file == nullptr) {
        for (int t = 0; t < 4; ++t) {
            plan.dcCounts[t] = SymbolCounts{};
            plan.acCounts[t] = SymbolCounts{};
        }
    }
    Reencoder reencoder(dec, plan, file);
    reencoder.Run(bands, width, height);
}

}  // namespace jpegref
