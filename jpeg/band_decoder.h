// The JPEG band decoder's record: everything needed to decode (or join) the bands
// of one compressed picture. A plain struct with fixed arrays and no heap use; the
// caller keeps one as a local object per picture and value-initialises it
// (`JpegBandDecoder dec{};`), so every field starts at zero.
//
// Stages live in files of their own: markers (jpeg_markers.cpp), Huffman
// (jpeg_huffman.cpp, with the bit reader and the block walk in jpeg_bit_reader.h),
// IDCT (jpeg_idct.cpp), colour output (jpeg_color.cpp), MCU loop (jpeg_mcu.cpp);
// the band joiner in jpeg_join*.cpp with its bit writer in jpeg_bit_writer.h.
#pragma once

#include <cstdint>

#include "base/byte_span.h"
#include "base/image.h"
#include "base/result_codes.h"
#include "jpeg/band_placement.h"

class CFile;
class CThreadPool;
struct BandCopyCheck;
struct CodeSkipTables;
struct JpegKernels;

// Results of the header walk (ParseHeaders, ReadBandHeaders), base/result_codes.h;
// DecodeBand and JoinBand fold every failure to kJpegRefused.
using enum JpegResult;

// Where a band's rows go: a picture's pixel rows as an image keeps them (bottom row
// first, each the 24-bit stride of `width`), `length` bytes from `rows`. A band is
// placed by its offset into them (BandRowsOffset); it writes only rows that lie
// wholly inside [rows, rows + length), so a band decoded on its own may be given a
// buffer of just its rows.
struct BandTarget {
    uint8_t* rows = nullptr;
    int32_t length = 0;
    int32_t width = 0;   // the picture's
    int32_t height = 0;
};

// The whole pixel block of a 24-bit image.
inline BandTarget ImageBandTarget(CImage& image) {
    return BandTarget{image.Pixels(), image.PixelBytes(), image.Width(), image.Height()};
}

// Where a band goes: the offset in the target of its bottom row (the placement rule
// of band_placement.h, in the target's bottom-up rows). The offset was
// once counted from the start of a bitmap file, whose headers came 54 bytes before
// the rows, and a band whose offset did not fit 32 bits counted that way is skipped
// (false), as it always was: the same bands are decoded.
constexpr int64_t kHistoricRowsStart = 54;
inline bool BandRowsOffset(const BandTarget& target, int32_t bandBottom, int64_t& offset) {
    const int64_t stride = ImageStride(PixelFormat::kBgr24, target.width);
    const int64_t rows = stride * BandBottomRowFromBottom(target.height, bandBottom);
    if (rows + kHistoricRowsStart < INT32_MIN || rows + kHistoricRowsStart > INT32_MAX) return false;
    offset = rows;
    return true;
}

// Tables-seen flags.
constexpr uint32_t kSeenDqtMarker = 0x001;
constexpr uint32_t kSeenDhtMarker = 0x004;
constexpr uint32_t kSeenDcTable = 0x010;
constexpr uint32_t kSeenAcTable = 0x040;
constexpr uint32_t kSeenQuantTable = 0x100;
constexpr uint32_t kSeenAllTables = 0x155;

struct HuffLength {
    uint16_t maxCode;     // last code of this length (0xFFFF for length 16 once it has one)
    uint16_t endIndex;    // one past the code-list index of the last code of this length
    uint16_t minCode;     // first code of this length; 0xFFFF when the length has none
    uint16_t firstIndex;  // code-list index of the first code; 0xFFFF when none
};

struct HuffCode {
    uint16_t code;
    uint16_t symbol;  // decoding uses the low 8 bits
};

// Bits of a code the Huffman look-up tables settle in one step. Eleven hold nearly
// every AC code of a photograph's tables together with its magnitude bits, so that
// few coefficients take the slower paths; the tables then take 64 KB of the record.
constexpr int kHuffLookupBits = 11;

struct JpegBandDecoder {
    // --- band joiner only ---
    CFile* outFile;
    uint8_t outBitCount;
    uint32_t outBitBuffer;
    int32_t bandMcuCount;
    // Restart markers written to the current output stream; kept with the stream
    // rather than process-wide so that two joins never disturb each other.
    uint32_t restartCounter;
    // File position just past the FF D9 this stream's last joined band wrote, 0 when
    // the stream does not end with one (nothing joined yet, or the band failed): a
    // band steps back over an end-of-image marker only when it is really there.
    uint64_t outEoiEnd;
    // Skip tables for the copy check, kept across the bands of one join by the caller
    // that sets them (JoinPicture), or nullptr: each band's check then builds its own.
    CodeSkipTables* codeSkip;

