// The reference band decoder and joiner: the entropy decoding, transforms, colour
// output and code copying exactly as the programs had them before the table-driven
// decoder and the byte-copying join, kept unchanged as the definition of the right
// output. Tests, benchmarks and the differential fuzz target compare the programs'
// bytes against these; no program links this library.
//
// The header walks, the join plan and the output tables are not duplicated: the
// reference uses the programs' own (JpegBandDecoder's segment readers and
// ReadDecodableHeaders, WalkBandHeaders, PlanJoin, ChooseOutputTables, and the writer
// of bands as stored), which this work does not change. Everything after
// the headers is the reference's own, with its own working state, so no later change
// to the programs' decoder state or inner loops can reach it.
#pragma once

#include <cstdint>

#include "base/byte_span.h"
#include "jpeg/band_decoder.h"

class CFile;
struct JoinPlan;

namespace jpegref {

// The programs' record supplies the header fields and tables; every field below
// shadows or adds the working state of the old decoder and joiner.
struct ReferenceBandDecoder : JpegBandDecoder {
    // --- bit reader: one byte and a one-bit mask ---
    uint8_t bitMask;
    uint8_t currentByte;
    uint8_t readPastEnd;
    int32_t endOfScan;
    int16_t dcPredictor[3];

    // --- bit writer of the joiner ---
    uint8_t outBitCount;
    uint32_t outBitBuffer;

    // --- block buffers and the store routines' placement ---
    int32_t cbSamples[64];
    int32_t ySamples[64];
    int32_t crSamples[64];
    int32_t blocks[6][64];
    uint8_t* storeImage;
    int64_t storeBandOffset;
    int64_t storeStride;
    int32_t storeWidth;
    int32_t storeRowBegin;
    int32_t storeRowEnd;

    JpegResult DecodeBand(const uint8_t* data, int32_t length, uint8_t* bmp, int32_t imageLength, int32_t bandOffset,
                   int32_t width, int32_t height);

    void FetchByte();
    int ReadBit();
    int ReadSymbol(const HuffLength* lengths, const HuffCode* codes, uint16_t* code = nullptr,
                   int* codeLength = nullptr);
    uint32_t ReadRawBits(int n);
    int32_t ReadMagnitude(int n);
    int PeekMarker() const;
    int MarkerAfterBlock();
    int DecodeBlock(const HuffLength* dcLengthTable, const HuffCode* dcCodeList, const HuffLength* acLengthTable,
                    const HuffCode* acCodeList, const uint16_t* quant, int16_t& predictor, int32_t* block);

    static void SetDcTerm(int32_t* block, int32_t predictor, uint16_t quant0);
    static void AddCoefficient(int32_t* block, int k, int32_t value, uint16_t quant);
    static void IdctColumns(const int32_t* block, int32_t* samples);

    void DecodeScan(uint8_t* bmp, int32_t imageLength, int32_t bandOffset, int32_t width, int32_t height);
    void OutputMcu420(int32_t y0, int32_t x0);
    void OutputMcu422(int32_t y0, int32_t x0);
    void OutputMcu440(int32_t y0, int32_t x0);
    void OutputMcu444(int32_t y0, int32_t x0);
    void OutputMcuGray(int32_t y0, int32_t x0);
    void StoreBlock420(int32_t y0, int32_t x0, int32_t cx, int32_t cy);
    void StoreBlock422(int32_t y0, int32_t x0, int32_t cx, int32_t cy);
    void StoreBlock440(int32_t y0, int32_t x0, int32_t cx, int32_t cy);
    void StoreBlock444(int32_t y0, int32_t x0, int32_t cx, int32_t cy);

    JpegResult JoinBand(const uint8_t* data, int32_t length, CFile& file, int32_t bandIndex, int32_t width,
                 int32_t height);
    void CopyScanData();
    bool CopyBlock(int dcTable, int acTable);
    void PutBits(uint32_t value, int count);
};

// The whole-picture join and the close of a band-by-band join, as the programs had
// them, over the reference's own code copying and re-encoding.
JoinResult JoinPicture(ReferenceBandDecoder& dec, BandList bands, CFile& file, int32_t width, int32_t height);
void FinishJoin(ReferenceBandDecoder& dec, CFile& file);

// Internal steps of the reference join, for its own files.
void ReencodeBands(ReferenceBandDecoder& dec, BandList bands, int32_t width, int32_t height, ::JoinPlan& plan,
                   CFile* file);
void WriteRestartMarker(ReferenceBandDecoder& dec);
void CompleteOutputByte(ReferenceBandDecoder& dec);

}  // namespace jpegref
