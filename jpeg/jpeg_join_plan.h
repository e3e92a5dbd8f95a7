// The whole-picture join: what a look at every band's headers decides before the
// first output byte (join at all, or write the bands as stored; copy codes as they
// stand, or re-encode symbols), and the symbol-level re-encoder that writes bands
// whose tables or restart intervals do not fit the joined stream.
//
// Re-encoding runs twice over all bands with the same code: once counting the
// symbols the output needs, once writing them, so the output tables (band 0's when
// they hold every symbol, otherwise optimal tables built from the counts) are known
// before band 0's headers go out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/byte_span.h"

#include "jpeg/band_decoder.h"
#include "jpeg/jpeg_join_layout.h"
#include "jpeg/jpeg_join_tables.h"

class CFile;
class CThreadPool;

// The largest width or height a joined frame states. The frame fields hold 65535,
// but libjpeg, like most decoders, refuses anything above 65500; a larger picture
// has its bands written as stored instead, each a stream of its own size.
constexpr int32_t kMaxJoinedDimension = 65500;

struct JoinTableSnapshot {
    HuffLength lengths[16];
    HuffCode codes[256];
};

struct JoinPlan {
    // What band 0 sets for every band.
    McuLayout layout;
    int32_t bandWidth = 0;
    uint8_t componentCount = 0;
    uint8_t samplingH[3] = {};
    uint8_t samplingV[3] = {};
    uint16_t quant[3][64] = {};  // per component slot, the table it uses
    uint8_t dcTableNo[3] = {};   // the output's table numbers per slot (band 0's scan header)
    uint8_t acTableNo[3] = {};
    JoinTableSnapshot dc[4];     // band 0's tables after its header walk
    JoinTableSnapshot ac[4];
    bool scanIsFullSequential = false;  // band 0's scan: all components, Ss 0, Se 63

    int64_t band0Mcus = 0;
    int64_t mcusPerRow = 0;    // of the picture
    int64_t pictureMcus = 0;   // of the picture: the joined frame's MCU count
    int64_t interval = 0;      // the joined stream's restart interval
    int32_t bandCount = 0;
    int32_t failedBands = 0;   // headers refused, or not SOF0/SOF1

    bool joinable = false;  // false: write the bands as stored ("multi")
    bool fastPath = false;  // every band's codes can be copied as they stand

    // Output tables of the re-encoder.
    SymbolCounts dcCounts[4];
    SymbolCounts acCounts[4];
    bool ownTables = false;  // optimal tables replace band 0's DHT segments
    HuffEncodeTable dcEncode[4];
    HuffEncodeTable acEncode[4];
    uint8_t dhtSegment[4 + 8 * (17 + 256)] = {};
    size_t dhtSegmentSize = 0;
};

// Reads every band's headers (nothing is written) and fills the plan.
void PlanJoin(JpegBandDecoder& dec, BandList bands, int32_t width, int32_t height,
              JoinPlan& plan);

// The re-encoder over all bands. file == nullptr: count symbols into the plan;
// otherwise write the joined stream (headers, data, FF D9) with the plan's tables.
// With threads (more than one), bands that each begin an interval of the output are
// counted or written on them at once; the bytes are the same.
void ReencodeBands(JpegBandDecoder& dec, BandList bands, int32_t width,
                   int32_t height, JoinPlan& plan, CFile* file, CThreadPool* threads = nullptr);

// After the counting run: band 0's tables when they cover every counted symbol,
// else optimal tables for every table the output's scan uses, with their DHT segment.
void ChooseOutputTables(JoinPlan& plan);

// Clears the record's quantisation and Huffman tables, so every run over the bands
// starts from the same state whatever the record held before.
void ClearJoinTables(JpegBandDecoder& dec);
