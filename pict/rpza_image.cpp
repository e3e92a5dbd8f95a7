#include "pict/rpza_image.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/byte_reader.h"
#include "pict/quicktime_image.h"

namespace {

// A chunk starts with this byte and a 24-bit length that counts the 4 header bytes.
constexpr uint8_t kChunkTag = 0xE1;
constexpr size_t kChunkHeaderBytes = 4;

constexpr int32_t kBlockSide = 4;
constexpr int32_t kBlockPixels = kBlockSide * kBlockSide;

// Opcode bytes with the high bit set: the kind in the top 3 bits, a run of
// (low 5 bits + 1) blocks. Bytes with the high bit clear start a colour word.
constexpr uint8_t kOpcodeFlag = 0x80;
constexpr uint8_t kKindMask = 0xE0;
constexpr uint8_t kRunMask = 0x1F;
constexpr uint8_t kKindSkip = 0x80;
constexpr uint8_t kKindFill = 0xA0;
constexpr uint8_t kKindFourColour = 0xC0;

// Colours are x-RRRRR-GGGGG-BBBBB; the top bit is a flag of the opcode stream.
constexpr uint16_t kColourMask = 0x7FFF;

// The two blended colours of a four-colour block lie at 11/32 and 21/32 of the way
// between the stored pair, per 5-bit component, rounded down.
constexpr uint32_t kBlendNear = 21;
constexpr uint32_t kBlendFar = 11;
constexpr uint32_t kBlendShift = 5;

uint16_t Blend(uint16_t towards, uint16_t from) {
    uint16_t out = 0;
    for (int shift = 0; shift <= 10; shift += 5) {
        const uint32_t t = (towards >> shift) & 0x1F;
        const uint32_t f = (from >> shift) & 0x1F;
        out = static_cast<uint16_t>(out | (((kBlendNear * t + kBlendFar * f) >> kBlendShift) << shift));
    }
    return out;
}

// Index 0 is colour B, 3 colour A, 1 and 2 the blends from B towards A.
std::array<uint16_t, 4> FourColours(uint16_t a, uint16_t b) {
    a &= kColourMask;
    b &= kColourMask;
    return {b, Blend(b, a), Blend(a, b), a};
}

// 5 bits to 8 by repeating the high bits, so that 31 is full intensity.
uint8_t Expand5(uint32_t v) {
    v &= 0x1F;
    return static_cast<uint8_t>((v << 3) | (v >> 2));
}

class BlockCanvas {
public:
    explicit BlockCanvas(DecodedImage& image)
        : m_image(image),
          m_blocksAcross((image.width + kBlockSide - 1) / kBlockSide),
          m_blockCount(int64_t{m_blocksAcross} * ((image.height + kBlockSide - 1) / kBlockSide)) {}

    bool Done() const { return m_next >= m_blockCount; }

    // Draws the next block (pixels row by row), clipped at the right and bottom edges.
    void Draw(const std::array<uint16_t, kBlockPixels>& colours) {
        if (Done()) return;
        const int32_t x0 = static_cast<int32_t>(m_next % m_blocksAcross) * kBlockSide;
        const int32_t y0 = static_cast<int32_t>(m_next / m_blocksAcross) * kBlockSide;
        for (int32_t dy = 0; dy < kBlockSide && y0 + dy < m_image.height; ++dy) {
            uint8_t* row = m_image.Row(y0 + dy);
            for (int32_t dx = 0; dx < kBlockSide && x0 + dx < m_image.width; ++dx) {
                const uint16_t c = colours[static_cast<size_t>(dy * kBlockSide + dx)];
                uint8_t* p = row + int64_t{x0 + dx} * 3;
                p[0] = Expand5(c >> 10);
                p[1] = Expand5(c >> 5);
                p[2] = Expand5(c);
            }
        }
        ++m_next;
    }

