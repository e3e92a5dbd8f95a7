#include "tests/support/pict_writer.h"

#include <fstream>
#include <stdexcept>

namespace testsupport {

namespace {

constexpr uint32_t k72Dpi = 0x00480000;  // 72.0 in 16.16 fixed point

void PutRect(PictWriter& w, const PictRect& r) {
    w.U16(static_cast<uint16_t>(r.top)).U16(static_cast<uint16_t>(r.left));
    w.U16(static_cast<uint16_t>(r.bottom)).U16(static_cast<uint16_t>(r.right));
}

int RectWidth(const PictRect& r) { return r.right - r.left; }

// A writer for record bytes alone, without a picture header.
PictWriter BytesOnly() {
    PictPrefix prefix;
    prefix.macHeader = false;
    PictWriter w(prefix);
    w.MutableBytes().clear();
    return w;
}

}  // namespace

PictWriter::PictWriter(const PictPrefix& prefix) {
    if (prefix.macHeader) m_bytes.assign(512, 0);
    m_pictureStart = m_bytes.size();
    m_version = prefix.version;
    U16(0);  // picture size: set by End()
    PutRect(*this, prefix.frame);
    if (prefix.version == 1) {
        U8(0x11).U8(0x01);
        return;
    }
    U16(0x0011).U16(0x02FF);
    U8(prefix.headerOpcodeHigh).U8(prefix.headerOpcodeLow);
    U16(prefix.headerVersion);
    if (prefix.headerVersion == 0xFFFE) {
        // Extended version 2: reserved, resolutions, source rectangle, reserved.
        U16(0).U32(prefix.headerResolution).U32(prefix.headerResolution);
        PutRect(*this, prefix.headerSourceGiven ? prefix.headerSource : prefix.frame);
        U32(0);
    } else {
        // Version 2: the frame again in fixed point, then reserved.
        U16(0xFFFF);
        U32(static_cast<uint32_t>(prefix.frame.left) << 16).U32(static_cast<uint32_t>(prefix.frame.top) << 16);
        U32(static_cast<uint32_t>(prefix.frame.right) << 16).U32(static_cast<uint32_t>(prefix.frame.bottom) << 16);
        U32(0);
    }
}

PictWriter& PictWriter::DefHilite() { return U16(0x001E); }

PictWriter& PictWriter::LongComment(uint16_t kind, uint16_t dataSize, bool padToEven) {
    U16(0x00A1).U16(kind).U16(dataSize);
    for (uint16_t i = 0; i < dataSize; ++i) U8(0x5A);
    if (padToEven && (dataSize & 1) != 0) U8(0);
    return *this;
}

PictWriter& PictWriter::Clip(int16_t top, int16_t left, int16_t bottom, int16_t right) {
    U16(0x0001).U16(10);
    PutRect(*this, PictRect{top, left, bottom, right});
    return *this;
}

PictWriter& PictWriter::PackBitsRect(const PackBitsRectSpec& spec) {
    const int width = RectWidth(spec.bounds);
    uint16_t rowBytes = spec.rowBytes;
    if (rowBytes == 0) rowBytes = static_cast<uint16_t>(((width * spec.componentSize + 15) / 16) * 2);
    U16(0x0098);
    U16(static_cast<uint16_t>(rowBytes | 0x8000));
    PutRect(*this, spec.bounds);
    U16(0).U16(0).U32(0);          // version, packing type, packed size
    U32(k72Dpi).U32(k72Dpi);       // resolutions
    U16(0).U16(spec.componentSize);  // pixel type (indexed), pixel size
    U16(1).U16(spec.componentSize);  // component count, component size
    U32(0).U32(0).U32(0);          // plane bytes, table handle, reserved
    U32(0).U16(0);                 // colour table seed, flags
    const int32_t sizeField =
        spec.tableSizeField >= 0 ? spec.tableSizeField : static_cast<int32_t>(spec.colours.size()) - 1;
    U16(static_cast<uint16_t>(sizeField));
    for (const ColourEntry& c : spec.colours) U16(c.value).U16(c.red).U16(c.green).U16(c.blue);
    PutRect(*this, spec.bounds);  // source
    PutRect(*this, spec.bounds);  // destination
    U16(0);                       // transfer mode: source copy
    return Raw(spec.packedData);
}

PictWriter& PictWriter::DirectBitsRect(const DirectBitsRectSpec& spec) {
    const int width = RectWidth(spec.bounds);
    const uint16_t bytesPerPixel = spec.pixelSize == 16 ? 2 : spec.pixelSize == 24 ? 3 : 4;
    const uint16_t packType = spec.packType != 0 ? spec.packType : (spec.pixelSize == 16 ? 3 : 4);
    U16(0x009A);
    U32(0x000000FF);  // base address
    U16(static_cast<uint16_t>((width * bytesPerPixel) | 0x8000));
    PutRect(*this, spec.bounds);
    U16(0).U16(packType).U32(0);
    U32(k72Dpi).U32(k72Dpi);
    U16(16).U16(spec.pixelSize);  // pixel type RGB direct, pixel size
    U16(spec.componentCount).U16(spec.pixelSize == 16 ? 5 : 8);
    U32(0).U32(0).U32(0);
    PutRect(*this, spec.bounds);
    PutRect(*this, spec.bounds);
    U16(0);
    return Raw(spec.packedData);
}

PictWriter& PictWriter::Bitmap(const BitmapRecordSpec& spec) {
    if (m_version == 1) {
        U8(static_cast<uint8_t>(spec.opcode));
    } else {
        U16(spec.opcode);
    }
    return Raw(BitmapRecordBody(spec));
}

PictWriter& PictWriter::PadToEven() {
    if ((m_bytes.size() & 1) != 0) U8(0);
    return *this;
}

PictWriter& PictWriter::End() {
    if (m_version == 1) {
        U8(0xFF);
    } else {
        PadToEven();
        U16(0x00FF);
    }
    const size_t size = m_bytes.size() - m_pictureStart;
    m_bytes[m_pictureStart] = static_cast<uint8_t>(size >> 8);
    m_bytes[m_pictureStart + 1] = static_cast<uint8_t>(size);
    return *this;
}

PictWriter& PictWriter::U8(uint8_t v) {
    m_bytes.push_back(v);
    return *this;
}
PictWriter& PictWriter::U16(uint16_t v) { return U8(static_cast<uint8_t>(v >> 8)).U8(static_cast<uint8_t>(v)); }
PictWriter& PictWriter::U32(uint32_t v) {
    return U16(static_cast<uint16_t>(v >> 16)).U16(static_cast<uint16_t>(v));
}
PictWriter& PictWriter::Raw(const std::vector<uint8_t>& bytes) {
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
}

void PictWriter::WriteTo(const std::string& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(m_bytes.data()), static_cast<std::streamsize>(m_bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<uint8_t> BitmapRecordBody(const BitmapRecordSpec& spec) {
    PictWriter w = BytesOnly();
    const bool direct = spec.opcode == 0x009A || spec.opcode == 0x009B;
    const int width = RectWidth(spec.bounds);
    const int bits = spec.pixMap || direct ? spec.pixelSize : 1;
    uint16_t rowBytes = spec.rowBytes;
    if (rowBytes == 0) rowBytes = static_cast<uint16_t>(((width * bits + 15) / 16) * 2);
    if (spec.pixMap) rowBytes = static_cast<uint16_t>(rowBytes | 0x8000);
    if (direct) w.U32(0x000000FF);  // base address
    w.U16(rowBytes);
    PutRect(w, spec.bounds);
    if (spec.pixMap || direct) {
        w.U16(0).U16(spec.packType).U32(0);  // version, packing type, packed size
        w.U32(k72Dpi).U32(k72Dpi);           // resolutions
        w.U16(direct ? 16 : 0).U16(spec.pixelSize);
        w.U16(spec.componentCount).U16(spec.pixelSize == 16 ? 5 : spec.pixelSize > 8 ? 8 : spec.pixelSize);
        w.U32(0).U32(0).U32(0);  // plane bytes, table handle, reserved
        if (!direct) {
            w.U32(0).U16(0);  // colour table seed, flags
            w.U16(static_cast<uint16_t>(static_cast<int>(spec.colours.size()) - 1));
            for (const ColourEntry& c : spec.colours) w.U16(c.value).U16(c.red).U16(c.green).U16(c.blue);
        }
    }
    PutRect(w, spec.rectsGiven ? spec.srcRect : spec.bounds);
    PutRect(w, spec.rectsGiven ? spec.dstRect : spec.bounds);
    w.U16(spec.mode);
    w.Raw(spec.region);
    w.Raw(spec.data);
    return w.Bytes();
}

std::vector<uint8_t> RectRegion(const PictRect& box) {
    PictWriter w = BytesOnly();
    w.U16(10);
    PutRect(w, box);
    return w.Bytes();
}

std::vector<uint8_t> ScanLineRegion(const PictRect& box, const std::vector<RegionLine>& lines) {
    PictWriter w = BytesOnly();
    w.U16(0);
    PutRect(w, box);
    for (const RegionLine& line : lines) {
        w.U16(static_cast<uint16_t>(line.y));
        for (int16_t x : line.xs) w.U16(static_cast<uint16_t>(x));
        w.U16(0x7FFF);
    }
    w.U16(0x7FFF);
    std::vector<uint8_t>& bytes = w.MutableBytes();
    bytes[0] = static_cast<uint8_t>(bytes.size() >> 8);
    bytes[1] = static_cast<uint8_t>(bytes.size());
    return bytes;
}

std::vector<uint8_t> PackPixelBits(const std::vector<uint8_t>& values, int bits, size_t rowBytes) {
    std::vector<uint8_t> row(rowBytes, 0);
    const int perByte = 8 / bits;
    for (size_t i = 0; i < values.size(); ++i) {
        const size_t b = i / perByte;
        if (b >= rowBytes) throw std::invalid_argument("row too short for its pixels");
        const int shift = 8 - bits * static_cast<int>(i % perByte + 1);
        row[b] = static_cast<uint8_t>(row[b] | ((values[i] & ((1 << bits) - 1)) << shift));
    }
    return row;
}

int ChunkCountBytes(int bits, int width) {
    if (bits == 8) return width >= 256 ? 2 : 1;
    if (bits == 16) return width >= 128 ? 2 : 1;
    return 2;
}

int QuickDrawCountBytes(int rowBytes) { return rowBytes > 250 ? 2 : 1; }

namespace {

// Generic PackBits over items of `itemBytes` bytes each, stored big-endian.
template <typename Item>
std::vector<uint8_t> PackItems(const std::vector<Item>& items) {
    std::vector<uint8_t> out;
    auto put = [&out](Item v) {
        if constexpr (sizeof(Item) == 2) out.push_back(static_cast<uint8_t>(v >> 8));
        out.push_back(static_cast<uint8_t>(v));
    };
    size_t i = 0;
    const size_t n = items.size();
    while (i < n) {
        size_t run = 1;
        while (i + run < n && run < 128 && items[i + run] == items[i]) ++run;
        if (run >= 3) {
            out.push_back(static_cast<uint8_t>(static_cast<int8_t>(1 - static_cast<int>(run))));
            put(items[i]);
            i += run;
            continue;
        }
        // Literal: up to the next repeat of 3 or more, at most 128 items.
        size_t start = i;
        size_t len = 0;
        while (i < n && len < 128) {
            if (i + 2 < n && items[i] == items[i + 1] && items[i] == items[i + 2]) break;
            ++i;
            ++len;
        }
        out.push_back(static_cast<uint8_t>(len - 1));
        for (size_t k = start; k < start + len; ++k) put(items[k]);
    }
    return out;
}

}  // namespace

std::vector<uint8_t> PackBits8(const std::vector<uint8_t>& items) { return PackItems(items); }
std::vector<uint8_t> PackBits16(const std::vector<uint16_t>& items) { return PackItems(items); }

std::vector<uint8_t> LiteralRun8(const std::vector<uint8_t>& items) {
    if (items.empty() || items.size() > 128) throw std::invalid_argument("literal run of 1 to 128 items");
    std::vector<uint8_t> out{static_cast<uint8_t>(items.size() - 1)};
    out.insert(out.end(), items.begin(), items.end());
    return out;
}

std::vector<uint8_t> RepeatRun8(int8_t flag, uint8_t item) {
    if (flag >= 0) throw std::invalid_argument("repeat flag must be negative");
    return {static_cast<uint8_t>(flag), item};
}

std::vector<uint8_t> RepeatRun16(int8_t flag, uint16_t item) {
    if (flag >= 0) throw std::invalid_argument("repeat flag must be negative");
    return {static_cast<uint8_t>(flag), static_cast<uint8_t>(item >> 8), static_cast<uint8_t>(item)};
}

void AppendChunk(std::vector<uint8_t>& out, const std::vector<uint8_t>& runs, int countBytes) {
    if (countBytes == 2) {
        if (runs.size() > 0xFFFF) throw std::invalid_argument("chunk too long for a 2-byte count");
        out.push_back(static_cast<uint8_t>(runs.size() >> 8));
    } else if (runs.size() > 0xFF) {
        throw std::invalid_argument("chunk too long for a 1-byte count");
    }
    out.push_back(static_cast<uint8_t>(runs.size()));
    out.insert(out.end(), runs.begin(), runs.end());
}

std::vector<uint8_t> PackedIndexedRows(const std::vector<std::vector<uint8_t>>& rows, int countBytes) {
    std::vector<uint8_t> out;
    for (const auto& row : rows) AppendChunk(out, PackBits8(row), countBytes);
    return out;
}

std::vector<uint8_t> Packed16Rows(const std::vector<std::vector<uint16_t>>& rows, int countBytes) {
    std::vector<uint8_t> out;
    for (const auto& row : rows) AppendChunk(out, PackBits16(row), countBytes);
    return out;
}

std::vector<uint8_t> PackedPlaneRows(const std::vector<std::vector<uint8_t>>& rows, int countBytes) {
    std::vector<uint8_t> out;
    for (const auto& row : rows) AppendChunk(out, PackBits8(row), countBytes);
    return out;
}

}  // namespace testsupport
