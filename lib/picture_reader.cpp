#include "lib/picture_reader.h"

#include <algorithm>
#include <cstring>

#include "base/image.h"
#include "base/thread_pool.h"
#include "convert/convert_file.h"
#include "convert/mac_pictures.h"
#include "draw/render_picture.h"
#include "jpeg/jpeg_scaled.h"
#include "lib/box_reduce.h"
#include "pict/compressed_coverage.h"
#include "pict/decode_pict.h"
#include "pict/load_pict.h"
#include "pict/quicktime_image.h"
#include "pict/scaled_pict.h"

namespace {

// A decoded image (indexed or 24-bit) as the source of RGB rows, top row first.
class CImageRows {
public:
    explicit CImageRows(const CImage& image) : m_image(image), m_row(static_cast<size_t>(image.Width()) * 3) {}

    const uint8_t* Row(int32_t y) {
        const uint8_t* src = m_image.Row(y);
        uint8_t* out = m_row.data();
        const int32_t width = m_image.Width();
        if (m_image.Indexed()) {
            // Indices past the palette the picture defines are black.
            const int32_t entries = m_image.PaletteSize();
            for (int32_t x = 0; x < width; ++x) {
                const PaletteEntry e = src[x] < entries ? m_image.Palette()[src[x]] : PaletteEntry{};
                out[3 * x] = e.red;
                out[3 * x + 1] = e.green;
                out[3 * x + 2] = e.blue;
            }
        } else {
            for (int32_t x = 0; x < width; ++x) {
                out[3 * x] = src[3 * x + 2];
                out[3 * x + 1] = src[3 * x + 1];
                out[3 * x + 2] = src[3 * x];
            }
        }
        return out;
    }

private:
    const CImage& m_image;
    std::vector<uint8_t> m_row;
};

// Rows of an RGB source to rows of width x height: copied when the sizes agree,
// averaged down otherwise. The source is the frame of frameWidth x frameHeight at
// 1 / step (rounded up).
template <class RowsT>
void WriteRows(RowsT&& rowOf, int32_t frameWidth, int32_t frameHeight, int32_t step, int channels, int32_t width,
               int32_t height, uint8_t* pixels, size_t stride) {
    const int32_t sourceWidth = static_cast<int32_t>((int64_t{frameWidth} + step - 1) / step);
    const int32_t sourceHeight = static_cast<int32_t>((int64_t{frameHeight} + step - 1) / step);
    if (sourceWidth == width && sourceHeight == height) {
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* rgb = rowOf(y);
            uint8_t* out = pixels + stride * static_cast<size_t>(y);
            if (channels == 3) {
                std::memcpy(out, rgb, static_cast<size_t>(width) * 3);
                continue;
            }
            for (int32_t x = 0; x < width; ++x) {
                out[4 * x] = rgb[3 * x];
                out[4 * x + 1] = rgb[3 * x + 1];
                out[4 * x + 2] = rgb[3 * x + 2];
                out[4 * x + 3] = 255;
            }
        }
        return;
    }
    CBoxReducer reducer(frameWidth, frameHeight, step, width, height);
    for (int32_t y = 0; y < sourceHeight; ++y)
        reducer.AddRow(rowOf(y), channels, [&](int32_t row) { return pixels + stride * static_cast<size_t>(row); });
}

// Black rows (RGBA: opaque) for what no image covers.
void ClearRows(int channels, int32_t width, int32_t height, uint8_t* pixels, size_t stride) {
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* out = pixels + stride * static_cast<size_t>(y);
        std::memset(out, 0, static_cast<size_t>(width) * static_cast<size_t>(channels));
        if (channels == 4)
            for (int32_t x = 0; x < width; ++x) out[4 * x + 3] = 255;
    }
}

}  // namespace

vexo_status CPictureReader::Open(std::vector<uint8_t> file, int64_t maxPixels, ScanResult& detail) {
    // File managers and image programs meet PICT pictures still in their Mac files
    // (MacBinary, BinHex, AppleSingle, a resource file): such a file is read as the
    // first of its pictures that opens, in the converter's order (the data fork when
    // it is a picture, then the PICT resources by ID). A file that only a loose header
    // check took for a container (MacBinary I, a resource file) and that holds no
    // picture is read as a picture itself, as the converter reads it.
    if (file.size() <= static_cast<size_t>(INT32_MAX) &&
        SniffMacContainer(file.data(), file.size(), file.size()) != MacContainer::kNone) {
        MacPictureFile mac = MacPicturesInMemory(std::move(file));
        vexo_status first = VEXO_OK;
        ScanResult firstDetail = kScanOk;
        for (const MacPicture& picture : mac.pictures) {
            const vexo_status status =
                OpenPicture(std::vector<uint8_t>(picture.data, picture.data + picture.size), maxPixels, detail);
            if (status == VEXO_OK) return VEXO_OK;
            if (first == VEXO_OK) {
                first = status;
                firstDetail = detail;
            }
        }
        if (first != VEXO_OK) {
            detail = firstDetail;
            return first;
        }
        file = std::move(mac.fileBytes);
    }
    return OpenPicture(std::move(file), maxPixels, detail);
}

