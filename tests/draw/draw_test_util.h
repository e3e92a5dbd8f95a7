// Shared by the drawing tests: pictures written opcode by opcode, drawn through the
// scanner's walk and the rasteriser, and read back as pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/bmp_image.h"
#include "draw/render_picture.h"
#include "pict/pict_scan_steps.h"
#include "pict/pict_scanner.h"
#include "tests/pict/pict_test_util.h"
#include "tests/support/pict_writer.h"

namespace drawtest {

using testsupport::PictRect;
using testsupport::PictWriter;

// A version-2 picture of the frame (0, 0, height, width), opcodes added by the test.
class Picture {
public:
    Picture(int16_t width, int16_t height) : m_w(Prefix(width, height)) {}

    PictWriter& W() { return m_w; }
    // Version-2 opcodes start on even offsets. The pad comes here, not after the data, so a test
    // can add data byte by byte: LongText of "WWWW" has 2 + 2 + 1 + 4 = 9 data bytes, and the next
    // Op adds the tenth.
    Picture& Op(uint16_t opcode) {
        m_w.PadToEven();
        m_w.U16(opcode);
        return *this;
    }
    // Keeps the low 16 bits, so signed coordinates and unsigned values share one call: -135 is
    // written as 0xFF79, and 0xFFFF stays 0xFFFF.
    Picture& Word(int32_t v) {
        m_w.U16(static_cast<uint16_t>(v));
        return *this;
    }
    Picture& Byte(int32_t v) {
        m_w.U8(static_cast<uint8_t>(v));
        return *this;
    }
    Picture& Rect(int16_t top, int16_t left, int16_t bottom, int16_t right) {
        return Word(top).Word(left).Word(bottom).Word(right);
    }
    // Arguments are width then height, but the picture stores a point vertical part first, hence
    // the swap.
    Picture& PenSize(int16_t width, int16_t height) { return Op(0x0007).Word(height).Word(width); }
    Picture& PenMode(int16_t mode) { return Op(0x0008).Word(mode); }
    // The opcode carries no length, so rows must hold exactly eight bytes; any other count shifts
    // everything read after it.
    Picture& Pattern(uint16_t opcode, const std::vector<uint8_t>& rows) {
        Op(opcode);
        for (uint8_t r : rows) Byte(r);
        return *this;
    }
    Picture& PenPat(const std::vector<uint8_t>& rows) { return Pattern(0x0009, rows); }
    Picture& FillPat(const std::vector<uint8_t>& rows) { return Pattern(0x000A, rows); }
    Picture& BkPat(const std::vector<uint8_t>& rows) { return Pattern(0x0002, rows); }
    Picture& Rgb(uint16_t opcode, uint16_t r, uint16_t g, uint16_t b) { return Op(opcode).Word(r).Word(g).Word(b); }
    Picture& Fg(uint16_t r, uint16_t g, uint16_t b) { return Rgb(0x001A, r, g, b); }
    Picture& Bk(uint16_t r, uint16_t g, uint16_t b) { return Rgb(0x001B, r, g, b); }
    // A rectangle opcode (0x30 frame ... 0x34 fill).
    Picture& Shape(uint16_t opcode, int16_t top, int16_t left, int16_t bottom, int16_t right) {
        return Op(opcode).Rect(top, left, bottom, right);
    }
    Picture& Line(int16_t h0, int16_t v0, int16_t h1, int16_t v1) { return Op(0x0020).Word(v0).Word(h0).Word(v1).Word(h1); }
    Picture& Region(uint16_t opcode, const std::vector<uint8_t>& region) {
        Op(opcode);
        // Nothing is added around the bytes: region must be a complete record, with its own size
        // word and box.
        m_w.Raw(region);
        return *this;
    }
    Picture& Polygon(uint16_t opcode, const std::vector<std::pair<int16_t, int16_t>>& points) {
        // Starts from opposite extremes so that the first point sets all four sides.
        int16_t top = INT16_MAX, left = INT16_MAX, bottom = INT16_MIN, right = INT16_MIN;
        for (const auto& [h, v] : points) {
            top = std::min(top, v);
            left = std::min(left, h);
            bottom = std::max(bottom, v);
            right = std::max(right, h);
        }
        // The size counts itself (2), the box (8) and 4 for each point: four points give 26.
        // Points are written as given, so a closed outline must repeat its first point.
        Op(opcode).Word(static_cast<int32_t>(10 + 4 * points.size())).Rect(top, left, bottom, right);
        for (const auto& [h, v] : points) Word(v).Word(h);
        return *this;
    }
    Picture& LongText(int16_t h, int16_t v, const std::string& text) {
        // The count is a single byte, so text can hold at most 255 characters.
        Op(0x0028).Word(v).Word(h).Byte(static_cast<int32_t>(text.size()));
        for (char c : text) Byte(static_cast<uint8_t>(c));
        return *this;
    }
    // dh is added to the start of the previous run, not its end: 60 after a LongText at h 10
    // starts at 70.
    Picture& DhText(uint8_t dh, const std::string& text) {
        Op(0x0029).Byte(dh).Byte(static_cast<int32_t>(text.size()));
        for (char c : text) Byte(static_cast<uint8_t>(c));
        return *this;
    }

