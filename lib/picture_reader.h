// The library's picture: the file's bytes, its scan, and the decodes into the
// caller's rows, on the core's own scan and decode entry points (LoadPict's steps),
// so every improvement of those reaches the library unchanged. C++ only; the C
// boundary (vexo_api.cpp) turns its results and exceptions into statuses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/buffer_pool.h"
#include "pict/pict_scanner.h"
#include "vexo/vexo.h"

class CPictureReader {
public:
    // Scans the file (held here from now on). VEXO_OK or the failure, with the "File
    // Invalid" number in detail.
    vexo_status Open(std::vector<uint8_t> file, int64_t maxPixels, ScanResult& detail);

    vexo_info Info() const;
    void FitSize(uint32_t boxWidth, uint32_t boxHeight, uint32_t& width, uint32_t& height) const;
    vexo_status Decode(vexo_format format, uint32_t boxWidth, uint32_t boxHeight, uint8_t* pixels, size_t stride,
                       size_t bufferSize);
    // The same at exactly width x height, each side at most the frame's.
    vexo_status DecodeToSize(vexo_format format, uint32_t width, uint32_t height, uint8_t* pixels, size_t stride,
                             size_t bufferSize);
    const std::string& Warnings() const { return m_warnings; }

private:
    // Open's scan of one picture's bytes.
    vexo_status OpenPicture(std::vector<uint8_t> file, int64_t maxPixels, ScanResult& detail);
    // The full-size decode into rows of width x height (the frame's size), or reduced
    // to them; the reduced JPEG-band decode at 1 / 2^scaleLog2 first when scaleLog2 > 0.
    vexo_status DecodeWhole(int channels, int32_t width, int32_t height, uint8_t* pixels, size_t stride);
    vexo_status DecodeReducedBands(int scaleLog2, int channels, int32_t width, int32_t height, uint8_t* pixels,
                                   size_t stride);
    void AddWarning(const std::string& text);

    // The blocks of one decode (its image, the images it composes), kept for its own
    // later blocks; declared before what may hold them.
    CBufferPool m_buffers;
    std::vector<uint8_t> m_file;
    PictScan m_scan;
    int64_t m_maxPixels = 0;
    bool m_jpegBands = false;
    int32_t m_bandCount = 0;
    std::string m_openWarnings;  // what the scan showed, repeated after every decode's
    std::string m_warnings;
};
