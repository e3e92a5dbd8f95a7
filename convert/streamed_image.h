// A BMP output written while its picture is decoded: every range of the image's
// pixel block the decode reports final goes to the file at once, at its place behind
// the headers, from the thread that made it, and the disk is asked to start on it;
// only what was never reported (the headers, a picture decoded band after band) is
// left for the end. The last band's rows and the final sync are then all that remain
// after the decode, instead of the whole image's copy and disk write.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/finished_bytes.h"

class CFile;
class CImage;
class CThreadPool;

class CStreamedImage final : public CFinishedBytes {
public:
    // file: the output, open for writing and empty. image: shaped for the picture
    // already (the size of its headers is taken now) and filled by the decode; Finish
    // reads it as the decode leaves it.
    // replaced: the file the output is to replace, or empty; its cached pages are
    // let go on a thread of `threads` (the decode's) that has no band left to decode.
    CStreamedImage(CFile& file, const CImage& image, std::string replaced = std::string(),
                   CThreadPool* threads = nullptr);
    CStreamedImage(const CStreamedImage&) = delete;
    CStreamedImage& operator=(const CStreamedImage&) = delete;

    void Finished(int64_t begin, int64_t end, const uint8_t* bytes) override;
    void Withdraw() override;
    // The bytes reported go to the file and nowhere else.
    bool NeedsImage() const override { return false; }
    void Decoding() override;

    // Once the decode has returned: writes the headers and every byte of the pixel
    // block not written yet (not reported, or withdrawn), so that the file holds the
    // image's bitmap whole (nothing for an image the decode left empty); raises the
    // first write failure (CFileException), whichever thread met it.
    void Finish();

private:
    CFile& m_file;
    const CImage& m_image;
    const int64_t m_headerSize;  // where the pixel block starts in the file
    const std::string m_replaced;
    CThreadPool* const m_threads;
    std::mutex m_lock;
    std::vector<std::pair<int64_t, int64_t>> m_written;  // pixel-block ranges; under m_lock
    int m_error = 0;                                      // the first errno; under m_lock
};