vexo_status CPictureReader::OpenPicture(std::vector<uint8_t> file, int64_t maxPixels, ScanResult& detail) {
    detail = kScanOk;
    m_file = std::move(file);
    m_maxPixels = maxPixels;
    m_jpegBands = false;
    m_bandCount = 0;
    m_openWarnings.clear();
    m_scan = PictScan{};
    if (m_file.size() > static_cast<size_t>(INT32_MAX)) {
        detail = kScanBadSize;
        return VEXO_ERROR_TOO_LARGE;
    }
    const ScanResult code = ScanPictInMemory(m_file.data(), static_cast<int32_t>(m_file.size()), m_scan, maxPixels);
    if (code != kScanOk) {
        detail = code;
        return code == kScanBadSize ? VEXO_ERROR_TOO_LARGE : VEXO_ERROR_NOT_PICT;
    }
    m_jpegBands = HoldsJpegBands(m_scan);
    if (m_jpegBands) {
        const CompressedCoverage coverage =
            MeasureCompressedPicture(m_file.data() + m_scan.offset, m_scan.length, m_scan.height);
        m_bandCount = coverage.records;
        // As the converter does: a picture none of whose bands decodes has no picture.
        if (coverage.bandsWithData == 0) {
            detail = kScanBadOpcode;
            return VEXO_ERROR_NOT_PICT;
        }
        if (coverage.rowsCovered < m_scan.height)
            m_openWarnings = DataEndsEarlyMessage(coverage.rowsCovered, m_scan.height) + "\n";
    }
    m_warnings = m_openWarnings;
    return VEXO_OK;
}

vexo_info CPictureReader::Info() const {
    vexo_info info{};
    info.width = static_cast<uint32_t>(m_scan.width);
    info.height = static_cast<uint32_t>(m_scan.height);
    info.kind = m_jpegBands ? VEXO_KIND_JPEG_BANDS : VEXO_KIND_PIXEL_MAP;
    info.bits = static_cast<uint32_t>(m_scan.bits);
    info.band_count = static_cast<uint32_t>(m_jpegBands ? m_bandCount : 0);
    return info;
}

void CPictureReader::FitSize(uint32_t boxWidth, uint32_t boxHeight, uint32_t& width, uint32_t& height) const {
    const uint64_t w = static_cast<uint64_t>(m_scan.width), h = static_cast<uint64_t>(m_scan.height);
    width = static_cast<uint32_t>(w);
    height = static_cast<uint32_t>(h);
    const bool fitsAcross = boxWidth == 0 || w <= boxWidth;
    const bool fitsDown = boxHeight == 0 || h <= boxHeight;
    if (fitsAcross && fitsDown) return;
    // Bound by the width when the box is relatively narrower than the picture.
    const bool byWidth = boxHeight == 0 || (boxWidth != 0 && w * boxHeight > h * boxWidth);
    auto scaled = [](uint64_t a, uint64_t b, uint64_t c) {  // a x b / c, rounded, at least 1
        const uint64_t v = (2 * a * b + c) / (2 * c);
        return static_cast<uint32_t>(v < 1 ? 1 : v);
    };
    if (byWidth) {
        width = boxWidth;
        height = scaled(h, boxWidth, w);
    } else {
        height = boxHeight;
        width = scaled(w, boxHeight, h);
    }
}

void CPictureReader::AddWarning(const std::string& text) { m_warnings += text + "\n"; }

vexo_status CPictureReader::Decode(vexo_format format, uint32_t boxWidth, uint32_t boxHeight, uint8_t* pixels,
                                   size_t stride, size_t bufferSize) {
    uint32_t w = 0, h = 0;
    FitSize(boxWidth, boxHeight, w, h);
    return DecodeToSize(format, w, h, pixels, stride, bufferSize);
}

vexo_status CPictureReader::DecodeToSize(vexo_format format, uint32_t w, uint32_t h, uint8_t* pixels, size_t stride,
                                         size_t bufferSize) {
    if (format != VEXO_FORMAT_RGB8 && format != VEXO_FORMAT_RGBA8) return VEXO_ERROR_ARGUMENT;
    const int channels = format == VEXO_FORMAT_RGB8 ? 3 : 4;
    // Area means only make a picture smaller: a larger size is the caller's to scale.
    if (w > static_cast<uint32_t>(m_scan.width) || h > static_cast<uint32_t>(m_scan.height)) return VEXO_ERROR_ARGUMENT;
    const uint64_t rowBytes = uint64_t{w} * static_cast<uint64_t>(channels);
    if (pixels == nullptr || w == 0 || h == 0 || stride < rowBytes || bufferSize < rowBytes ||
        (bufferSize - rowBytes) / stride < uint64_t{h} - 1)
        return VEXO_ERROR_ARGUMENT;
    m_warnings = m_openWarnings;
    const int32_t width = static_cast<int32_t>(w), height = static_cast<int32_t>(h);
    // A reduced decode is of the bands alone: a picture that also draws (lines, text
    // over its bands) is drawn whole and then reduced, so that nothing it draws is lost.
    if (m_jpegBands && !JpegPictureAlsoDraws(m_scan) && (width < m_scan.width || height < m_scan.height)) {
        // The smallest reduced decode that is still at least the asked size.
        for (int s = 3; s >= 1; --s) {
            if (ScaledLength(m_scan.width, s) >= width && ScaledLength(m_scan.height, s) >= height)
                return DecodeReducedBands(s, channels, width, height, pixels, stride);
        }
    }
    return DecodeWhole(channels, width, height, pixels, stride);
}

