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
#include <bit>

#include "jpeg/jpeg_bit_reader.h"
#include "jpeg/jpeg_bit_writer.h"
#include "jpeg/jpeg_join.h"
#include "jpeg/jpeg_join_plan.h"
#include "platform/file.h"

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
int Category(int32_t v) { return std::bit_width(static_cast<uint32_t>(v < 0 ? -v : v)); }

// The re-encoder's use of the block walk: the band's DC prediction applied, the
// AC coefficients with their magnitude bits as stored. Nothing read from beyond the
// band's data is taken.
struct ReadSymbols {
    static constexpr bool kStopPastEnd = true;
    BlockSymbols& block;
    int16_t& predictor;
    bool Code(const HuffSymbol&) { return true; }
    void Dc(int n, uint32_t bits) {
        predictor = static_cast<int16_t>(static_cast<uint16_t>(predictor + ExtendMagnitude(bits, n)));
    }
    void AfterDc() {}
    void Ac(int k, int n, uint32_t bits, int32_t) {
        block.ac[block.acCount++] =
            AcEntry{static_cast<uint8_t>(k), static_cast<uint8_t>(n), static_cast<uint16_t>(bits)};
    }
};

// The record's writer state for a new output stream into file.
JpegBandDecoder& StartOutput(JpegBandDecoder& d, CFile* file) {
    d.outFile = file;
    d.restartCounter = 0;
    d.outBitCount = 0;
    d.outBitBuffer = 0;
    return d;
}

class Reencoder {
public:
    Reencoder(JpegBandDecoder& dec, JoinPlan& plan, CFile* file)
        : m_dec(dec), m_plan(plan), m_file(file), m_writer(StartOutput(dec, file)) {}

    void Run(BandList bands, int32_t width, int32_t height);

private:
    // A symbol with the output's tables and the `count` magnitude bits after it
    // (counted, in the counting run).
    template <bool kWrite>
    void EmitCoded(bool ac, int slot, int symbol, uint32_t bits, int count);
    template <bool kWrite>
    void EmitBlockAs(int slot, const BlockSymbols& block);
    void EmitBlock(int slot, const BlockSymbols& block);
    void EmitRestartBefore(int64_t mcu);
    void EmitMcu(int64_t mcu);
    void EmitGreyMcu(int64_t mcu);
    void AdvanceTo(int64_t mcu);
    // Reads one of the band's MCUs into m_mcu with the band's block tables; true when
    // a marker followed a block.
    bool ReadMcu(JpegBitReader& reader, const BlockTables* tables, int16_t* bandPredictor);

    JpegBandDecoder& m_dec;
    JoinPlan& m_plan;
    CFile* m_file;  // nullptr: count only
    JpegBitWriter m_writer;

    int64_t m_outMcu = 0;           // MCUs of the output laid so far
    int64_t m_lastRestart = 0;      // the interval start whose marker was written last
    int32_t m_outPredictor[3] = {};  // the output decoder's DC prediction
    BlockSymbols m_mcu[6];
};

template <bool kWrite>
void Reencoder::EmitCoded(bool ac, int slot, int symbol, uint32_t bits, int count) {
    const int table = ac ? m_plan.acTableNo[slot] : m_plan.dcTableNo[slot];
    if constexpr (!kWrite) {
        ++(ac ? m_plan.acCounts : m_plan.dcCounts)[table].count[symbol & 0xFF];
    } else {
        const HuffEncodeTable& enc = (ac ? m_plan.acEncode : m_plan.dcEncode)[table];
        // The tables were chosen from the counts of a run over the very same symbols, so
        // every symbol has a code; a size of 0 cannot occur. The code and the magnitude
        // bits after it go out as one value.
        const int size = enc.size[symbol & 0xFF];
        if (size != 0) {
            const uint32_t code = enc.code[symbol & 0xFF] & ((1u << size) - 1);
            m_writer.PutUpTo31((code << count) | bits, size + count);
        } else if (count > 0) {
            m_writer.Put(bits, count);
        }
    }
}

