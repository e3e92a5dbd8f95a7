// A BMP output written while its picture is decoded: every range of the image the
// decode reports final goes to the file at once, at its own offset, from the thread
// that made it, and the disk is asked to start on it; only what was never reported
// (the headers, a picture decoded band after band) is left for the end. The last
// band's rows and the final sync are then all that remain after the decode, instead
// of the whole image's copy and disk write.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/finished_bytes.h"

class CFile;
class CThreadPool;

class CStreamedImage final : public CFinishedBytes {
public:
    // file: the output, open for writing and empty. image: the BMP image buffer as
    // the decode leaves it (read through the reference by Finish, so the buffer may
    // still be taken once the decode begins).
    // replaced: the file the output is to replace, or empty; its cached pages are
    // let go on a thread of `threads` (the decode's) that has no band left to decode.
    CStreamedImage(CFile& file, uint8_t* const& image, std::string replaced = std::string(),
                   CThreadPool* threads = nullptr);
    CStreamedImage(const CStreamedImage&) = delete;
    CStreamedImage& operator=(const CStreamedImage&) = delete;

    void Finished(int64_t begin, int64_t end, const uint8_t* bytes) override;
    void Withdraw() override;
    // The bytes reported go to the file and nowhere else.
    bool NeedsImage() const override { return false; }
    void Decoding() override;

    // Once the decode has returned: writes every byte of image[0, length) not written
    // yet (not reported, or withdrawn), so that the file holds the image whole; raises
    // the first write failure (CFileException), whichever thread met it.
    void Finish(int64_t length);

private:
    CFile& m_file;
    uint8_t* const& m_image;
    const std::string m_replaced;
    CThreadPool* const m_threads;
    std::mutex m_lock;
    std::vector<std::pair<int64_t, int64_t>> m_written;  // under m_lock
    int m_error = 0;                                      // the first errno; under m_lock
};
