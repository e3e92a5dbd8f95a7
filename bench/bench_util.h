// Shared by the benchmarks: the clock they read and libjpeg-turbo, the yardstick most
// of them measure against, set up to read a stream from memory.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include <jpeglib.h>

namespace benchutil {

inline double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// `cinfo` reading `jpeg` from memory with `err` as its error handler, the header
// read; the caller sets the output and decompresses, then destroys `cinfo`.
inline void StartReading(jpeg_decompress_struct& cinfo, jpeg_error_mgr& err, const std::vector<uint8_t>& jpeg) {
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
}

}  // namespace benchutil
