// Why the bands can be shared out: every band the decoder accepts first clears all of
// its rows and then writes only inside them, so a row ends up as the last band that
// covers it makes it. Each band therefore writes only the rows no later band covers
// ("its own" rows), straight into the picture when they are all of its rows, through
// a buffer of its own otherwise; rows covered later are never touched by it, so no
// two threads write the same byte.
//
// What one band leaves in the decoder record for the next: the tables and frame and
// scan fields of its headers (replayed here by walking the headers of every band in
// order, which costs next to nothing), and its last blocks. Those blocks reach the
// next band's pixels only in damaged streams (see blocksFromEarlierBand); a band that
// reports it sends the whole picture back to the sequential decode.
#include "pict/band_threads.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "base/thread_pool.h"
#include "jpeg/band_decoder.h"
#include "jpeg/band_placement.h"
#include "pict/compressed_records.h"

namespace {

// Bands handed to the threads at once: their decoder records are copies of the
// header walk's (some kilobytes each), so a picture of thousands of bands is shared
// out in groups.
constexpr int kBandsPerGroup = 64;

struct BandPlan {
    const uint8_t* data = nullptr;
    int32_t size = 0;
    int32_t bandOffset = 0;
    bool walked = false;    // the sequential decode hands it to the decoder
    bool accepted = false;  // ... and the decoder decodes it
    int64_t begin = 0;      // the image bytes it clears and writes
    int64_t end = 0;
    size_t ownFirst = 0;  // its own rows: pieces[ownFirst, ownFirst + ownCount)
    size_t ownCount = 0;
};

using Piece = std::pair<int64_t, int64_t>;

// Appends to `pieces` the parts of [begin, end) outside `covered` (disjoint
// intervals, start -> end), then adds [begin, end) to it.
void TakeUncovered(std::map<int64_t, int64_t>& covered, int64_t begin, int64_t end, std::vector<Piece>& pieces) {
    int64_t at = begin;
    auto it = covered.upper_bound(begin);
    if (it != covered.begin()) at = std::max(at, std::prev(it)->second);
    while (at < end) {
        if (it == covered.end() || it->first >= end) {
            pieces.emplace_back(at, end);
            break;
        }
        if (it->first > at) pieces.emplace_back(at, it->first);
        at = std::max(at, it->second);
        ++it;
    }

    int64_t mergedBegin = begin, mergedEnd = end;
    auto first = covered.upper_bound(begin);
    if (first != covered.begin() && std::prev(first)->second >= begin) --first;
    auto last = first;
    while (last != covered.end() && last->first <= end) {
        mergedBegin = std::min(mergedBegin, last->first);
        mergedEnd = std::max(mergedEnd, last->second);
        ++last;
    }
    covered.erase(first, last);
    covered[mergedBegin] = mergedEnd;
}

// Band rows [firstRow, endRow) of a band that hold every own piece of it.
void OwnRowSpan(const BandPlan& band, const std::vector<Piece>& pieces, const BmpLayout& layout, int64_t& firstRow,
                int64_t& endRow) {
    const Piece* own = pieces.data() + band.ownFirst;
    firstRow = (own[0].first - band.bandOffset) / layout.stride;
    endRow = (own[band.ownCount - 1].second - band.bandOffset) / layout.stride;
}

// The buffers bands are decoded into when only their rows are wanted, not the image
// (CFinishedBytes::NeedsImage): one block of `slots` buffers of `slotSize` bytes, each
// used by one band at a time and then by the next, so that the memory a picture's
// decode touches is that of a few bands (warm in the processor's caches when the rows
// are written out) rather than the whole image.
class CBandBuffers {
public:
    CBandBuffers(size_t slots, size_t slotSize) : m_slotSize(slotSize), m_block(new uint8_t[slots * slotSize]) {
        AdviseLargeBlock(m_block.get(), slots * slotSize);
        for (size_t i = slots; i-- > 0;) m_free.push_back(m_block.get() + i * slotSize);
    }
    // A buffer of slotSize bytes; one of its own when every slot is taken (a thread
    // that helps with more than one picture at once).
    uint8_t* Take(std::unique_ptr<uint8_t[]>& extra) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (!m_free.empty()) {
                uint8_t* slot = m_free.back();
                m_free.pop_back();
                return slot;
            }
        }
        extra.reset(new uint8_t[m_slotSize]);
        return extra.get();
    }
    void Give(uint8_t* slot, const std::unique_ptr<uint8_t[]>& extra) {
        if (slot == extra.get()) return;
        std::lock_guard<std::mutex> guard(m_lock);
        m_free.push_back(slot);
    }

