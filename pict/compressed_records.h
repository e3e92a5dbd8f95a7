// The walk over the QuickTime compressed-picture records (opcode 0x8200) of a
// compressed PICT: one record per horizontal band, each with a complete JPEG
// stream 160 bytes into it. The decoder, the "multi" writer and the band joiner
// all walk the records by this one rule; the joiner takes the spans it collects.
#pragma once

#include <cstdint>
#include <vector>

#include "base/byte_reader.h"
#include "base/byte_span.h"

struct CompressedRecord {
    const uint8_t* record = nullptr;  // first byte of the opcode
    const uint8_t* jpegData = nullptr;
    int32_t dataSize = 0;
    int32_t bandTop = 0;     // integer part of the vertical translation (signed 16 bits at 36)
    int32_t bandBottom = 0;  // bandTop + source rectangle bottom (signed 16 bits at 62)
    bool cutShort = false;   // the file data ends before the data size the record states
};

constexpr int32_t kRecordJpegOffset = 160;
// Between the end of one record's counted bytes and the next opcode lie 526 bytes,
// so the next record is 532 bytes beyond the length field's value. Real files hold
// exactly this; keep it.
constexpr int64_t kRecordStepExtra = 532;

class CompressedRecordWalk {
public:
    // firstRecord: the picture opcode the scanner found; pictLength: bytes from it to
    // the end of the file data.
    CompressedRecordWalk(const uint8_t* firstRecord, int32_t pictLength)
        : m_first(firstRecord), m_length(pictLength > 0 ? pictLength : 0) {}

    // The next record, or false when the walk is over. The walk ends at the first
    // offset that is not below length - 2, and also (our rule for damaged files) at a
    // record whose fixed fields would run past the file data. A record whose JPEG data
    // runs past the file data (a file cut short inside a band, or a data size that
    // says too much) is the last one handed out, with the data the file holds: its
    // band is decoded as far as that data goes. Nothing is read or written from
    // beyond the buffer.
    bool Next(CompressedRecord& out) {
        if (m_done || m_offset >= int64_t{m_length} - 2) return Finish();
        ByteReader r(m_first + m_offset, m_first + m_length);
        if (!r.CanRead(kRecordJpegOffset)) return Finish();
        const uint32_t recordLength = r.PeekU32(2);
        uint32_t dataSize = r.PeekU32(118);
        const size_t held = r.Remaining() - kRecordJpegOffset;
        out.cutShort = dataSize > held;
        if (out.cutShort) {
            dataSize = static_cast<uint32_t>(held);  // below pictLength, so within 31 bits
            m_done = true;
            m_truncated = true;
        }
        out.record = m_first + m_offset;
        out.jpegData = out.record + kRecordJpegOffset;
        out.dataSize = static_cast<int32_t>(dataSize);
        out.bandTop = r.PeekS16(36);
        out.bandBottom = out.bandTop + r.PeekS16(62);
        m_offset += int64_t{recordLength} + kRecordStepExtra;
        ++m_index;
        return true;
    }

    // Records handed out so far.
    int32_t Count() const { return m_index; }
    // True when the walk stopped at a record that ran past the data (handed out cut
    // short, or not at all) rather than at the end of the picture.
    bool Truncated() const { return m_truncated; }

private:
    bool Finish() {
        if (!m_done && m_offset < int64_t{m_length} - 2) m_truncated = true;
        m_done = true;
        return false;
    }

    const uint8_t* m_first;
    int32_t m_length;
    int64_t m_offset = 0;
    int32_t m_index = 0;
    bool m_done = false;
    bool m_truncated = false;
};

// The JPEG streams of every record the walk reaches, in order: what the band joiner
// and the "multi" writer take.
inline std::vector<ByteSpan> CollectBandSpans(const uint8_t* firstRecord, int32_t pictLength) {
    std::vector<ByteSpan> spans;
    CompressedRecordWalk walk(firstRecord, pictLength);
    CompressedRecord record;
    while (walk.Next(record)) spans.push_back(ByteSpan{record.jpegData, record.dataSize});
    return spans;
}
inline BandList AsBandList(const std::vector<ByteSpan>& spans) {
    return BandList{spans.data(), static_cast<int32_t>(spans.size())};
}