vexo_status CPictureReader::DecodeReducedBands(int scaleLog2, int channels, int32_t width, int32_t height,
                                               uint8_t* pixels, size_t stride) {
    CImage reduced;
    int32_t bands = 0;
    if (!DecodeJpegBandsScaled(m_file.data(), m_scan, scaleLog2, reduced, bands, m_maxPixels))
        return VEXO_ERROR_TOO_LARGE;
    if (bands < m_bandCount)
        AddWarning(std::to_string(m_bandCount - bands) + " of " + std::to_string(m_bandCount) +
                   " JPEG bands did not decode");
    CImageRows rows(reduced);
    WriteRows([&](int32_t y) { return rows.Row(y); }, m_scan.width, m_scan.height, 1 << scaleLog2, channels, width,
              height, pixels, stride);
    return VEXO_OK;
}

vexo_status CPictureReader::DecodeWhole(int channels, int32_t width, int32_t height, uint8_t* pixels,
                                        size_t stride) {
    // The scan is the file's: a decode may change its size (a composed picture some of
    // whose images do not decode), so each decode works on a copy.
    PictScan scan = m_scan;
    // What the decode lets go of serves its later blocks; all of it goes back to the
    // heap once the rows are written, so an open picture holds no memory between
    // decodes.
    struct Release {
        CBufferPool& pool;
        ~Release() { pool.Release(); }
    } release{m_buffers};
    CImage image(&m_buffers);
    PictDecode decoded;
    // Drawn as the converter draws it: lines, shapes and text over the bitmaps.
    // Inside other people's programs the library starts no threads: a picture is
    // decoded under a context without any, everything on the caller's thread.
    DecodeContext context;
    context.buffers = &m_buffers;
    context.maxPixels = m_maxPixels;
    const ScanResult code = DecodeScannedPict(m_file.data(), scan, image, decoded, context, RenderPict);
    if (code == kScanOk) {
        const std::string leftOut = DrawingLeftOutMessage(decoded);
        if (!leftOut.empty()) AddWarning(leftOut);
    }
    if (code != kScanOk) {
        if (code == kScanCodecNotDecoded) {
            char codec[5];
            CodecName(decoded.refusedCodec, codec);
            AddWarning(std::string("QuickTime codec '") + codec + "' is not decoded");
            return VEXO_ERROR_CODEC;
        }
        // The frame passed the limits when the picture was opened: what is left is a
        // picture none of whose images decode (damaged, or one too large by itself).
        AddWarning("none of the picture's images could be decoded");
        return VEXO_ERROR_NOT_PICT;
    }
    if (image.Width() != scan.width || image.Height() != scan.height) return VEXO_ERROR_NOT_PICT;
    if (!m_jpegBands && decoded.rowsReached < decoded.rowsExpected)
        AddWarning(DataEndsEarlyMessage(decoded.rowsReached, decoded.rowsExpected));
    if (m_jpegBands && decoded.bandsWithData < decoded.bandCount)
        AddWarning(std::to_string(decoded.bandCount - decoded.bandsWithData) + " of " +
                   std::to_string(decoded.bandCount) + " JPEG bands did not decode");
    CImageRows rows(image);
    if (scan.width == m_scan.width && scan.height == m_scan.height) {
        WriteRows([&](int32_t y) { return rows.Row(y); }, scan.width, scan.height, 1, channels, width, height, pixels,
                  stride);
        return VEXO_OK;
    }
    // The images that decoded make a smaller canvas than the frame: shown at the top
    // left of the frame, the rest black.
    AddWarning("some of the picture's images did not decode");
    ClearRows(channels, width, height, pixels, stride);
    const int32_t partWidth = std::max<int32_t>(
        1, static_cast<int32_t>(int64_t{scan.width} * width / std::max<int32_t>(m_scan.width, 1)));
    const int32_t partHeight = std::max<int32_t>(
        1, static_cast<int32_t>(int64_t{scan.height} * height / std::max<int32_t>(m_scan.height, 1)));
    WriteRows([&](int32_t y) { return rows.Row(y); }, scan.width, scan.height, 1, channels,
              std::min(partWidth, std::min(width, scan.width)), std::min(partHeight, std::min(height, scan.height)),
              pixels, stride);
    return VEXO_OK;
}