    // Skipped blocks keep the canvas colour: there is no earlier frame to show.
    void Skip(int32_t n) { m_next += n; }

private:
    DecodedImage& m_image;
    int32_t m_blocksAcross;
    int64_t m_blockCount;
    int64_t m_next = 0;
};

// One four-colour block: a byte a row, the leftmost pixel in the high 2 bits.
bool ReadIndexedBlock(ByteReader& r, const std::array<uint16_t, 4>& colours,
                      std::array<uint16_t, kBlockPixels>& block) {
    if (!r.CanRead(kBlockSide)) return false;
    for (int32_t y = 0; y < kBlockSide; ++y) {
        const uint8_t bits = r.U8();
        for (int32_t x = 0; x < kBlockSide; ++x) {
            block[static_cast<size_t>(y * kBlockSide + x)] = colours[(bits >> (6 - 2 * x)) & 3];
        }
    }
    return true;
}

// Follows the opcodes until every block is drawn; false when the data ends first.
bool DrawBlocks(ByteReader& r, BlockCanvas& canvas) {
    std::array<uint16_t, kBlockPixels> block{};
    while (!canvas.Done()) {
        if (!r.CanRead(1)) return false;
        const uint8_t op = r.PeekU8();
        if (op & kOpcodeFlag) {
            r.Skip(1);
            const int32_t run = (op & kRunMask) + 1;
            switch (op & kKindMask) {
                case kKindSkip:
                    canvas.Skip(run);
                    break;
                case kKindFill: {
                    if (!r.CanRead(2)) return false;
                    block.fill(static_cast<uint16_t>(r.U16() & kColourMask));
                    for (int32_t i = 0; i < run; ++i) canvas.Draw(block);
                    break;
                }
                case kKindFourColour: {
                    if (!r.CanRead(4)) return false;
                    const uint16_t a = r.U16();
                    const uint16_t b = r.U16();
                    const std::array<uint16_t, 4> colours = FourColours(a, b);
                    for (int32_t i = 0; i < run && !canvas.Done(); ++i) {
                        if (!ReadIndexedBlock(r, colours, block)) return false;
                        canvas.Draw(block);
                    }
                    break;
                }
                default:
                    // 0xE0 has no documented meaning: the rest cannot be followed.
                    return false;
            }
            continue;
        }
        // A colour word: with a second word whose flag bit is set, a four-colour
        // block of those two; otherwise the first of 16 pixel colours.
        if (!r.CanRead(4)) return false;
        const uint16_t a = r.U16();
        if (r.PeekU8() & kOpcodeFlag) {
            const uint16_t b = r.U16();
            if (!ReadIndexedBlock(r, FourColours(a, b), block)) return false;
        } else {
            if (!r.CanRead(2 * (kBlockPixels - 1))) return false;
            block[0] = static_cast<uint16_t>(a & kColourMask);
            for (size_t i = 1; i < kBlockPixels; ++i) block[i] = static_cast<uint16_t>(r.U16() & kColourMask);
        }
        canvas.Draw(block);
    }
    return true;
}

}  // namespace

QuickTimeDecodeResult DecodeRpza(int32_t width, int32_t height, ByteSpan data, DecodedImage& out) {
    out = DecodedImage{};
    if (width <= 0 || height <= 0 || data.data == nullptr || data.size <= 0) return kQtDataDamaged;
    ByteReader whole(data.data, static_cast<size_t>(data.size));
    if (!whole.CanRead(kChunkHeaderBytes) || whole.PeekU8() != kChunkTag) return kQtDataDamaged;
    const size_t chunkLength = whole.PeekU32() & 0x00FFFFFF;
    if (chunkLength < kChunkHeaderBytes) return kQtDataDamaged;
    // Bytes after the chunk (a record's padding) are not opcodes; a chunk longer than
    // the data is read as far as the data goes.
    ByteReader r = whole.Take(chunkLength);
    r.Skip(kChunkHeaderBytes);

    out.width = width;
    out.height = height;
    out.bytesPerPixel = 3;
    out.pixels.assign(static_cast<size_t>(int64_t{width} * height * 3), 0);
    BlockCanvas canvas(out);
    if (!DrawBlocks(r, canvas)) {
        out = DecodedImage{};
        return kQtDataDamaged;
    }
    return kQtDecoded;
}
