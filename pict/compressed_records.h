// The QuickTime compressed-picture records (opcode 0x8200) of a compressed PICT, as
// the opcode walk reads them: one record per horizontal band, each with a complete
// JPEG stream after its image description. The decoder, the "multi" writer and the
// band joiner all take the bands from here; the joiner takes the spans it collects.
#pragma once

#include <cstdint>
#include <vector>

#include "base/byte_reader.h"
#include "base/byte_span.h"

struct CompressedRecord {
    const uint8_t* record = nullptr;  // first byte of the opcode
    const uint8_t* jpegData = nullptr;
    int32_t dataSize = 0;
    int32_t bandTop = 0;     // integer part of the vertical translation
    int32_t bandBottom = 0;  // bandTop + source rectangle bottom
    bool cutShort = false;   // the file data ends before the data size the record states
};

class CompressedRecordWalk {
public:
    // firstRecord: the picture opcode the scanner found; pictLength: bytes from it to
    // the end of the file data. The records are the ones the opcode walk finds from
    // there, each read as the walk reads it: its parts by their own sizes, the next
    // record after the opcodes between (the drawing for readers without QuickTime).
    CompressedRecordWalk(const uint8_t* firstRecord, int32_t pictLength);

    // The next record, or false when the walk is over. The walk ends where the opcode
    // walk does, and also at a record whose image description or data the file data
    // does not reach. A record whose data runs past the file data (a file cut short
    // inside a band, or a data size that says too much) is the last one handed out,
    // with the data the file holds: its band is decoded as far as that data goes.
    // Nothing is read from beyond the buffer.
    bool Next(CompressedRecord& out);

    // Records handed out so far.
    int32_t Count() const { return m_index; }

private:
    std::vector<CompressedRecord> m_records;
    int32_t m_index = 0;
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
