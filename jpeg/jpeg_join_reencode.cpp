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
#include <memory>

#include "jpeg/jpeg_bit_reader.h"
#include "jpeg/jpeg_bit_writer.h"
#include "jpeg/jpeg_code_skip.h"
#include "jpeg/jpeg_join.h"
#include "jpeg/jpeg_join_plan.h"
#include "platform/file.h"

namespace {

constexpr uint16_t kSof0 = 0xFFC0;
constexpr uint16_t kSof1 = 0xFFC1;

// Category and magnitude bits of a DC difference.
int Category(int32_t v) { return std::bit_width(static_cast<uint32_t>(v < 0 ? -v : v)); }

// The record's writer state for a new output stream into file.
JpegBandDecoder& StartOutput(JpegBandDecoder& d, CFile* file) {
    d.outFile = file;
    d.restartCounter = 0;
    d.outBitCount = 0;
    d.outBitBuffer = 0;
    return d;
}

class Reencoder;

// The re-encoder's use of the block walk: each coefficient goes out (or is counted)
// as it is read, the DC value with the band's prediction applied, the AC
// coefficients with their magnitude bits as stored and their runs as the positions
// give them. Where no position is open since the last coefficient, the walk's steps
// settle whole coefficients, their codes for the output looked up with them. Nothing
// read from beyond the band's data is taken.
template <bool kWrite>
struct ReencodeBlock {
    static constexpr bool kStopPastEnd = true;
    static constexpr bool kTakesSteps = true;
    Reencoder& enc;
    JpegBitWriter::Pending& out;  // the writer's pending bits (when writing)
    int slot;
    int16_t& predictor;
    uint64_t* acCounts;   // the counts of the slot's output AC table
    int previous = 0;     // position of the last coefficient, 0 for none
    bool dcDone = false;  // the DC value went out
    bool closed = false;  // the end of block went out with a step

    bool Code(const HuffSymbol&) { return true; }
    void Dc(int n, uint32_t bits) {
        predictor = static_cast<int16_t>(static_cast<uint16_t>(predictor + ExtendMagnitude(bits, n)));
    }
    inline void AfterDc();
    inline void Ac(int k, int n, uint32_t bits, int32_t);
    bool Contiguous(int k) const { return k == previous + 1; }
    inline void Step(uint32_t step, uint32_t value, uint32_t ahead, int k);
};

class Reencoder {
public:
    Reencoder(JpegBandDecoder& dec, JoinPlan& plan, CFile* file)
        : m_dec(dec), m_plan(plan), m_file(file), m_writer(StartOutput(dec, file)),
          m_steps(new uint32_t[6][1 << kCodeSkipBits]) {}

    void Run(BandList bands, int32_t width, int32_t height) {
        if (m_file != nullptr) {
            WriteBands(bands, width, height);
        } else {
            CountBands(bands, width, height);
        }
    }

    // A symbol with the output's tables and the `count` magnitude bits after it
    // (counted, in the counting run).
    // All write through `out`, the writer's pending bits taken over by the caller.
    template <bool kWrite>
    void EmitCoded(JpegBitWriter::Pending& out, bool ac, int slot, int symbol, uint32_t bits, int count);
    // The DC value as the difference from the output's prediction.
    template <bool kWrite>
    void EmitDc(JpegBitWriter::Pending& out, int slot, int32_t dc);
    // A coefficient `run` positions after the last one: zero runs of 16 first.
    template <bool kWrite>
    void EmitAc(JpegBitWriter::Pending& out, int slot, int run, int size, uint32_t bits) {
        while (run >= 16) {
            EmitCoded<kWrite>(out, true, slot, 0xF0, 0, 0);
            run -= 16;
        }
        EmitCoded<kWrite>(out, true, slot, (run << 4) | size, bits, size);
    }
    void WriteStep(JpegBitWriter::Pending& out, uint32_t value, int bits) { m_writer.PutUpTo31(out, value, bits); }

private:
    template <bool kWrite>
    void RunAs(BandList bands, int32_t width, int32_t height);
    // The two runs. On x86-64 also built for x86-64-v3 and chosen at load time: the
    // reader's and the writer's shifts by a variable count are single instructions.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
    __attribute__((target_clones("arch=x86-64-v3", "default"), flatten))
#endif
    void CountBands(BandList bands, int32_t width, int32_t height) { RunAs<false>(bands, width, height); }
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
    __attribute__((target_clones("arch=x86-64-v3", "default"), flatten))
#endif
    void WriteBands(BandList bands, int32_t width, int32_t height) { RunAs<true>(bands, width, height); }
    template <bool kWrite>
    void EmitEmptyBlock(JpegBitWriter::Pending& out, int slot, int32_t dc) {
        EmitDc<kWrite>(out, slot, dc);
        EmitCoded<kWrite>(out, true, slot, 0x00, 0, 0);
    }
    void EmitRestartBefore(int64_t mcu);
    template <bool kWrite>
    void AdvanceTo(int64_t mcu);
    // Reads one of the band's MCUs with the band's block tables and writes it;
    // true when a marker followed a block.
    template <bool kWrite>
    bool ReencodeMcu(JpegBitReader& reader, const BlockTables* tables, int16_t* bandPredictor);
    // The step tables of the band's block tables, one per component slot.
    void BuildSteps(BlockTables* tables, bool forWriting);

