// The size of the byte count in front of each chunk of packed rows: one byte or a
// 16-bit value. QuickDraw writes two-byte counts once the row length field exceeds
// 250 bytes, at every depth and packing; other writers switch elsewhere (by width,
// or once a row's data exceeds 200 bytes), and which writer made a file is visible
// only in its data. So the row length rule is read first, and the other size only
// when the first does not read every row of the record whole.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/byte_reader.h"
#include "pict/packbits_runs.h"

// The chunk count: one byte or a 16-bit value.
inline uint32_t ReadChunkCount(ByteReader& data, int countBytes) {
    return countBytes == 2 ? data.U16() : data.U8();
}

// QuickDraw's rule: two-byte counts once the row length field exceeds 250 bytes.
constexpr int64_t kQuickDrawTwoByteCountsAbove = 250;
inline int QuickDrawCountBytes(int64_t rowBytesField) { return rowBytesField > kQuickDrawTwoByteCountsAbove ? 2 : 1; }

// Whether the row at `rows`, read with countBytes-byte chunk counts, is a chunk that
// lies inside the data, is made of whole runs and unpacks to a whole row: rowItems
// items, or the row length field in bytes (rows padded to it). On true `rows` has
// moved past the chunk.
inline bool RowReadsWhole(ByteReader& rows, int countBytes, size_t itemBytes, int64_t rowItems,
                          int64_t rowBytesField) {
    const uint32_t count = ReadChunkCount(rows, countBytes);
    if (rows.Overrun() || !rows.CanRead(count)) return false;
    int64_t items = 0;
    if (!MeasureWholeRuns(rows.Take(count), itemBytes, items)) return false;
    return items == rowItems || (rowBytesField > 0 && items * static_cast<int64_t>(itemBytes) == rowBytesField);
}

// How far the `height` rows from `rows`, one chunk each, read whole one after the
// other with countBytes-byte counts: the rows before the first that does not, and
// the reader's offset after them.
struct WholeRows {
    int32_t rows = 0;
    size_t end = 0;
};
inline WholeRows RowsReadWhole(ByteReader rows, int32_t height, int countBytes, size_t itemBytes, int64_t rowItems,
                               int64_t rowBytesField) {
    WholeRows whole;
    whole.end = rows.Offset();
    while (whole.rows < height && RowReadsWhole(rows, countBytes, itemBytes, rowItems, rowBytesField)) {
        ++whole.rows;
        whole.end = rows.Offset();
    }
    return whole;
}

// The chunk-count size of one record's rows (the choice is made per record: one
// file may hold records of several writers). The row length rule's size is kept
// when it reads every row whole; otherwise the other size is taken if it reads more
// of the rows whole from the first on (every row, for a record another writer made;
// a record cut short or damaged keeps whichever reads further into it).
// rowItems: the items of a row (pixels, 16-bit words, or bytes of all planes).
struct ChunkCounts {
    int countBytes = 1;
    bool everyRowWhole = false;  // then `end` is the offset after the last row
    size_t end = 0;
};
inline ChunkCounts RecordChunkCounts(ByteReader rows, int32_t height, size_t itemBytes, int64_t rowItems,
                                     int64_t rowBytesField) {
    const int rule = QuickDrawCountBytes(rowBytesField);
    const WholeRows byRule = RowsReadWhole(rows, height, rule, itemBytes, rowItems, rowBytesField);
    if (byRule.rows >= height) return ChunkCounts{rule, true, byRule.end};
    const int other = rule == 2 ? 1 : 2;
    const WholeRows byOther = RowsReadWhole(rows, height, other, itemBytes, rowItems, rowBytesField);
    if (byOther.rows <= byRule.rows) return ChunkCounts{rule, false, 0};
    return ChunkCounts{other, byOther.rows >= height, byOther.end};
}
