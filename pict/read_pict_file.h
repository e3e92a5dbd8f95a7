// Reading a PICT file for the scanner: the file layer hands over bytes, the scanner
// scans bytes, and this is where the two meet. Most files are read with one read;
// only a file longer than kWholeFileReadBytes whose walk runs off what was read is
// read further, in doubling steps, so that a picture ending early in a long file of
// other data costs only the bytes it holds.
#pragma once

#include <cstdint>

#include "pict/pict_scanner.h"

class CBufferPool;
class CFile;
class CThreadPool;

// file: open for reading; not closed. data/capacity follow the buffer reuse rule with
// `pool` (data may be null on entry; the caller frees it into the same pool). Returns ScanPict's codes for the
// bytes read, and also kScanReadShort when a read comes back short of the file's
// length (a file that is no picture keeps its own code), and kScanBadSize for a file
// too long to be held (refused before its buffer is allocated, once its first bytes
// show whether it is a picture at all). threads: the decode's, among which a read of
// many megabytes is shared out (the fresh buffer's pages are taken on all of them);
// null reads on this thread alone.
ScanResult ReadPictFile(CFile& file, uint8_t*& data, int32_t& capacity, PictScan& scan,
                        CThreadPool* threads = nullptr, CBufferPool* pool = nullptr);