    // --- header fields ---
    uint32_t flags;
    int32_t mcuIndex;
    uint8_t componentCount;
    uint8_t componentId[3];
    uint8_t samplingProduct[3];
    // H and V of each frame component, kept beside the product: a first component
    // sampled 1x2 or 4x1 has an accepted product but not an accepted layout.
    uint8_t samplingH[3];
    uint8_t samplingV[3];
    uint8_t quantTableNo[3];
    uint8_t scanComponentCount;
    uint8_t scanComponentId[3];
    uint8_t huffTableNo[3][2];  // per frame component: DC table Td, AC table Ta
    uint8_t spectralStart;
    uint8_t spectralEnd;
    uint16_t frameMarker;
    // A Huffman-coded sequential frame (baseline or extended): the frames decoded
    // band by band and the only ones the joiner copies or re-encodes.
    bool SequentialFrame() const { return frameMarker == 0xFFC0 || frameMarker == 0xFFC1; }
    uint16_t scanFound;
    int32_t endOfScan;
    uint16_t restartInterval;
    int16_t dcPredictor[3];

    // --- bit reader ---
    uint8_t bitMask;
    uint8_t currentByte;

    // --- tables ---
    uint16_t quantTable[4][64];  // zig-zag order, as stored
    HuffLength dcLengths[4][16];
    HuffLength acLengths[4][16];
    HuffCode dcCodes[4][16];
    HuffCode acCodes[4][256];
    // Per table, what its first kHuffLookupBits bits settle (BuildHuffLookup), kept
    // with the table by ParseDht; all zero (match bit by bit) is always right.
    uint16_t dcLookup[4][1 << kHuffLookupBits];
    uint16_t acLookup[4][1 << kHuffLookupBits];
    uint32_t acCoefficients[4][1 << kHuffLookupBits];  // BuildAcCoefficientLookup's

    // --- block buffers ---
    int32_t cbSamples[64];
    int32_t ySamples[64];
    int32_t crSamples[64];
    int32_t blocks[6][64];  // row-transformed blocks of one MCU: Y0 Y1 Y2 Y3 Cb Cr

    // --- input ---
    const uint8_t* cursor;
    const uint8_t* dataEnd;
    int32_t frameWidth;
    int32_t frameHeight;

    // ---- marker segments (jpeg_markers.cpp) ----
    JpegResult ParseHeaders();
    // segment: first byte after the two length bytes; length: segment length - 2,
    // already limited to the bytes that are really there.
    void ParseDqt(const uint8_t* segment, int32_t length);
    void ParseSof(const uint8_t* segment, int32_t length);
    void ParseSos(const uint8_t* segment, int32_t length);
    void ParseDht(const uint8_t* segment, int32_t length);

    // Steps 4 and 5 of the header walk, shared with the joiner's own walk: the
    // component layout (kJpegBadLayout unless 3 components with the first sampled
    // 2x2, 2x1, 1x2 or 1x1 and the others 1x1, or 1 component 1x1) and the tables
    // (kJpegTablesMissing when the flags fall short, no frame header was met, or a
    // quantisation or Huffman table number of a used component is above 3).
    JpegResult CheckFrameAndTables() const;

    // ---- decoding (jpeg_huffman.cpp, jpeg_idct.cpp, jpeg_color.cpp, jpeg_mcu.cpp) ----
    // The band's rows go to target.rows + bandOffset (its bottom row) onwards, a row
    // every stride bytes; nothing outside [target.rows, target.rows + target.length)
    // is written.
    JpegResult DecodeBand(const uint8_t* data, int32_t length, const BandTarget& target, int64_t bandOffset);
    // The header walk over one band's stream, true when its headers pass
    // BaselineHeadersValid and the walk ends at their scan header (cursor then at the
    // scan data).
    bool ReadDecodableHeaders(const uint8_t* data, int32_t length);
    // DecodeBand's header walk and checks without the decoding, for callers that lay
    // out several bands before decoding any: kJpegOk when DecodeBand would decode the
    // band (the record then holds the band's headers, as after DecodeBand), with
    // [rowsBegin, rowsEnd) the bytes of the target (from target.rows) it would clear
    // and write, empty when it writes no pixel row. The target is not touched.
    JpegResult PlanBand(const uint8_t* data, int32_t length, const BandTarget& target, int64_t bandOffset,
                        int64_t& rowsBegin, int64_t& rowsEnd);
    // After DecodeBand: 1 when the band's pixels may hold values that the band decoded
    // before it on this record left in `blocks` (a scan that does not start at
    // coefficient 0, so blocks are never cleared, or a first MCU cut short by a
    // marker), else 0: then the band's pixels are the same whatever came before.
    uint8_t blocksFromEarlierBand;