private:
    const size_t m_slotSize;
    std::unique_ptr<uint8_t[]> m_block;
    std::mutex m_lock;
    std::vector<uint8_t*> m_free;  // under m_lock
};

// Decodes one band into its own rows; `decoder` holds the headers of every band
// before it. Rows that are final (the band's pixels do not depend on what the band
// before it left: blocksFromEarlierBand 0) are told to `finished`. With `buffers`,
// the band is decoded into one of them and its rows are only told, the image left
// alone. Returns the band's blocksFromEarlierBand.
uint8_t DecodeOwnRows(JpegBandDecoder& decoder, const BandPlan& band, const std::vector<Piece>& pieces, uint8_t* image,
                      const BmpLayout& layout, int32_t width, int32_t height, CBandBuffers* buffers,
                      CFinishedBytes* finished) {
    const Piece* own = pieces.data() + band.ownFirst;
    if (buffers == nullptr && band.ownCount == 1 && own[0].first == band.begin && own[0].second == band.end) {
        decoder.DecodeBand(band.data, band.size, image, layout.length, band.bandOffset, width, height);
        if (finished != nullptr && decoder.blocksFromEarlierBand == 0)
            finished->Finished(own[0].first, own[0].second, image + own[0].first);
        return decoder.blocksFromEarlierBand;
    }
    // Band rows [firstRow, endRow) hold every own piece. The decoder is given a
    // picture buffer that starts 54 bytes before firstRow and ends with endRow, so it
    // clips the rest away exactly as it clips rows outside a real picture.
    const int64_t stride = layout.stride;
    int64_t firstRow = 0, endRow = 0;
    OwnRowSpan(band, pieces, layout, firstRow, endRow);
    const int64_t rowsLength = stride * (endRow - firstRow);
    std::vector<uint8_t> ownBuffer;
    std::unique_ptr<uint8_t[]> extra;
    uint8_t* rows;
    if (buffers != nullptr) {
        rows = buffers->Take(extra);
    } else {
        ownBuffer.resize(static_cast<size_t>(kBmpHeaderSize24 + rowsLength));
        rows = ownBuffer.data();
    }
    decoder.DecodeBand(band.data, band.size, rows, static_cast<int32_t>(kBmpHeaderSize24 + rowsLength),
                       static_cast<int32_t>(kBmpHeaderSize24 - stride * firstRow), width, height);
    const bool final = decoder.blocksFromEarlierBand == 0;
    const int64_t rowsStart = band.bandOffset + stride * firstRow;  // image offset of rows[54]
    for (size_t k = 0; k < band.ownCount; ++k) {
        const uint8_t* bytes = rows + kBmpHeaderSize24 + (own[k].first - rowsStart);
        if (buffers == nullptr) {
            std::memcpy(image + own[k].first, bytes, static_cast<size_t>(own[k].second - own[k].first));
            bytes = image + own[k].first;
        }
        if (finished != nullptr && final) finished->Finished(own[k].first, own[k].second, bytes);
    }
    if (buffers != nullptr) buffers->Give(rows, extra);
    return decoder.blocksFromEarlierBand;
}

// A band handed out: the record as the band before it left it, and the band.
struct BandWork {
    JpegBandDecoder* record = nullptr;
    const BandPlan* band = nullptr;
};