    JpegBandDecoder& m_dec;
    JoinPlan& m_plan;
    CFile* m_file;  // nullptr: count only
    JpegBitWriter m_writer;
    std::unique_ptr<uint32_t[][1 << kCodeSkipBits]> m_steps;  // entries and values per slot

    int64_t m_outMcu = 0;           // MCUs of the output laid so far
    int64_t m_lastRestart = 0;      // the interval start whose marker was written last
    int32_t m_outPredictor[3] = {};  // the output decoder's DC prediction
};

template <bool kWrite>
inline void ReencodeBlock<kWrite>::AfterDc() {
    enc.template EmitDc<kWrite>(out, slot, predictor);
    dcDone = true;
}

template <bool kWrite>
inline void ReencodeBlock<kWrite>::Ac(int k, int n, uint32_t bits, int32_t) {
    enc.template EmitAc<kWrite>(out, slot, k - previous - 1, n, bits);
    previous = k;
}

template <bool kWrite>
inline void ReencodeBlock<kWrite>::Step(uint32_t step, uint32_t value, uint32_t ahead, int k) {
    if constexpr (kWrite) {
        // The last code's magnitude bits past the window: the last of the bits stepped over.
        const int tail = StepTailBits(step);
        const uint32_t tailBits = (ahead >> (32 - SkipBits(step))) & ((1u << tail) - 1);
        enc.WriteStep(out, (value << tail) | tailBits, StepOutBits(step));
    } else {
        ++acCounts[StepSymbol(step)];
        acCounts[StepSecondSymbol(step)] += (step & kStepTwoSymbols) != 0 ? 1 : 0;
    }
    if (step & kSkipEndsBlock) {
        closed = true;
    } else {
        previous = k - 1;
    }
}

template <bool kWrite>
void Reencoder::EmitCoded(JpegBitWriter::Pending& out, bool ac, int slot, int symbol, uint32_t bits, int count) {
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
            m_writer.PutUpTo31(out, (code << count) | bits, size + count);
        } else if (count > 0) {
            m_writer.Put(out, bits, count);
        }
    }
}