    // ======== decoder internals (owned by the band decoder) ========
    // Bit reader over [cursor, dataEnd) (jpeg_huffman.cpp): the record's state
    // between reads, in byte terms, for the decoder and the joiner alike; the loops
    // themselves run a JpegBitReader (jpeg_bit_reader.h) over it. Nothing here reads
    // at or past dataEnd. Data bytes come in order, the byte after a 0xFF skipped;
    // once the data is used up the reader yields 1-bits (no Huffman code is all ones)
    // and sets readPastEnd, which makes the next marker test end the scan.
    //   ReadBit        one bit.
    //   ReadSymbol     one Huffman symbol (0-255) with a length table and code list,
    //                  -1 when none. When codeLength is given it receives the length L
    //                  that matched (0 when no length matched within 16 bits) and code
    //                  the L bits read, so a copier can write them out unchanged.
    //   ReadRawBits    n (1-16) bits as they stand.
    //   ReadMagnitude  n (1-15) bits with the JPEG sign extension.
    //   PeekMarker     second byte of the marker at cursor, or 0 when there is none. A
    //                  marker can only follow when the unread bits of currentByte are
    //                  all ones (padding); otherwise they hold the rest of the MCU, and
    //                  the bytes at cursor are not looked at.
    //   MarkerAfterBlock  the test after every block: RST0-7 clears the predictors,
    //                  drops the padding bits and steps over the marker; DHT and SOS
    //                  are read on as data; any other marker, or data that has run out
    //                  (readPastEnd, or nothing left but padding), sets endOfScan.
    //                  1 when the block was the last before a marker, else 0.
    int ReadBit();
    int ReadSymbol(const HuffLength* lengths, const HuffCode* codes, uint16_t* code = nullptr,
                   int* codeLength = nullptr);
    uint32_t ReadRawBits(int n);
    int32_t ReadMagnitude(int n);
    int PeekMarker() const;
    int MarkerAfterBlock();
    // One block: DC with prediction (only when spectralStart is 0), AC up to
    // min(spectralEnd, 63), each non-zero coefficient dequantised straight into the
    // row pass; then MarkerAfterBlock's result.
    int DecodeBlock(const HuffLength* dcLengthTable, const HuffCode* dcCodeList, const HuffLength* acLengthTable,
                    const HuffCode* acCodeList, const uint16_t* quant, int16_t& predictor, int32_t* block);
    // The look-up tables kept with a length table of this record; for any other,
    // all-zero ones.
    const uint16_t* LookupFor(const HuffLength* lengths) const;
    const uint32_t* CoefficientLookupFor(const HuffLength* lengths) const;

    // Inverse DCT (jpeg_idct.cpp): DC term and AddCoefficient are the row pass,
    // IdctColumns the column pass into a column-major sample block (value - 128) << 20.
    // Products wrap at 32 bits, so damaged data gives wrong pixels, never undefined
    // behaviour; valid 8-bit streams never come near the limit.
    static void SetDcTerm(int32_t* block, int32_t predictor, uint16_t quant0);
    static void AddCoefficient(int32_t* block, int k, int32_t value, uint16_t quant);
    static void IdctColumns(const int32_t* block, int32_t* samples);

    // MCU loop (jpeg_mcu.cpp) and colour output (jpeg_color.cpp): where the band's
    // rows go and what no MCU will write cleared (PlaceBand), the bit reader and
    // predictors reset (StartScan), then every MCU decoded and output (DecodeMcus).
    void DecodeScan(const BandTarget& target, int64_t bandOffset);
    void PlaceBand(const BandTarget& target, int64_t bandOffset);
    void StartScan();
    void DecodeMcus();
    void OutputMcu420(int32_t y0, int32_t x0);
    void OutputMcu422(int32_t y0, int32_t x0);
    void OutputMcu440(int32_t y0, int32_t x0);
    void OutputMcu444(int32_t y0, int32_t x0);
    void OutputMcuGray(int32_t y0, int32_t x0);
    void StoreBlock420(int32_t y0, int32_t x0, int32_t cx, int32_t cy);
    void StoreBlock422(int32_t y0, int32_t x0, int32_t cx, int32_t cy);
    void StoreBlock440(int32_t y0, int32_t x0, int32_t cx, int32_t cy);
    void StoreBlock444(int32_t y0, int32_t x0, int32_t cx, int32_t cy);

