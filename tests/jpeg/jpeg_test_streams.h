// Hand-built JPEG streams for the band decoder's tests: marker segments written
// byte by byte, and entropy-coded data written bit by bit with tiny Huffman
// tables, so that a test can put a marker after exactly the block it wants.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "jpeg/band_decoder.h"
#include "base/bmp_image.h"
#include "tests/reference/reference_band_decoder.h"

namespace jpegtest {

struct Stream {
    std::vector<uint8_t> bytes;

    Stream& Marker(uint8_t code) {
        bytes.push_back(0xFF);
        bytes.push_back(code);
        return *this;
    }
    // FF code, the length (payload + 2), the payload.
    Stream& Segment(uint8_t code, const std::vector<uint8_t>& payload) {
        Marker(code);
        const size_t length = payload.size() + 2;
        bytes.push_back(static_cast<uint8_t>(length >> 8));
        bytes.push_back(static_cast<uint8_t>(length));
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        return *this;
    }
    Stream& Raw(const std::vector<uint8_t>& raw) {
        bytes.insert(bytes.end(), raw.begin(), raw.end());
        return *this;
    }
};

// One 8-bit quantisation table with every value `value`.
inline std::vector<uint8_t> Dqt8(int table, uint8_t value) {
    std::vector<uint8_t> p(65, value);
    p[0] = static_cast<uint8_t>(table);
    return p;
}

struct FrameComponent {
    uint8_t id;
    uint8_t h;
    uint8_t v;
    uint8_t quantTable;
};
inline std::vector<uint8_t> Sof(int height, int width, const std::vector<FrameComponent>& components) {
    std::vector<uint8_t> p{8, static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height),
                           static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width),
                           static_cast<uint8_t>(components.size())};
    for (const FrameComponent& c : components) {
        p.push_back(c.id);
        p.push_back(static_cast<uint8_t>((c.h << 4) | c.v));
        p.push_back(c.quantTable);
    }
    return p;
}

// One Huffman table: class 0 DC / 1 AC, number, the 16 counts and the symbols.
inline std::vector<uint8_t> DhtTable(int tableClass, int table, const std::array<uint8_t, 16>& counts,
                                     const std::vector<uint8_t>& symbols) {
    std::vector<uint8_t> p;
    p.reserve(1 + counts.size() + symbols.size());
    p.push_back(static_cast<uint8_t>((tableClass << 4) | table));
    p.insert(p.end(), counts.begin(), counts.end());
    p.insert(p.end(), symbols.begin(), symbols.end());
    return p;
}

struct ScanComponent {
    uint8_t id;
    uint8_t dcTable;
    uint8_t acTable;
};
inline std::vector<uint8_t> Sos(const std::vector<ScanComponent>& components, uint8_t ss = 0, uint8_t se = 63,
                                uint8_t approx = 0) {
    std::vector<uint8_t> p{static_cast<uint8_t>(components.size())};
    for (const ScanComponent& c : components) {
        p.push_back(c.id);
        p.push_back(static_cast<uint8_t>((c.dcTable << 4) | c.acTable));
    }
    p.push_back(ss);
    p.push_back(se);
    p.push_back(approx);
    return p;
}

// Entropy-coded data: bits from the most significant end, 0xFF followed by a
// stuffed 0x00, padding with 1-bits before a marker.
class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : m_out(out) {}
    void Put(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            m_acc = static_cast<uint8_t>((m_acc << 1) | ((value >> i) & 1));
            if (++m_bits == 8) Flush();
        }
    }
    void PadWithOnes() {
        while (m_bits != 0) Put(1, 1);
    }
    void Marker(uint8_t code) {
        PadWithOnes();
        m_out.push_back(0xFF);
        m_out.push_back(code);
    }

private:
    void Flush() {
        m_out.push_back(m_acc);
        if (m_acc == 0xFF) m_out.push_back(0x00);
        m_acc = 0;
        m_bits = 0;
    }
    std::vector<uint8_t>& m_out;
    uint8_t m_acc = 0;
    int m_bits = 0;
};

// A greyscale stream with two-code tables, for tests that place markers by hand:
//   DC: "0" = category 0, "10" = category 4 (then 4 magnitude bits)
//   AC: "0" = end of block, "10" = run 0 size 1 (then 1 magnitude bit)
// Quantisation values all `quant`. Headers up to and including SOS.
inline Stream GreyHeaders(int width, int height, int restartInterval = 0, uint8_t quant = 8) {
    Stream s;
    s.Marker(0xD8);
    s.Segment(0xDB, Dqt8(0, quant));
    s.Segment(0xC0, Sof(height, width, {{1, 1, 1, 0}}));
    std::vector<uint8_t> dht = DhtTable(0, 0, {1, 1}, {0x00, 0x04});
    const std::vector<uint8_t> ac = DhtTable(1, 0, {1, 1}, {0x00, 0x01});
    dht.insert(dht.end(), ac.begin(), ac.end());
    s.Segment(0xC4, dht);
    if (restartInterval != 0) {
        s.Segment(0xDD, {static_cast<uint8_t>(restartInterval >> 8), static_cast<uint8_t>(restartInterval)});
    }
    s.Segment(0xDA, Sos({{1, 0, 0}}));
    return s;
}
// A block of GreyHeaders' tables with DC difference 0 and no AC: "0" "0".
inline void FlatGreyBlock(BitWriter& w) { w.Put(0b00, 2); }
// A block with DC difference +15 (category 4, bits 1111): "10" "1111" "0".
inline void BrightGreyBlock(BitWriter& w) { w.Put(0b10'1111'0, 7); }

// A 24-bit BMP image buffer for a picture of width x height, filled with `fill`.
struct Picture {
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<uint8_t> bmp;
    Picture(int w, int h, uint8_t fill = 0xA5)
        : width(w), height(h), stride(static_cast<int>(BmpStride24(w))),
          bmp(static_cast<size_t>(54 + stride * h), fill) {}
    // Blue, green, red of picture pixel (x, y), y from the top.
    const uint8_t* At(int x, int y) const { return bmp.data() + 54 + stride * (height - 1 - y) + 3 * x; }
    int32_t Length() const { return static_cast<int32_t>(bmp.size()); }
};

// The decoder record is about 12 KB: on the heap in tests, value-initialised.
inline std::unique_ptr<JpegBandDecoder> NewDecoder() { return std::make_unique<JpegBandDecoder>(); }

// Decodes a whole band into a picture of its own size at offset 54.
// Every band decoded here is also decoded by the reference, from the same record
// state into the same picture, and must give the same result and bytes.
inline JpegResult DecodeInto(JpegBandDecoder& dec, const std::vector<uint8_t>& jpeg, Picture& picture) {
    auto reference = std::make_unique<jpegref::ReferenceBandDecoder>();
    static_cast<JpegBandDecoder&>(*reference) = dec;
    std::vector<uint8_t> expected = picture.bmp;
    const JpegResult want = reference->DecodeBand(jpeg.data(), static_cast<int32_t>(jpeg.size()), expected.data(),
                                           picture.Length(), 54, picture.width, picture.height);
    const JpegResult result = dec.DecodeBand(jpeg.data(), static_cast<int32_t>(jpeg.size()), picture.bmp.data(),
                                      picture.Length(), 54, picture.width, picture.height);
    EXPECT_EQ(result, want) << "DecodeBand and the reference differ";
    EXPECT_TRUE(picture.bmp == expected) << "DecodeBand and the reference decode to different bytes";
    return result;
}

}  // namespace jpegtest