// One group of bands on its way through the threads: published one by one as their
// records are copied, taken in that order by the runners on the work threads and by
// the thread that hands them out, once it has handed out the last.
struct BandGroup {
    std::mutex lock;
    std::condition_variable changed;
    size_t published = 0;  // bands handed out
    size_t next = 0;       // the next band to take
    size_t done = 0;       // bands decoded
    bool complete = false; // every band of the group handed out
    bool carried = false;  // a band's pixels depend on the band before it
    std::exception_ptr error;
    std::function<bool(size_t)> body;  // decodes band k: true when carried; set while any is left
};

// Takes and decodes bands of the group until none is left to take.
void RunBands(BandGroup& group) {
    std::unique_lock<std::mutex> hold(group.lock);
    for (;;) {
        group.changed.wait(hold, [&] { return group.next < group.published || group.complete; });
        if (group.next >= group.published) return;
        const size_t k = group.next++;
        hold.unlock();
        std::exception_ptr error;
        bool carried = false;
        try {
            carried = group.body(k);
        } catch (...) {
            error = std::current_exception();
        }
        hold.lock();
        if (error && !group.error) group.error = error;
        group.carried = group.carried || carried;
        ++group.done;
        // The thread that handed the group out waits for the bands taken.
        if (group.complete) group.changed.notify_all();
    }
}

}  // namespace

