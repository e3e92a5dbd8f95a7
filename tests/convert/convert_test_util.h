// Shared by the conversion tests: pictures built with the PICT writer, and a host
// that records what the engine asks of it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "convert/conversion_host.h"
#include "base/buffer_pool.h"
#include "bmp/bmp_file.h"
#include "pict/decode_pict.h"
#include "pict/pict_scanner.h"
#include "pict/read_pict_file.h"
#include "platform/file.h"
#include "tests/support/pict_writer.h"
#include "tests/support/test_paths.h"

namespace converttest {

struct Rgb8 {
    uint8_t r, g, b;
};

// A writer of a `width` x `height` picture: that frame, then DefHilite and a Clip of
// the same size, as real pictures begin.
inline testsupport::PictWriter FramedWriter(int width, int height) {
    testsupport::PictPrefix prefix;
    prefix.frame = {0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
    testsupport::PictWriter w(prefix);
    w.DefHilite().Clip(0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width));
    return w;
}

// An 8-bit PackBitsRect picture: pixel(x, y) gives the palette index of the pixel
// at column x, picture row y (top row 0); palette(i) its colour.
inline std::vector<uint8_t> MakeIndexedPict(int width, int height, const std::function<uint8_t(int, int)>& pixel,
                                            const std::function<Rgb8(int)>& palette) {
    using namespace testsupport;
    PictWriter w = FramedWriter(width, height);
    PackBitsRectSpec pm;
    pm.bounds = {0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
    pm.componentSize = 8;
    for (int i = 0; i < 256; ++i) {
        const Rgb8 c = palette(i);
        pm.colours.push_back(ColourEntry{static_cast<uint16_t>(i), static_cast<uint16_t>(c.r * 257),
                                         static_cast<uint16_t>(c.g * 257), static_cast<uint16_t>(c.b * 257)});
    }
    std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) rows[y].push_back(pixel(x, y));
    pm.packedData = PackedIndexedRows(rows, ChunkCountBytes(8, width));
    w.PackBitsRect(pm).End();
    return w.Bytes();
}

// A 32-bit DirectBitsRect picture (three planes, packing type 4).
inline std::vector<uint8_t> MakeDirectPict(int width, int height, const std::function<Rgb8(int, int)>& pixel) {
    using namespace testsupport;
    PictWriter w = FramedWriter(width, height);
    DirectBitsRectSpec pm;
    pm.bounds = {0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
    pm.pixelSize = 32;
    std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        std::vector<uint8_t>& row = rows[y];
        row.resize(static_cast<size_t>(3 * width));
        for (int x = 0; x < width; ++x) {
            const Rgb8 c = pixel(x, y);
            row[x] = c.r;
            row[width + x] = c.g;
            row[2 * width + x] = c.b;
        }
    }
    pm.packedData = PackedPlaneRows(rows);
    w.DirectBitsRect(pm).End();
    return w.Bytes();
}

inline Rgb8 GreyRamp(int i) { return Rgb8{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i)}; }

// A small 8-bit picture with content everywhere.
inline std::vector<uint8_t> SmallIndexedPict() {
    return MakeIndexedPict(5, 3, [](int x, int y) { return static_cast<uint8_t>(40 + 10 * x + y); }, GreyRamp);
}

// What DecodePict makes of a picture file: the bytes a bitmap output must hold.
// Empty when the scan fails.
inline std::vector<uint8_t> DecodedBmpOfFile(const std::string& path) {
    CFile file(path, CFile::modeRead | CFile::typeBinary);
    uint8_t* data = nullptr;
    int32_t capacity = 0;
    PictScan scan;
    std::vector<uint8_t> bmp;
    if (ReadPictFile(file, data, capacity, scan) == kScanOk) {
        CImage image;
        DecodePict(data, scan, image, DecodeContext{});
        bmp = BmpFileBytes(image);
    }
    FreeBuffer(nullptr, data, capacity);
    return bmp;
}

// The same for a picture in memory.
inline std::vector<uint8_t> DecodedBmp(const std::vector<uint8_t>& pict) {
    testsupport::TempDir dir;
    const std::string path = dir.File("p.pict");
    testsupport::WriteFileBytes(path, pict);
    return DecodedBmpOfFile(path);
}

// Records every call, and answers profile look-ups from a map (section/key as
// given, exact case) so that tests can change values between files.
class RecordingHost : public CConversionHost {
public:
    ConversionOptions options;
    std::map<std::string, std::string> profile;  // "Section/key" -> value
    std::vector<std::string> messages;
    std::vector<std::string> warnings;
    std::vector<ConversionStatus> updates;
    std::vector<std::string> lookups;  // "Section/key" in call order
    std::vector<int> waitCursor;
    std::function<void(const ConversionStatus&)> onUpdate;

    ConversionOptions GetOptions() override { return options; }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    void ShowWarning(const std::string& text) override { warnings.push_back(text); }
    void UpdateStatusFields(const ConversionStatus& status) override {
        updates.push_back(status);
        if (onUpdate) onUpdate(status);
    }
    // The settings through the one reader, from the lookups below.
    OutputSettings ReadSettings() override {
        return ReadOutputSettings([this](const std::string& key, const std::string& defaultValue) {
            return GetProfileString("Option", key, defaultValue);
        });
    }
    std::string GetProfileString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) {
        lookups.push_back(section + "/" + key);
        auto it = profile.find(section + "/" + key);
        return it == profile.end() ? defaultValue : it->second;
    }
    void DoWaitCursor(int onOrOff) override { waitCursor.push_back(onOrOff); }
};

}  // namespace converttest