    // The transform and colour kernels (jpeg_kernels.h); nullptr for the best the
    // processor has. Every set gives the same bytes.
    const JpegKernels* kernels;

    uint8_t readPastEnd;  // the bit reader found no byte left (see FetchByte)
    // Where the store routines write, fixed per band by PlaceBand: band memory row m
    // (0 = the band's bottom row) starts at storeImage + storeBandOffset + storeStride
    // * m and is written only for storeRowBegin <= m < storeRowEnd, the rows that lie
    // wholly inside the pixel rows; at most storeWidth pixels of each row are written.
    uint8_t* storeImage;
    int64_t storeBandOffset;
    int64_t storeStride;
    int32_t storeWidth;
    int32_t storeRowBegin;
    int32_t storeRowEnd;
    // ======== end of decoder internals ========

    // ---- band joiner (jpeg_join*.cpp) ----
    // checked: the band's copy check made ahead (CheckBandCopy), or nullptr.
    JpegResult JoinBand(const uint8_t* data, int32_t length, CFile& file, int32_t bandIndex, int32_t width,
                 int32_t height, const BandCopyCheck* checked = nullptr);
    JpegResult ReadBandHeaders(int32_t bandIndex, int32_t width, int32_t height);
    // The band's entropy-coded data into outFile: as its own bytes when a walk over
    // its codes shows they would go out unchanged, otherwise code by code.
    void CopyScanData(const BandCopyCheck* checked = nullptr);
    // The low `count` (at most 16) bits of value into the output, 0xFF bytes stuffed.
    void PutBits(uint32_t value, int count);
};

// True when a band's stream, from its first byte up to and including its scan header,
// is one a baseline JPEG decoder accepts and the band decoder decodes: SOI first, then
// whole segments (FF, marker, a length that counts itself and agrees with what the
// segment holds) of APPn, COM, DQT, DHT, DRI and one SOF0 or SOF1 frame of precision
// 8 with 1 or 3 components of distinct ids in a decoded layout; quantisation tables
// 0-3 of 8 or 16 bits, Huffman tables 0-3 whose codes fit their lengths (not
// over-subscribed, the all-ones code free), with at least one code and all their
// symbols; a scan header of every frame component in frame order whose tables the
// band defines. Reads nothing at or past data + length. The decoder
// (ReadDecodableHeaders), the joiner's header walk and the back-to-back writer take
// no band that fails it.
bool BaselineHeadersValid(const uint8_t* data, int32_t length);

// True when the band's stream is one DecodeBand decodes and holds scan data after its
// headers: a band that gives the picture pixels. Reads the headers only.
bool BandHoldsData(JpegBandDecoder& dec, const uint8_t* data, int32_t length);

// Where a band's data ends, for a band that holds data (BandHoldsData; false and
// nothing measured otherwise). rowsHeld: the frame's rows, from its top, whose MCUs
// the data holds whole (all of them when the scan ends at its last MCU or at a
// marker, fewer when the data runs out first: the MCU row in which it runs out is
// not counted). [data, keepEnd): the bytes a stream written as stored keeps, up to
// the first marker after the scan header that is no restart marker, and through it
// (closed) when that is FF D9 and the band's last two bytes.
struct BandEnd {
    int32_t rowsHeld = 0;
    const uint8_t* keepEnd = nullptr;
    bool closed = false;
};
bool MeasureBandEnd(JpegBandDecoder& dec, const uint8_t* data, int32_t length, BandEnd& out);

// The bands back to back as stored (the "multi" form, and the join's fallback): each
// band that holds data, its stored bytes up to where its scan ends (MeasureBandEnd),
// with FF D9 after them where they lack it; a band without data is left out, so every
// stream in the file is one a decoder opens.
void WriteBandsAsStored(JpegBandDecoder& dec, BandList bands, CFile& file);

// Joins all bands of a compressed picture into one baseline JPEG stream appended to
// `file`. bands: the picture's JPEG streams, top to bottom; width/height the
// picture's. Results: kJoinOk, or kJoinWroteMulti (base/result_codes.h); a finished
// file always ends with FF D9. threads: where the copy checks of later bands run while
// a band is written (null: each at its turn).
using enum JoinResult;
JoinResult JoinPicture(JpegBandDecoder& dec, BandList bands, CFile& file, int32_t width,
                int32_t height, CThreadPool* threads = nullptr);