    std::vector<uint8_t> Bytes() {
        // Only the copy gets the end opcode, so a test can draw the picture, add more opcodes and
        // draw it again.
        PictWriter copy = m_w;
        copy.End();
        return copy.Bytes();
    }

    static testsupport::PictPrefix Prefix(int16_t width, int16_t height) {
        testsupport::PictPrefix p;
        p.frame = PictRect{0, 0, height, width};
        return p;
    }

private:
    PictWriter m_w;
};

// When scan is not kScanOk the other members keep their defaults, so check scan before reading
// pixels.
struct Drawn {
    ScanResult scan = kScanOk;
    PictDecode decoded;
    int32_t bmpBits = 0;
    picttest::Rgb rgb;
    bool Black(int x, int y) const { const uint8_t* p = rgb.At(x, y); return p[0] == 0 && p[1] == 0 && p[2] == 0; }
    bool White(int x, int y) const { const uint8_t* p = rgb.At(x, y); return p[0] == 255 && p[1] == 255 && p[2] == 255; }
    bool Is(int x, int y, uint8_t r, uint8_t g, uint8_t b) const {
        const uint8_t* p = rgb.At(x, y);
        return p[0] == r && p[1] == g && p[2] == b;
    }
    // The picture as rows of '#' (black), '.' (white) and '?' (anything else).
    std::vector<std::string> Art() const {
        std::vector<std::string> rows;
        for (int y = 0; y < rgb.height; ++y) {
            std::string row;
            for (int x = 0; x < rgb.width; ++x) row += Black(x, y) ? '#' : (White(x, y) ? '.' : '?');
            rows.push_back(row);
        }
        return rows;
    }
    size_t CountBlack() const {
        size_t n = 0;
        for (int y = 0; y < rgb.height; ++y)
            for (int x = 0; x < rgb.width; ++x) n += Black(x, y);
        return n;
    }
};

inline Drawn DrawBytes(const std::vector<uint8_t>& bytes) {
    Drawn d;
    PictScan scan;
    d.scan = ScanPict(bytes.data(), static_cast<int32_t>(bytes.size()), scan);
    // RenderPict has not run yet, so there is no buffer to free on this path.
    if (d.scan != kScanOk) return d;
    uint8_t* image = nullptr;
    int32_t capacity = 0;
    d.decoded = RenderPict(bytes.data(), scan, image, capacity);
    if (d.decoded.imageLength > 0) {
        const std::vector<uint8_t> bmp(image, image + d.decoded.imageLength);
        d.rgb = picttest::BmpToRgb(bmp);
        d.bmpBits = picttest::BmpBits(bmp);
    }
    // The pixels were copied into d above, so nothing returned still points into this buffer.
    FreeBuffer(image, capacity);
    return d;
}

inline Drawn Draw(Picture& p) { return DrawBytes(p.Bytes()); }

}  // namespace drawtest
