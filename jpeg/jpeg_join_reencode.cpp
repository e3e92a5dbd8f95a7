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
//
// Where every band begins an interval of the output (the usual case: bands of one
// interval each), a band's part of the stream depends on nothing before it: the
// output's prediction restarts there, its first byte follows a marker, and the MCUs
// no band gives up to the next band's are written from its own prediction. Bands
// are then counted and written on the work threads at once, each into a buffer of
// its own that the join puts into the file in order (the join writes the bands it
// takes itself straight into the file); a few bands ahead of the file at most, and
// no more band data than kMaxJoinBufferedBandBytes, so the buffers hold a few bands'
// bytes, never the picture's.
#include <algorithm>
#include <bit>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "base/limits.h"
#include "base/thread_pool.h"

#include "jpeg/jpeg_bit_reader.h"
#include "jpeg/jpeg_bit_writer.h"
#include "jpeg/jpeg_code_skip.h"
#include "jpeg/jpeg_join.h"
#include "jpeg/jpeg_join_plan.h"
#include "platform/file.h"

namespace {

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

// Band 0's headers as the output has them: its restart interval, and its own tables
// when they replace band 0's.
JoinHeaderOptions OutputHeaderOptions(const JoinPlan& plan) {
    JoinHeaderOptions options;
    options.restartInterval = plan.interval;
    if (plan.ownTables) {
        options.dhtSegment = plan.dhtSegment;
        options.dhtSegmentSize = plan.dhtSegmentSize;
    }
    return options;
}

// The MCUs a band takes in the joined frame: its own frame's, or one interval's
// worth (band 0's count) for a band whose headers failed.
int64_t BandMcusInJoin(const JpegBandDecoder& d, JpegResult headerResult, const JoinPlan& plan) {
    if (headerResult != kJpegOk || !d.SequentialFrame()) return plan.band0Mcus;
    return McuCount(d.frameWidth, d.frameHeight, plan.layout.mcuWidth, plan.layout.mcuHeight);
}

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
    uint64_t* acCounts;   // the counts of the slot's output AC table (when counting)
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
    // Writes into file, or into memory when given (then band 0's headers are not
    // written: the join has written them); with neither, counts the symbols into
    // dcCounts[table] and acCounts[table].
    Reencoder(JpegBandDecoder& dec, const JoinPlan& plan, CFile* file, SymbolCounts* dcCounts,
              SymbolCounts* acCounts, std::vector<uint8_t>* memory = nullptr)
        : m_dec(dec), m_plan(plan), m_file(file), m_memory(memory), m_dcCounts(dcCounts), m_acCounts(acCounts),
          m_writer(StartOutput(dec, file), memory), m_steps(new uint32_t[6][1 << kCodeSkipBits]) {}

    void Run(BandList bands, int32_t width, int32_t height) {
        if (Writing()) {
            WriteBands(bands, width, height);
        } else {
            CountBands(bands, width, height);
        }
    }

