// The whole-picture join: one look at every band's headers decides how the picture
// goes out, then it is written in one of three ways.
//
//  - Bands that do not form one picture without decoding (quantisation tables,
//    width, component layout or scan differ from band 0's, a band above the last that
//    is not a whole number of MCU rows, band 0 itself unreadable): written back to
//    back as stored, the "multi" form, reported as kJoinWroteMulti. A joined stream
//    of such bands would decode to shifted or wrongly coloured pixels.
//  - Bands whose Huffman tables are band 0's, that carry no restart markers of their
//    own and fill exactly one restart interval each (the last at most one): every
//    band through JoinBand, codes copied as they stand.
//  - Everything else: the symbol-level re-encoder (jpeg_join_reencode.cpp).
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "base/thread_pool.h"

#include "jpeg/jpeg_code_skip.h"
#include "jpeg/jpeg_join.h"
#include "jpeg/jpeg_join_plan.h"
#include "platform/file.h"

namespace {

bool SameTable(const JoinTableSnapshot& snapshot, const HuffLength* lengths, const HuffCode* codes, int capacity) {
    return std::memcmp(snapshot.lengths, lengths, sizeof snapshot.lengths) == 0 &&
           std::memcmp(snapshot.codes, codes, sizeof(HuffCode) * static_cast<size_t>(capacity)) == 0;
}

void Snapshot(JoinTableSnapshot& snapshot, const HuffLength* lengths, const HuffCode* codes, int capacity) {
    std::memset(&snapshot, 0, sizeof snapshot);
    std::memcpy(snapshot.lengths, lengths, sizeof snapshot.lengths);
    std::memcpy(snapshot.codes, codes, sizeof(HuffCode) * static_cast<size_t>(capacity));
}

bool FullSequentialScan(const JpegBandDecoder& dec) {
    return dec.scanComponentCount == dec.componentCount && dec.spectralStart == 0 && dec.spectralEnd == 63;
}

// The copy checks of a picture's bands, made band by band in order by the work
// threads and by the join itself, each on a record of its own: the walk over a
// band's codes is nearly all of a copy's time. A record walks the headers of every
// band up to the one it checks, so that each band is checked with the tables the
// bands before it left, as in a join one band after another. A thread that cannot
// have a record, or is not free in time, leaves the bands to the others and to the
// join; a band without a check made ahead is checked at its turn (Get gives nullptr).
//
// Given the output, the checks also write the bands out: a band that goes out as its
// own bytes, whole, has a size its check fixes, so once every band above it is
// checked its place in the file is known, and the thread that learns it writes it
// there (WriteAt) while the others check on. The first band that cannot go out so
// ends that run; from there on the join writes the bands itself, one after another.
class CBandChecks {
public:
    CBandChecks(CThreadPool& pool, BandList bands, int32_t width, int32_t height, CFile* out = nullptr,
                uint64_t outStart = 0)
        : m_state(std::make_shared<State>(bands, width, height, out, outStart)) {
        const int helpers = std::min(pool.Limit() - 1, m_state->bands.count - 1);
        for (int i = 0; i < helpers; ++i) {
            pool.Post([state = m_state] {
                try {
                    Checker checker;
                    while (state->CheckNext(checker)) {
                    }
                } catch (const std::bad_alloc&) {
                    // No record for this thread: the others check the bands.
                }
                state->Leave();
            });
        }
    }
    // Nothing more is begun; the checks and writes under way end before the bands can go.
    ~CBandChecks() {
        std::unique_lock<std::mutex> wait(m_state->lock);
        m_state->stopping = true;
        m_state->changed.wait(wait, [&] { return m_state->checking == 0; });
    }
    CBandChecks(const CBandChecks&) = delete;
    CBandChecks& operator=(const CBandChecks&) = delete;