template <bool kWrite>
void Reencoder::EmitBlockAs(int slot, const BlockSymbols& block) {
    // Differences wrap at 16 bits as the decoder's prediction does; the one value a
    // category of at most 15 cannot carry (-32768, only from damaged data) is taken as
    // -32767.
    int32_t diff = static_cast<int16_t>(static_cast<uint16_t>(block.dc - m_outPredictor[slot]));
    if (diff == -32768) diff = -32767;
    m_outPredictor[slot] = static_cast<int16_t>(static_cast<uint16_t>(m_outPredictor[slot] + diff));
    const int category = Category(diff);
    const uint32_t dcBits =
        category > 0 ? static_cast<uint32_t>(diff < 0 ? diff - 1 : diff) & ((1u << category) - 1) : 0;
    EmitCoded<kWrite>(false, slot, category, dcBits, category);

    int previous = 0;
    for (int i = 0; i < block.acCount; ++i) {
        const AcEntry& e = block.ac[i];
        int run = e.position - previous - 1;
        while (run >= 16) {
            EmitCoded<kWrite>(true, slot, 0xF0, 0, 0);
            run -= 16;
        }
        EmitCoded<kWrite>(true, slot, (run << 4) | e.size, e.bits, e.size);
        previous = e.position;
    }
    if (previous < 63) EmitCoded<kWrite>(true, slot, 0x00, 0, 0);
}

void Reencoder::EmitBlock(int slot, const BlockSymbols& block) {
    if (m_file != nullptr) {
        EmitBlockAs<true>(slot, block);
    } else {
        EmitBlockAs<false>(slot, block);
    }
}

void Reencoder::EmitRestartBefore(int64_t mcu) {
    if (!StartsInterval(mcu, m_plan.interval) || m_lastRestart == mcu) return;
    if (m_file != nullptr) {
        m_writer.CompleteByte();
        m_writer.Flush();
        WriteRestartMarker(m_dec);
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

bool Reencoder::ReadMcu(JpegBitReader& reader, const BlockTables* tables, int16_t* bandPredictor) {
    const McuLayout& layout = m_plan.layout;
    for (int b = 0; b < layout.blocksPerMcu; ++b) {
        const int slot = layout.blockSlot[b];
        BlockSymbols& block = m_mcu[b];
        block.acCount = 0;
        // A DC code that matches no symbol leaves the prediction as it was, as decoding does.
        ReadSymbols use{block, bandPredictor[slot]};
        WalkBlockCodesIn(reader, tables[b], true, 63, use);
        block.dc = bandPredictor[slot];
        if (reader.MarkerAfterBlock(m_dec) != 0) {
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
    JpegBandDecoder& d = m_dec;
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
        const int result = WalkBandHeaders(d, index, width, height, options);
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
        // The tables of each block of an MCU, looked up once for the band.
        BlockTables tables[6];
        for (int b = 0; b < m_plan.layout.blocksPerMcu && b < 6; ++b) {
            const int slot = m_plan.layout.blockSlot[b];
            tables[b] = BlockTablesOf(d, d.huffTableNo[slot][0], d.huffTableNo[slot][1]);
        }
        JpegBitReader reader(d);
        int64_t mcu = 0;
        while (d.endOfScan == 0 && mcu < count && bandStart + mcu < m_plan.pictureMcus) {
            const bool marker = ReadMcu(reader, tables, bandPredictor);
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
        reader.WriteBack(d);
        bandStart += count;
    }
    AdvanceTo(m_plan.pictureMcus);
    if (m_file != nullptr) {
        m_writer.CompleteByte();
        m_writer.WriteBack(d);
        m_file->WriteByte(0xFF);
        m_file->WriteByte(0xD9);
        d.outEoiEnd = m_file->Seek(0, CFile::current);
    }
}

}  // namespace

void ReencodeBands(JpegBandDecoder& dec, BandList bands, int32_t width,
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