    // Band b's part of the output on its own, from its first MCU (`start`, which
    // begins an interval or is the picture's end) to where the next band's begin,
    // or to the picture's end after the last band; its last byte completed. The
    // record has walked the headers of every band above b.
    void RunBand(BandList bands, int32_t b, int32_t width, int32_t height, int64_t start) {
        m_outMcu = start;
        m_dec.restartCounter = start > 0 && m_plan.interval > 0 ? static_cast<int32_t>(start / m_plan.interval - 1) : 0;
        if (Writing()) {
            WriteBand(bands, b, width, height, start);
        } else {
            CountBand(bands, b, width, height, start);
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
    bool Writing() const { return m_file != nullptr || m_memory != nullptr; }
    JoinHeaderOptions HeaderOptions() const;
    template <bool kWrite>
    void RunAs(BandList bands, int32_t width, int32_t height);
    // Band b from its first MCU `bandStart` on (its headers walked here), then the
    // MCUs no band gives up to where the next band begins; returns that place.
    template <bool kWrite>
    int64_t BandAs(BandList bands, int32_t b, int32_t width, int32_t height, int64_t bandStart,
                   const JoinHeaderOptions& options);
    template <bool kWrite>
    void OneBandAs(BandList bands, int32_t b, int32_t width, int32_t height, int64_t start);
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
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
    __attribute__((target_clones("arch=x86-64-v3", "default"), flatten))
#endif
    void CountBand(BandList bands, int32_t b, int32_t width, int32_t height, int64_t start) {
        OneBandAs<false>(bands, b, width, height, start);
    }
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
    __attribute__((target_clones("arch=x86-64-v3", "default"), flatten))
#endif
    void WriteBand(BandList bands, int32_t b, int32_t width, int32_t height, int64_t start) {
        OneBandAs<true>(bands, b, width, height, start);
    }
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
    const JoinPlan& m_plan;
    CFile* m_file;
    std::vector<uint8_t>* m_memory;  // with m_file nullptr: write here
    SymbolCounts* m_dcCounts;        // when counting, per output table
    SymbolCounts* m_acCounts;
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
        ++(ac ? m_acCounts : m_dcCounts)[table].count[symbol & 0xFF];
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
    if (Writing()) {
        m_writer.CompleteByte();
        m_writer.PutMarker(RestartMarkerByte(m_dec.restartCounter));
        ++m_dec.restartCounter;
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
        ReencodeBlock<kWrite> use{*this, out, slot, bandPredictor[slot],
                                  kWrite ? nullptr : m_acCounts[m_plan.acTableNo[slot]].count};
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

JoinHeaderOptions Reencoder::HeaderOptions() const { return OutputHeaderOptions(m_plan); }

template <bool kWrite>
int64_t Reencoder::BandAs(BandList bands, int32_t b, int32_t width, int32_t height, int64_t bandStart,
                          const JoinHeaderOptions& options) {
    JpegBandDecoder& d = m_dec;
    const ByteSpan& record = bands.bands[b];
    d.cursor = record.data;
    d.dataEnd = record.data + record.size;
    const JpegResult result = WalkBandHeaders(d, b, width, height, options);
    const int64_t count = BandMcusInJoin(d, result, m_plan);
    const int64_t bandEnd = std::min(bandStart + count, m_plan.pictureMcus);
    if (result == kJpegOk && d.SequentialFrame()) {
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
    }
    // What the band does not give of its own place: the MCUs are the same whether
    // written here or just before the next band's first.
    AdvanceTo<kWrite>(bandEnd);
    return bandStart + count;
}

template <bool kWrite>
void Reencoder::RunAs(BandList bands, int32_t width, int32_t height) {
    const JoinHeaderOptions options = HeaderOptions();
    int64_t bandStart = 0;
    for (int32_t b = 0; b < bands.count; ++b) bandStart = BandAs<kWrite>(bands, b, width, height, bandStart, options);
    AdvanceTo<kWrite>(m_plan.pictureMcus);
    if (m_file != nullptr) {
        m_writer.CompleteByte();
        m_writer.WriteBack(m_dec);
        m_file->WriteByte(0xFF);
        m_file->WriteByte(0xD9);
        m_dec.outEoiEnd = m_file->Seek(0, CFile::current);
    }
}

template <bool kWrite>
void Reencoder::OneBandAs(BandList bands, int32_t b, int32_t width, int32_t height, int64_t start) {
    // The join has written band 0's headers; here they are only read.
    CFile* const file = m_dec.outFile;
    m_dec.outFile = nullptr;
    BandAs<kWrite>(bands, b, width, height, start, HeaderOptions());
    m_dec.outFile = file;
    if (b == bands.count - 1) AdvanceTo<kWrite>(m_plan.pictureMcus);
    if (Writing()) {
        m_writer.CompleteByte();
        m_writer.WriteBack(m_dec);
    }
}

// The bands of one run (counting or writing) on the work threads, each band on a
// record of its own that has walked the headers of the bands above it. The join
// takes part: it writes the bands it takes straight into the file, and puts the
// others' buffers into it in band order. A thread begins a band only while fewer
// than `window` bands, and no more than kMaxJoinBufferedBandBytes of band data, wait
// for the file (one band always may), so the buffers hold that much at most. A band
// a thread could not have memory for is done again by the join.
class CBandRuns {
public:
    CBandRuns(CThreadPool& pool, const JoinPlan& plan, BandList bands, int32_t width, int32_t height,
              std::vector<int64_t> starts, bool writing)
        : m_state(std::make_shared<State>(plan, bands, width, height, std::move(starts), writing, pool.Limit())) {
        const int helpers = std::min(pool.Limit() - 1, bands.count - 1);
        for (int i = 0; i < helpers; ++i) {
            pool.Post([state = m_state] {
                try {
                    Worker worker;
                    int32_t b;
                    while (state->Claim(b)) state->RunClaimed(worker, b);
                } catch (const std::bad_alloc&) {
                    // No record for this thread: the others take the bands.
                }
                state->changed.notify_all();
            });
        }
    }
    ~CBandRuns() {
        std::unique_lock<std::mutex> wait(m_state->lock);
        m_state->stopping = true;
        m_state->changed.notify_all();
        m_state->changed.wait(wait, [&] { return m_state->active == 0; });
    }
    CBandRuns(const CBandRuns&) = delete;
    CBandRuns& operator=(const CBandRuns&) = delete;

    // The counting run: every band counted, the sums into the plan's counts.
    void Count(JoinPlan& plan) {
        State& state = *m_state;
        for (int32_t b = 0; b < state.bands.count; ++b) TakeOrWait(b, nullptr);
        std::lock_guard<std::mutex> guard(state.lock);
        for (int t = 0; t < 4; ++t) {
            plan.dcCounts[t] = state.dcSums[t];
            plan.acCounts[t] = state.acSums[t];
        }
    }
    // The writing run: every band's bytes into the file in order, after band 0's
    // headers (written already).
    void Write(CFile& file) {
        for (int32_t b = 0; b < m_state->bands.count; ++b) TakeOrWait(b, &file);
    }

private:
    struct Worker {
        std::unique_ptr<JpegBandDecoder> record = std::make_unique<JpegBandDecoder>();
        std::unique_ptr<SymbolCounts[]> counts = std::make_unique<SymbolCounts[]>(8);  // DC 0-3, AC 0-3
        int32_t walked = 0;  // bands whose headers the record has walked
        Worker() {
            ClearJoinTables(*record);
            record->outFile = nullptr;
        }
    };
    enum BandState : char { kOpen, kRunning, kDone, kFailed };

    struct State {
        State(const JoinPlan& p, BandList b, int32_t w, int32_t h, std::vector<int64_t> s, bool wr, int win)
            : plan(p), bands(b), width(w), height(h), starts(std::move(s)), writing(wr), window(std::max(win, 1)),
              state(static_cast<size_t>(b.count), kOpen), out(static_cast<size_t>(b.count)) {}
        const JoinPlan& plan;
        const BandList bands;
        const int32_t width, height;
        const std::vector<int64_t> starts;  // each band's first MCU in the output
        const bool writing;
        const int window;
        std::mutex lock;
        std::condition_variable changed;
        std::vector<char> state;                 // per band, under lock
        std::vector<std::vector<uint8_t>> out;   // a band's bytes, until in the file
        SymbolCounts dcSums[4] = {};
        SymbolCounts acSums[4] = {};
        int32_t next = 0;   // the next band to begin
        int32_t filed = 0;  // bands in the file (writing)
        int64_t ahead = 0;  // band bytes begun and not yet in the file
        int active = 0;
        bool stopping = false;

        // The next band for a thread, waiting while enough bands wait for the file;
        // false when none is left.
        bool Claim(int32_t& b) {
            std::unique_lock<std::mutex> wait(lock);
            changed.wait(wait, [&] {
                return stopping || next >= bands.count || !writing ||
                       (next < filed + window &&
                        (next <= filed + 1 || ahead + bands.bands[next].size <= kMaxJoinBufferedBandBytes));
            });
            if (stopping || next >= bands.count) return false;
            b = next++;
            ahead += bands.bands[b].size;
            state[static_cast<size_t>(b)] = kRunning;
            ++active;
            return true;
        }
        // Band b on the worker's record, into memory (or into file when given).
        void Run(Worker& worker, int32_t b, CFile* file, std::vector<uint8_t>* memory) {
            JpegBandDecoder& record = *worker.record;
            for (; worker.walked < b; ++worker.walked) {
                const ByteSpan& band = bands.bands[worker.walked];
                record.cursor = band.data;
                record.dataEnd = band.data + band.size;
                WalkBandHeaders(record, worker.walked, width, height, JoinHeaderOptions{});
            }
            SymbolCounts* const counts = worker.counts.get();
            if (!writing) std::fill(counts, counts + 8, SymbolCounts{});
            Reencoder reencoder(record, plan, file, counts, counts + 4, memory);
            reencoder.RunBand(bands, b, width, height, starts[static_cast<size_t>(b)]);
            record.outFile = nullptr;
            worker.walked = b + 1;
        }
        void AddCounts(const Worker& worker) {
            for (int t = 0; t < 4; ++t) {
                for (int i = 0; i < 256; ++i) {
                    dcSums[t].count[i] += worker.counts[t].count[i];
                    acSums[t].count[i] += worker.counts[4 + t].count[i];
                }
            }
        }
        // A thread's band: into a buffer of its own when writing.
        void RunClaimed(Worker& worker, int32_t b) {
            std::vector<uint8_t> bytes;
            bool done = false;
            try {
                if (writing) bytes.reserve(static_cast<size_t>(bands.bands[b].size) + 4096);
                Run(worker, b, nullptr, writing ? &bytes : nullptr);
                done = true;
            } catch (const std::bad_alloc&) {
                worker.walked = 0;  // the record's tables may be part-way: walk again from band 0
                ClearJoinTables(*worker.record);
            }
            {
                std::lock_guard<std::mutex> guard(lock);
                if (done && !writing) AddCounts(worker);
                if (done && writing) out[static_cast<size_t>(b)] = std::move(bytes);
                state[static_cast<size_t>(b)] = done ? kDone : kFailed;
                --active;
            }
            changed.notify_all();
        }
    };

    // Band b by the join: begun here when no thread has it, or done again when its
    // thread failed; otherwise waited for and, when writing, its bytes put in the file.
    void TakeOrWait(int32_t b, CFile* file) {
        State& state = *m_state;
        std::unique_lock<std::mutex> wait(state.lock);
        const size_t at = static_cast<size_t>(b);
        state.changed.wait(wait, [&] {
            return state.state[at] == kDone || state.state[at] == kFailed || (state.state[at] == kOpen && state.next == b);
        });
        if (state.state[at] == kDone) {
            std::vector<uint8_t> bytes = std::move(state.out[at]);
            wait.unlock();
            if (file != nullptr && !bytes.empty()) file->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        } else {
            if (state.state[at] == kOpen) {
                state.next = b + 1;
                state.ahead += state.bands.bands[b].size;
            }
            state.state[at] = kRunning;
            wait.unlock();
            // The join's own record walks from where it last was; a band the join
            // redoes may lie before that, and then it walks again from band 0.
            if (!m_own) m_own = std::make_unique<Worker>();
            if (m_own->walked > b) {
                ClearJoinTables(*m_own->record);
                m_own->walked = 0;
            }
            state.Run(*m_own, b, file, nullptr);
            wait.lock();
            if (file == nullptr) state.AddCounts(*m_own);
            state.state[at] = kDone;
            wait.unlock();
        }
        wait.lock();
        state.filed = b + 1;
        state.ahead -= state.bands.bands[b].size;
        wait.unlock();
        state.changed.notify_all();
    }

    std::shared_ptr<State> m_state;
    std::unique_ptr<Worker> m_own;
};

}  // namespace

void ReencodeBands(JpegBandDecoder& dec, BandList bands, int32_t width,
                   int32_t height, JoinPlan& plan, CFile* file, CThreadPool* threads) {
    if (file == nullptr) {
        for (int t = 0; t < 4; ++t) {
            plan.dcCounts[t] = SymbolCounts{};
            plan.acCounts[t] = SymbolCounts{};
        }
    }
    // Bands that each begin an interval of the output go on the threads.
    if (threads != nullptr && threads->Limit() > 1 && bands.count > 1 && plan.interval > 0) {
        std::vector<int64_t> starts(static_cast<size_t>(bands.count));
        bool aligned = true;
        ClearJoinTables(dec);
        dec.outFile = nullptr;
        int64_t start = 0;
        for (int32_t b = 0; b < bands.count; ++b) {
            starts[static_cast<size_t>(b)] = start;
            if (start < plan.pictureMcus && start % plan.interval != 0) aligned = false;
            dec.cursor = bands.bands[b].data;
            dec.dataEnd = bands.bands[b].data + bands.bands[b].size;
            start += BandMcusInJoin(dec, WalkBandHeaders(dec, b, width, height, JoinHeaderOptions{}), plan);
        }
        ClearJoinTables(dec);
        if (aligned) {
            CBandRuns runs(*threads, plan, bands, width, height, std::move(starts), file != nullptr);
            if (file == nullptr) {
                runs.Count(plan);
                return;
            }
            // Band 0's headers, with the output's interval and tables, then the bands.
            dec.outFile = file;
            dec.cursor = bands.bands[0].data;
            dec.dataEnd = bands.bands[0].data + bands.bands[0].size;
            WalkBandHeaders(dec, 0, width, height, OutputHeaderOptions(plan));
            runs.Write(*file);
            file->WriteByte(0xFF);
            file->WriteByte(0xD9);
            dec.outEoiEnd = file->Seek(0, CFile::current);
            return;
        }
    }
    Reencoder reencoder(dec, plan, file, plan.dcCounts, plan.acCounts);
    reencoder.Run(bands, width, height);
}