    // The check of band b (bands are asked for in order), made here when no thread has
    // begun it.
    const BandCopyCheck* Get(int32_t b) {
        State& state = *m_state;
        std::unique_lock<std::mutex> wait(state.lock);
        for (;;) {
            if (state.done[static_cast<size_t>(b)] != 0) {
                const BandCopyCheck& check = state.checks[static_cast<size_t>(b)];
                return check.start != nullptr ? &check : nullptr;
            }
            if (state.next <= b) {
                wait.unlock();
                if (!CheckHere()) return nullptr;  // checked at its turn
                wait.lock();
                continue;
            }
            state.changed.wait(wait);
        }
    }

    // Checks beside the threads until the run of bands written by the checks has ended
    // and its writes are done. Returns the first band the join must write itself
    // (the band count when there is none) and sets `end` to the file offset after the
    // last band written. Raises the first write that failed.
    int32_t WaitForWrites(uint64_t& end) {
        State& state = *m_state;
        std::unique_lock<std::mutex> wait(state.lock);
        for (;;) {
            if (state.placed >= state.placeEnd && state.writing == 0) break;
            if (state.next < state.bands.count && state.next <= state.placeEnd) {
                wait.unlock();
                const bool checked = CheckHere();
                wait.lock();
                if (checked) continue;
                // No record here, and perhaps no thread left to check the rest: the
                // run ends with what is placed, and the join writes the others.
                state.placeEnd = state.placed;
                continue;
            }
            state.changed.wait(wait);
        }
        if (state.writeError != 0) state.out->RaiseWriteError(state.writeError);
        end = state.offsets[static_cast<size_t>(state.placed)];
        return state.placed;
    }

private:
    struct Checker {
        std::unique_ptr<JpegBandDecoder> record = std::make_unique<JpegBandDecoder>();
        std::unique_ptr<CodeSkipTables> skip = std::make_unique<CodeSkipTables>();
        int32_t walked = 0;  // bands whose headers the record has walked
        Checker() {
            ClearJoinTables(*record);
            record->outFile = nullptr;
            record->codeSkip = skip.get();
        }
    };

    struct State {
        State(BandList b, int32_t w, int32_t h, CFile* o, uint64_t outStart)
            : bands(b), width(w), height(h), out(o), checks(static_cast<size_t>(b.count)),
              done(static_cast<size_t>(b.count), 0), whole(static_cast<size_t>(b.count), 0),
              offsets(o != nullptr ? static_cast<size_t>(b.count) + 1 : 1, outStart), placeEnd(o != nullptr ? b.count : 0) {}
        const BandList bands;
        const int32_t width, height;
        CFile* const out;  // nullptr: checks only
        std::mutex lock;
        std::condition_variable changed;
        std::vector<BandCopyCheck> checks;  // band b's under lock until done[b]
        std::vector<char> done;
        std::vector<char> whole;       // band b goes out as its own bytes and holds all its MCUs
        std::vector<uint64_t> offsets;  // where band b goes, for b <= placed
        int32_t next = 0;      // the next band to check
        int32_t placed = 0;    // bands whose place is known and whose write has begun
        int32_t placeEnd = 0;  // the first band the checks do not write
        int checking = 0;      // checks under way, with their writes
        int writing = 0;       // writes under way
        int writeError = 0;
        bool stopping = false;