template <bool kWrite>
void Reencoder::EmitDc(JpegBitWriter::Pending& out, int slot, int32_t dc) {
    // Differences wrap at 16 bits as the decoder's prediction does; the one value a
    // category of at most 15 cannot carry (-32768, only from damaged data) is taken as
    // -32767.
    int32_t diff = static_cast<int16_t>(static_cast<uint16_t>(dc - m_outPredictor[slot]));
    if (diff == -32768) diff = -32767;
    m_outPredictor[slot] = static_cast<int16_t>(static_cast<uint16_t>(m_outPredictor[slot] + diff));
    const int category = Category(diff);
    const uint32_t dcBits =
        category > 0 ? static_cast<uint32_t>(diff < 0 ? diff - 1 : diff) & ((1u << category) - 1) : 0;
    EmitCoded<kWrite>(out, false, slot, category, dcBits, category);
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

template <bool kWrite>
void Reencoder::AdvanceTo(int64_t mcu) {
    // Every MCU no band gives: a plain mid-grey one.
    while (m_outMcu < mcu) {
        EmitRestartBefore(m_outMcu);
        JpegBitWriter::Pending out = m_writer.TakePending();
        for (int b = 0; b < m_plan.layout.blocksPerMcu; ++b) EmitEmptyBlock<kWrite>(out, m_plan.layout.blockSlot[b], 0);
        m_writer.GivePending(out);
        ++m_outMcu;
    }
}

template <bool kWrite>
bool Reencoder::ReencodeMcu(JpegBitReader& reader, const BlockTables* tables, int16_t* bandPredictor) {
    const McuLayout& layout = m_plan.layout;
    // A copy of the reader for the MCU, whose address is never taken: its fields stay
    // in registers.
    JpegBitReader r = reader;
    JpegBitWriter::Pending out = m_writer.TakePending();
    for (int b = 0; b < layout.blocksPerMcu; ++b) {
        const int slot = layout.blockSlot[b];
        // A DC code that matches no symbol leaves the prediction as it was, as decoding does.
        ReencodeBlock<kWrite> use{*this, out, slot, bandPredictor[slot], m_plan.acCounts[m_plan.acTableNo[slot]].count};
        WalkBlockCodesIn(r, tables[b], true, 63, use);
        // A block cut short by the end of the data still goes out whole: its DC value
        // (as it stood when the data ran out) and the coefficients read, then the end.
        if (!use.dcDone) EmitDc<kWrite>(out, slot, bandPredictor[slot]);
        if (!use.closed && use.previous < 63) EmitCoded<kWrite>(out, true, slot, 0x00, 0, 0);
        if (r.MarkerAfterBlock(m_dec) != 0) {
            reader = r;
            // A marker inside the MCU: its other blocks keep the prediction and have no
            // AC, so the MCU is still whole in the output.
            for (int rest = b + 1; rest < layout.blocksPerMcu; ++rest) {
                EmitEmptyBlock<kWrite>(out, layout.blockSlot[rest], bandPredictor[layout.blockSlot[rest]]);
            }
            m_writer.GivePending(out);
            return true;
        }
    }
    reader = r;
    m_writer.GivePending(out);
    return false;
}

void Reencoder::BuildSteps(BlockTables* tables, bool forWriting) {
    JpegBandDecoder& d = m_dec;
    // Per slot, the slot whose tables it uses: the first with the same band table and
    // output table (the chroma slots mostly share theirs).
    int builtFor[3] = {-1, -1, -1};
    for (int b = 0; b < m_plan.layout.blocksPerMcu && b < 6; ++b) {
        const int slot = m_plan.layout.blockSlot[b];
        const int t = d.huffTableNo[slot][1] & 3;
        if (builtFor[slot] < 0) {
            for (int other = 0; other < 3 && builtFor[slot] < 0; ++other) {
                if (builtFor[other] == other && (d.huffTableNo[other][1] & 3) == t &&
                    m_plan.acTableNo[other] == m_plan.acTableNo[slot]) {
                    builtFor[slot] = other;
                }
            }
        }
        if (builtFor[slot] < 0) {
            BuildAcSteps(d.acLengths[t], d.acCodes[t], d.acLookup[t],
                         forWriting ? &m_plan.acEncode[m_plan.acTableNo[slot]] : nullptr, m_steps[2 * slot],
                         m_steps[2 * slot + 1]);
            builtFor[slot] = slot;
        }
        tables[b].acSteps = m_steps[2 * builtFor[slot]];
        tables[b].acStepValues = m_steps[2 * builtFor[slot] + 1];
    }
}

template <bool kWrite>
void Reencoder::RunAs(BandList bands, int32_t width, int32_t height) {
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
        // The tables of each block of an MCU, looked up once for the band.
        BlockTables tables[6];
        for (int blk = 0; blk < m_plan.layout.blocksPerMcu && blk < 6; ++blk) {
            const int slot = m_plan.layout.blockSlot[blk];
            tables[blk] = BlockTablesOf(d, d.huffTableNo[slot][0], d.huffTableNo[slot][1]);
        }
        BuildSteps(tables, kWrite);
        JpegBitReader reader(d);
        int64_t mcu = 0;
        while (d.endOfScan == 0 && mcu < count && bandStart + mcu < m_plan.pictureMcus) {
            AdvanceTo<kWrite>(bandStart + mcu);
            EmitRestartBefore(bandStart + mcu);
            const bool marker = ReencodeMcu<kWrite>(reader, tables, bandPredictor);
            m_outMcu = bandStart + mcu + 1;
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
    AdvanceTo<kWrite>(m_plan.pictureMcus);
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