bool DecodeBandsOnThreads(const uint8_t* firstRecord, int32_t pictLength, uint8_t* image, const BmpLayout& layout,
                          int32_t width, int32_t height, int32_t& walkedOut, int32_t& decodedOut,
                          CFinishedBytes* finished) {
    CThreadPool& pool = WorkThreads();
    if (pool.Limit() <= 1 && finished == nullptr) return false;

    // Every band as the sequential decode meets it, with what the decoder would do.
    std::vector<BandPlan> plans;
    int32_t records = 0, decoded = 0;
    auto headers = std::make_unique<JpegBandDecoder>();
    {
        CompressedRecordWalk walk(firstRecord, pictLength);
        CompressedRecord record;
        while (walk.Next(record)) {
            BandPlan plan;
            plan.data = record.jpegData;
            plan.size = record.dataSize;
            // The same placement and the same skip as the sequential decode.
            const int64_t bandOffset =
                int64_t{layout.headerSize} + int64_t{layout.stride} * BandBottomRowFromBottom(height, record.bandBottom);
            if (bandOffset >= INT32_MIN && bandOffset <= INT32_MAX) {
                plan.walked = true;
                plan.bandOffset = static_cast<int32_t>(bandOffset);
                plan.accepted = headers->PlanBand(plan.data, plan.size, image, layout.length, plan.bandOffset, width,
                                                  height, plan.begin, plan.end) == kJpegOk;
            }
            plans.push_back(plan);
        }
        records = walk.Count();
    }

    // Own rows, from the last band up.
    std::vector<Piece> pieces;
    std::map<int64_t, int64_t> covered;
    int decoding = 0;
    for (size_t i = plans.size(); i-- > 0;) {
        BandPlan& band = plans[i];
        if (band.accepted) ++decoded;
        if (!band.accepted || band.end <= band.begin) continue;
        band.ownFirst = pieces.size();
        TakeUncovered(covered, band.begin, band.end, pieces);
        band.ownCount = pieces.size() - band.ownFirst;
        if (band.ownCount > 0) ++decoding;
    }
    if (decoding < 2) return false;

    // The bytes no band writes are black, as the sequential decode leaves them; the
    // rest is cleared by the band that owns it, on its own thread.
    auto clear = [&](int64_t begin, int64_t end) {
        std::memset(image + begin, 0, static_cast<size_t>(end - begin));
        if (finished != nullptr) finished->Finished(begin, end, image + begin);
    };
    int64_t at = layout.headerSize;
    for (const auto& [begin, end] : covered) {
        if (begin > at) clear(at, begin);
        at = std::max(at, end);
    }
    if (at < layout.length) clear(at, layout.length);

    // Bands decoded into buffers of their own when only their rows are wanted, as
    // long as the rows of a buffer for every thread are no more than the image's.
    std::unique_ptr<CBandBuffers> buffers;
    if (finished != nullptr && !finished->NeedsImage()) {
        int64_t slotRows = 0;
        for (const BandPlan& band : plans) {
            if (band.ownCount == 0) continue;
            int64_t firstRow = 0, endRow = 0;
            OwnRowSpan(band, pieces, layout, firstRow, endRow);
            slotRows = std::max(slotRows, endRow - firstRow);
        }
        const int64_t slots = std::min<int64_t>(pool.Limit(), decoding);
        if (slots * slotRows <= height) {
            buffers = std::make_unique<CBandBuffers>(
                static_cast<size_t>(slots), static_cast<size_t>(kBmpHeaderSize24 + layout.stride * slotRows));
        }
    }

    // The header walk again, handing each band with rows of its own to the threads
    // with a copy of the record as the band before it left it, each as soon as its copy
    // is made.
    *headers = JpegBandDecoder{};
    std::vector<JpegBandDecoder> copies;
    copies.reserve(kBandsPerGroup);  // never moved: the threads hold their addresses
    std::vector<BandWork> items(kBandsPerGroup);
    bool sequentialOnly = false;
    bool decodingTold = false;
    int bandsLeft = decoding;  // bands with rows of their own not yet handed out
    std::shared_ptr<BandGroup> group;
    auto startGroup = [&] {
        group = std::make_shared<BandGroup>();
        group->body = [&](size_t k) {
            // Rows that depend on an earlier band's blocks are not final: the whole
            // picture goes back to the sequential decode.
            return DecodeOwnRows(*items[k].record, *items[k].band, pieces, image, layout, width, height,
                                 buffers.get(), finished) != 0;
        };
        // Runners for the threads other than this one, queued before the first copy so
        // that they are awake by the time it is ready. Without workers there are none:
        // this thread decodes the group once it is handed out.
        const int runners = std::min(pool.Limit(), std::min(bandsLeft, kBandsPerGroup)) - 1;
        for (int r = 0; r < runners; ++r) pool.Post([g = group] { RunBands(*g); });
    };
    auto finishGroup = [&] {
        {
            std::lock_guard<std::mutex> hold(group->lock);
            group->complete = true;
        }
        group->changed.notify_all();
        if (finished != nullptr && !decodingTold) {
            decodingTold = true;
            finished->Decoding();
        }
        RunBands(*group);
        std::exception_ptr error;
        {
            std::unique_lock<std::mutex> wait(group->lock);
            group->changed.wait(wait, [&] { return group->done == group->published; });
            group->body = nullptr;  // a runner that starts late finds nothing to do
            error = group->error;
            sequentialOnly = sequentialOnly || group->carried;
        }
        group.reset();
        copies.clear();
        if (error) std::rethrow_exception(error);
    };
    // Whatever ends the handing out early, the runners are let go and the bands they
    // took (which use what is on this stack) end before it unwinds.
    struct GroupGuard {
        std::shared_ptr<BandGroup>& group;
        ~GroupGuard() {
            if (!group) return;
            std::unique_lock<std::mutex> wait(group->lock);
            const size_t taken = group->next;
            group->next = group->published;  // nothing more is taken
            group->complete = true;
            group->changed.notify_all();
            group->changed.wait(wait, [&] { return group->done == taken; });
            group->body = nullptr;
        }
    } unwinding{group};
    for (const BandPlan& band : plans) {
        if (!band.walked) continue;
        if (band.ownCount > 0) {
            if (!group) startGroup();
            copies.push_back(*headers);
            {
                std::lock_guard<std::mutex> hold(group->lock);
                items[group->published] = BandWork{&copies.back(), &band};
                ++group->published;
            }
            group->changed.notify_one();
            --bandsLeft;
        }
        int64_t begin = 0, end = 0;
        headers->PlanBand(band.data, band.size, image, layout.length, band.bandOffset, width, height, begin, end);
        if (group && group->published == static_cast<size_t>(kBandsPerGroup)) finishGroup();
        if (sequentialOnly) break;
    }
    if (group) finishGroup();

    if (sequentialOnly) {
        if (finished != nullptr) finished->Withdraw();
        return false;
    }
    walkedOut = records;
    decodedOut = decoded;
    return true;
}