        // Claims the next band, checks it and writes what its check lets be placed;
        // false when no band is left.
        bool CheckNext(Checker& checker) {
            int32_t b;
            {
                std::lock_guard<std::mutex> guard(lock);
                if (stopping || next >= bands.count) return false;
                b = next++;
                ++checking;
            }
            BandCopyCheck check;
            bool complete = false;
            JpegBandDecoder& record = *checker.record;
            for (; checker.walked <= b; ++checker.walked) {
                const int32_t at = checker.walked;
                record.cursor = bands.bands[at].data;
                record.dataEnd = bands.bands[at].data + bands.bands[at].size;
                if (WalkBandHeaders(record, at, width, height, JoinHeaderOptions{}) == kJpegOk && at == b &&
                    record.SequentialFrame() && CheckBandCopy(record, check)) {
                    McuLayout layout;
                    complete = McuLayoutOf(record, layout) &&
                               check.mcuIndex >= McuCount(record.frameWidth, record.frameHeight, layout.mcuWidth,
                                                          layout.mcuHeight);
                }
            }
            int32_t from = 0;
            int32_t to = 0;
            {
                std::lock_guard<std::mutex> guard(lock);
                checks[static_cast<size_t>(b)] = check;
                done[static_cast<size_t>(b)] = 1;
                whole[static_cast<size_t>(b)] = complete ? 1 : 0;
                from = placed;
                Place();
                to = placed;
                if (to > from) ++writing;
            }
            if (to > from) {
                const int err = WriteBands(from, to);
                std::lock_guard<std::mutex> guard(lock);
                if (err != 0 && writeError == 0) writeError = err;
                --writing;
            }
            {
                std::lock_guard<std::mutex> guard(lock);
                --checking;
            }
            changed.notify_all();
            return true;
        }
        // Under lock: every band whose check and the checks above it are done gets its
        // place, up to the first that does not go out as its own whole bytes.
        void Place() {
            while (placed < placeEnd && done[static_cast<size_t>(placed)] != 0) {
                const size_t at = static_cast<size_t>(placed);
                if (whole[at] == 0) {
                    placeEnd = placed;
                    break;
                }
                offsets[at + 1] = offsets[at] + (placed > 0 ? 2 : 0) + CopiedScanOf(checks[at]).Size(checks[at]);
                ++placed;
            }
        }
        // Bands [from, to) at their places: a restart marker above every band after the
        // first (the joined stream's one interval per band), then the band's scan as
        // copied. Their checks and places no longer change. Returns 0 or the errno.
        int WriteBands(int32_t from, int32_t to) {
            for (int32_t b = from; b < to; ++b) {
                const BandCopyCheck& check = checks[static_cast<size_t>(b)];
                const CopiedScan copied = CopiedScanOf(check);
                uint64_t at = offsets[static_cast<size_t>(b)];
                const uint64_t first = at;
                if (b > 0) {
                    const uint8_t marker[2] = {0xFF, RestartMarkerByte(static_cast<uint32_t>(b - 1))};
                    if (const int err = out->WriteAt(marker, 2, at)) return err;
                    at += 2;
                }
                const size_t bytes = static_cast<size_t>(copied.copyEnd - check.start);
                if (bytes > 0) {
                    if (const int err = out->WriteAt(check.start, bytes, at)) return err;
                    at += bytes;
                }
                if (copied.tailSize > 0) {
                    if (const int err = out->WriteAt(copied.tail, static_cast<size_t>(copied.tailSize), at)) return err;
                    at += static_cast<uint64_t>(copied.tailSize);
                }
                out->StartWriteback(first, at - first);
            }
            return 0;
        }
        void Leave() { changed.notify_all(); }
    };

