// Transitional, until the outputs read the image itself: the decoders now write an
// image (base/image.h) while auto trim, the PNG output and the streamed BMP output
// still take a whole BMP file in memory. BmpBridge makes that file from the image
// (a copy of its pixels), and CFileOffsets turns the pixel-block offsets the band
// decoders report into the file offsets the streamed output writes at. Both go once
// those outputs take the image.
#pragma once

#include <cstdint>
#include <vector>

#include "base/finished_bytes.h"
#include "base/image.h"
#include "bmp/bmp_file.h"

struct BmpBridge {
    std::vector<uint8_t> bytes;
    uint8_t* data = nullptr;  // bytes.data() once made; stays put until the next From
    int32_t length = 0;       // 0: the image is empty

    void From(const CImage& image) {
        bytes = BmpFileBytes(image);
        data = bytes.empty() ? nullptr : bytes.data();
        length = static_cast<int32_t>(bytes.size());
    }
};

// Forwards to `to` with every range moved by the header size of the image's file.
class CFileOffsets : public CFinishedBytes {
public:
    CFileOffsets(CFinishedBytes& to, int32_t headerSize) : m_to(to), m_headerSize(headerSize) {}
    void Finished(int64_t begin, int64_t end, const uint8_t* bytes) override {
        m_to.Finished(begin + m_headerSize, end + m_headerSize, bytes);
    }
    void Withdraw() override { m_to.Withdraw(); }
    bool NeedsImage() const override { return m_to.NeedsImage(); }
    void Decoding() override { m_to.Decoding(); }

private:
    CFinishedBytes& m_to;
    int32_t m_headerSize;
};
