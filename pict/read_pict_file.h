// Reading a PICT file for the scanner: the file layer hands over bytes, the scanner
// scans bytes, and this is where the two meet. Most files are read with one read;
// only a file longer than kWholeFileReadBytes whose walk runs off what was read is
// read further, in doubling steps, so that a picture ending early in a long file of
// other data costs only the bytes it holds.
#pragma once

#include <cstdint>

#include "pict/pict_scanner.h"

class CFile;

// file: open for reading; not closed. data/capacity follow the buffer reuse rule
// (data may be null on entry; the caller frees it). Returns ScanPict's codes for the
// bytes read, and also kScanReadShort when a read comes back short of the file's
// length (a file that is no picture keeps its own code), and kScanBadSize for a file
// too long to be held (refused before its buffer is allocated, once its first bytes
// show whether it is a picture at all).
ScanResult ReadPictFile(CFile& file, uint8_t*& data, int32_t& capacity, PictScan& scan);
