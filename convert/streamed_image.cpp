#include "convert/streamed_image.h"

#include <algorithm>
#include <utility>

#include "base/image.h"
#include "base/thread_pool.h"
#include "bmp/bmp_file.h"

#include "platform/file.h"

CStreamedImage::CStreamedImage(CFile& file, const CImage& image, std::string replaced, CThreadPool* threads)
    : m_file(file),
      m_image(image),
      m_headerSize(BmpHeaderSize(image)),
      m_replaced(std::move(replaced)),
      m_threads(threads) {}

void CStreamedImage::Decoding() {
    // The replaced file's pages would otherwise be let go when it is freed, after the
    // rename, while the run waits. Queued behind the bands still to start, this runs
    // on a thread with no band left; with one thread there is no such time to use.
    if (m_replaced.empty() || PoolLimit(m_threads) <= 1) return;
    m_threads->Post([path = m_replaced] { CFile::ForgetCachedData(path); });
}

void CStreamedImage::Finished(int64_t begin, int64_t end, const uint8_t* bytes) {
    if (end <= begin) return;
    {
        // After a failure the output is lost anyway: nothing more is written.
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_error != 0) return;
    }
    const size_t count = static_cast<size_t>(end - begin);
    const uint64_t at = static_cast<uint64_t>(m_headerSize + begin);
    const int err = m_file.WriteAt(bytes, count, at);
    if (err == 0) m_file.StartWriteback(at, count);
    std::lock_guard<std::mutex> guard(m_lock);
    if (err != 0) {
        if (m_error == 0) m_error = err;
        return;
    }
    m_written.emplace_back(begin, end);
}

void CStreamedImage::Withdraw() {
    // The bytes already in the file are written again by Finish, from the image as the
    // decode that replaces them leaves it.
    std::lock_guard<std::mutex> guard(m_lock);
    m_written.clear();
}

void CStreamedImage::Finish() {
    std::vector<std::pair<int64_t, int64_t>> written;
    int error;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        written.swap(m_written);
        error = m_error;
    }
    if (error != 0) m_file.RaiseWriteError(error);
    if (BmpFileSize(m_image) == 0) return;
    uint8_t header[kBmpMaxHeaderSize];
    const int32_t headerSize = WriteBmpHeader(m_image, header);
    if (headerSize != m_headerSize) {
        // The decode shaped the image otherwise: nothing written ahead is in its place.
        written.clear();
    }
    int err = m_file.WriteAt(header, static_cast<size_t>(headerSize), 0);
    if (err != 0) m_file.RaiseWriteError(err);
    std::sort(written.begin(), written.end());
    const int64_t length = m_image.PixelBytes();
    const uint8_t* pixels = m_image.Pixels();
    int64_t at = 0;
    auto fill = [&](int64_t to) {
        to = std::min(to, length);
        if (to <= at) return;
        err = m_file.WriteAt(pixels + at, static_cast<size_t>(to - at), static_cast<uint64_t>(headerSize + at));
        if (err != 0) m_file.RaiseWriteError(err);
    };
    for (const auto& [begin, end] : written) {
        fill(begin);
        at = std::max(at, end);
    }
    fill(length);
}
