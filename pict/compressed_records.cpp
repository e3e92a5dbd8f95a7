#include "pict/compressed_records.h"

#include "pict/pict_opcode_walk.h"

CompressedRecordWalk::CompressedRecordWalk(const uint8_t* firstRecord, int32_t pictLength) {
    if (firstRecord == nullptr || pictLength <= 0) return;
    // The records are version-2 opcodes, the first at the start of the data.
    const OpcodeWalk walk = WalkPictOpcodes(firstRecord, pictLength, 0, 2);
    for (const PictImageRecord& r : walk.records) {
        if (r.kind != ImageRecordKind::kQuickTime) continue;
        const QuickTimeRecord& qt = r.quickTime;
        // A record whose description or data the file does not reach ends the bands.
        if (qt.dataOffset <= 0) break;
        CompressedRecord band;
        band.record = firstRecord + r.offset;
        band.jpegData = firstRecord + qt.dataOffset;
        band.dataSize = qt.dataSize;
        band.bandTop = qt.bandTop;
        band.bandBottom = qt.bandBottom;
        band.cutShort = !qt.complete;
        m_records.push_back(band);
        if (band.cutShort) break;
    }
}

bool CompressedRecordWalk::Next(CompressedRecord& out) {
    if (static_cast<size_t>(m_index) >= m_records.size()) return false;
    out = m_records[static_cast<size_t>(m_index++)];
    return true;
}