    // The next check, on the join's own record, made when first needed; false when
    // there is no memory for one.
    bool CheckHere() {
        try {
            if (!m_own) m_own = std::make_unique<Checker>();
            m_state->CheckNext(*m_own);
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

    std::shared_ptr<State> m_state;
    std::unique_ptr<Checker> m_own;  // the join's own record, made when first needed
};

}  // namespace

void ClearJoinTables(JpegBandDecoder& dec) {
    std::memset(dec.quantTable, 0, sizeof dec.quantTable);
    std::memset(dec.dcLengths, 0, sizeof dec.dcLengths);
    std::memset(dec.acLengths, 0, sizeof dec.acLengths);
    std::memset(dec.dcCodes, 0, sizeof dec.dcCodes);
    std::memset(dec.acCodes, 0, sizeof dec.acCodes);
    std::memset(dec.dcLookup, 0, sizeof dec.dcLookup);
    std::memset(dec.acLookup, 0, sizeof dec.acLookup);
    std::memset(dec.acCoefficients, 0, sizeof dec.acCoefficients);
}

void PlanJoin(JpegBandDecoder& dec, BandList bands, int32_t width, int32_t height,
              JoinPlan& plan) {
    plan = JoinPlan{};
    ClearJoinTables(dec);
    dec.outFile = nullptr;  // the walk reads only

    bool joinable = true;
    bool fast = true;
    bool previousRowsWhole = true;
    int64_t lastCount = 0;
    bool lastFailed = false;
    int32_t index = 0;
    for (int32_t b = 0; joinable && b < bands.count; ++b) {
        const ByteSpan& record = bands.bands[b];
        // A band below one whose height is not a whole number of MCU rows would start
        // inside an MCU row of the joined frame.
        if (!previousRowsWhole) joinable = false;
        dec.cursor = record.data;
        dec.dataEnd = record.data + record.size;
        const JpegResult result = WalkBandHeaders(dec, index, width, height, JoinHeaderOptions{});
        const bool good = result == kJpegOk && dec.SequentialFrame();
        if (index > 0 && !lastFailed && lastCount != plan.band0Mcus) fast = false;  // the band above was not one interval
        if (!good) {
            if (index == 0) joinable = false;  // no headers for the joined stream
            ++plan.failedBands;
            lastFailed = true;
            lastCount = plan.band0Mcus;  // taken to fill one interval
            previousRowsWhole = true;
            ++index;
            continue;
        }
        McuLayout layout;
        McuLayoutOf(dec, layout);  // accepted: the header walk checked the layout
        const int64_t count = McuCount(dec.frameWidth, dec.frameHeight, layout.mcuWidth, layout.mcuHeight);
        if (index == 0) {
            plan.layout = layout;
            plan.bandWidth = dec.frameWidth;
            plan.componentCount = dec.componentCount;
            for (int c = 0; c < 3; ++c) {
                plan.samplingH[c] = dec.samplingH[c];
                plan.samplingV[c] = dec.samplingV[c];
                plan.dcTableNo[c] = dec.huffTableNo[c][0] & 3;
                plan.acTableNo[c] = dec.huffTableNo[c][1] & 3;
                std::memcpy(plan.quant[c], dec.quantTable[dec.quantTableNo[c] & 3], sizeof plan.quant[c]);
            }
            for (int t = 0; t < 4; ++t) {
                Snapshot(plan.dc[t], dec.dcLengths[t], dec.dcCodes[t], 16);
                Snapshot(plan.ac[t], dec.acLengths[t], dec.acCodes[t], 256);
            }
            plan.scanIsFullSequential = FullSequentialScan(dec);
            plan.band0Mcus = count;
            plan.mcusPerRow = McuColumns(width, layout.mcuWidth);
            plan.pictureMcus = McuCount(width, height, layout.mcuWidth, layout.mcuHeight);
            // The picture must be a frame a DRI and SOF can describe and decoders accept,
            // with the bands' MCU columns, and band 0 must hold at least one MCU.
            if (width <= 0 || height <= 0 || width > kMaxJoinedDimension || height > kMaxJoinedDimension || count <= 0 ||
                plan.mcusPerRow != McuColumns(dec.frameWidth, layout.mcuWidth)) {
                joinable = false;
            }
        } else {
            bool same = dec.componentCount == plan.componentCount && dec.frameWidth == plan.bandWidth &&
                        FullSequentialScan(dec) == plan.scanIsFullSequential;
            for (int c = 0; same && c < plan.componentCount; ++c) {
                same = dec.samplingH[c] == plan.samplingH[c] && dec.samplingV[c] == plan.samplingV[c] &&
                       std::memcmp(plan.quant[c], dec.quantTable[dec.quantTableNo[c] & 3], sizeof plan.quant[c]) == 0;
            }
            if (!same) joinable = false;
            for (int c = 0; c < plan.componentCount; ++c) {
                const int dcT = dec.huffTableNo[c][0] & 3;
                const int acT = dec.huffTableNo[c][1] & 3;
                if (!SameTable(plan.dc[plan.dcTableNo[c]], dec.dcLengths[dcT], dec.dcCodes[dcT], 16) ||
                    !SameTable(plan.ac[plan.acTableNo[c]], dec.acLengths[acT], dec.acCodes[acT], 256)) {
                    fast = false;
                }
            }
        }
        // Restart markers of the band's own end intervals that the joined stream does
        // not have there.
        if (dec.restartInterval != 0 && dec.restartInterval < count) fast = false;
        previousRowsWhole = dec.frameHeight % layout.mcuHeight == 0;
        lastCount = count;
        lastFailed = false;
        ++index;
    }
    plan.bandCount = index;
    plan.joinable = joinable && index > 0;
    if (!plan.joinable) return;

    plan.interval = ChooseRestartInterval(plan.band0Mcus, plan.mcusPerRow);
    if (plan.interval != plan.band0Mcus) fast = false;
    // Only the re-encoder writes the mid-grey MCUs that stand in for a failed band.
    if (plan.failedBands > 0) fast = false;
    // The bands must fill the picture exactly: every band above the last one interval
    // (checked above), the last at most one.
    const int64_t above = int64_t{plan.bandCount - 1} * plan.band0Mcus;
    if (lastFailed) {
        if (plan.pictureMcus <= above || plan.pictureMcus > above + plan.band0Mcus) fast = false;
    } else {
        if (lastCount > plan.band0Mcus || above + lastCount != plan.pictureMcus) fast = false;
    }
    // Re-encoding needs one full sequential scan; without it only an exact copy can be
    // offered, and a picture that needs more is written as stored.
    if (!fast && !plan.scanIsFullSequential) plan.joinable = false;
    plan.fastPath = fast;
}

void ChooseOutputTables(JoinPlan& plan) {
    bool dcUsed[4] = {};
    bool acUsed[4] = {};
    for (int c = 0; c < plan.componentCount; ++c) {
        dcUsed[plan.dcTableNo[c]] = true;
        acUsed[plan.acTableNo[c]] = true;
    }
    bool covered = true;
    for (int t = 0; t < 4; ++t) {
        BuildEncodeTable(plan.dc[t].lengths, plan.dc[t].codes, 16, plan.dcEncode[t]);
        BuildEncodeTable(plan.ac[t].lengths, plan.ac[t].codes, 256, plan.acEncode[t]);
        if (dcUsed[t] && !TableCoversCounts(plan.dcEncode[t], plan.dcCounts[t])) covered = false;
        if (acUsed[t] && !TableCoversCounts(plan.acEncode[t], plan.acCounts[t])) covered = false;
    }
    plan.ownTables = !covered;
    plan.dhtSegmentSize = 0;
    if (covered) return;

    // One DHT segment with a table made to measure for every table the scan uses.
    uint8_t* out = plan.dhtSegment;
    size_t n = 4;
    for (int cls = 0; cls < 2; ++cls) {
        for (int t = 0; t < 4; ++t) {
            if (!(cls == 0 ? dcUsed[t] : acUsed[t])) continue;
            HuffSpec spec;
            BuildOptimalSpec(cls == 0 ? plan.dcCounts[t] : plan.acCounts[t], spec);
            BuildEncodeTableFromSpec(spec, cls == 0 ? plan.dcEncode[t] : plan.acEncode[t]);
            n += WriteDhtTable(cls, t, spec, out + n);
        }
    }
    out[0] = 0xFF;
    out[1] = 0xC4;
    out[2] = static_cast<uint8_t>((n - 2) >> 8);
    out[3] = static_cast<uint8_t>(n - 2);
    plan.dhtSegmentSize = n;
}

JoinResult JoinPicture(JpegBandDecoder& dec, BandList bands, CFile& file, int32_t width,
                int32_t height, CThreadPool* threads) {
    // The bands are checked, counted and written on these; none: all on this thread.
    JoinPlan plan;  // about 35 KB, for this call only
    PlanJoin(dec, bands, width, height, plan);
    if (!plan.joinable) {
        WriteBandsAsStored(dec, bands, file);
        return kJoinWroteMulti;
    }
    ClearJoinTables(dec);
    if (plan.fastPath) {
        // Codes copied as they stand cannot stand in for MCUs a band's data does not
        // hold: a band whose scan ends early sends the picture to the re-encoder,
        // which fills them, over what the copy wrote.
        const uint64_t start = file.Seek(0, CFile::current);
        bool whole = true;
        // The bands share their tables: the copy check's skip tables are built once.
        // The record never keeps them past this call, not even when a write throws.
        struct SkipTablesLent {
            JpegBandDecoder& dec;
            std::unique_ptr<CodeSkipTables> tables = std::make_unique<CodeSkipTables>();
            explicit SkipTablesLent(JpegBandDecoder& d) : dec(d) { dec.codeSkip = tables.get(); }
            ~SkipTablesLent() { dec.codeSkip = nullptr; }
            SkipTablesLent(const SkipTablesLent&) = delete;
            SkipTablesLent& operator=(const SkipTablesLent&) = delete;
        };
        // With one thread the bands are checked at their turn, on this record. With
        // more, band 0's headers go out here and the checks write the bands after
        // them as far as they can; the join writes the rest, from the first band they
        // leave to it.
        std::unique_ptr<CBandChecks> checks;
        int32_t first = 0;
        if (PoolLimit(threads) > 1 && bands.count > 1) {
            dec.cursor = bands.bands[0].data;
            dec.dataEnd = bands.bands[0].data + bands.bands[0].size;
            dec.outFile = &file;
            if (WalkBandHeaders(dec, 0, width, height, JoinHeaderOptions{}) == kJpegOk) {
                checks = std::make_unique<CBandChecks>(*threads, bands, width, height, &file,
                                                       file.Seek(0, CFile::current));
                uint64_t end = 0;
                first = checks->WaitForWrites(end);
                file.Seek(static_cast<int64_t>(end), CFile::begin);
            }
            if (first == 0) {
                // Band 0 goes out by the join after all: its headers again, over the same bytes.
                file.SetLength(start);
                file.Seek(static_cast<int64_t>(start), CFile::begin);
                ClearJoinTables(dec);
                if (!checks) checks = std::make_unique<CBandChecks>(*threads, bands, width, height);
            } else {
                // The record takes the tables of the bands written, and the restart
                // markers they hold are counted, as if it had joined them itself.
                ClearJoinTables(dec);
                dec.outFile = nullptr;
                for (int32_t b = 0; b < first; ++b) {
                    dec.cursor = bands.bands[b].data;
                    dec.dataEnd = bands.bands[b].data + bands.bands[b].size;
                    WalkBandHeaders(dec, b, width, height, JoinHeaderOptions{});
                }
                dec.restartCounter = first - 1;
                dec.outEoiEnd = 0;
            }
        }
        {
            const SkipTablesLent lent(dec);
            uint64_t sent = file.Seek(0, CFile::current);  // the disk starts on each band's bytes as they are written
            for (int32_t index = first; index < bands.count; ++index) {
                dec.JoinBand(bands.bands[index].data, bands.bands[index].size, file, index, width, height,
                             checks ? checks->Get(index) : nullptr);
                const uint64_t at = file.Seek(0, CFile::current);
                if (at > sent) file.StartWriteback(sent, at - sent);
                sent = at;
                if (dec.mcuIndex <
                    McuCount(dec.frameWidth, dec.frameHeight, plan.layout.mcuWidth, plan.layout.mcuHeight))
                    whole = false;
            }
        }
        // The re-encoder reads only full sequential scans; other bands stay as copied.
        if (whole || !plan.scanIsFullSequential) {
            FinishJoin(dec, file);
            return kJoinOk;
        }
        file.SetLength(start);
        file.Seek(static_cast<int64_t>(start), CFile::begin);
        ClearJoinTables(dec);
    }
    ReencodeBands(dec, bands, width, height, plan, nullptr, threads);
    ChooseOutputTables(plan);
    ClearJoinTables(dec);
    ReencodeBands(dec, bands, width, height, plan, &file, threads);
    return kJoinOk;
}
