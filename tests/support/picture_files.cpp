#include "tests/support/picture_files.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "png/png_reader.h"
#include "tests/support/plain_image.h"
#include "tests/support/test_paths.h"

namespace testsupport {

namespace {

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

std::string Quoted(const std::string& s) {
    std::string out = "'";
    for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

bool ReadBmpFile(const std::string& path, oracle::RgbImage& image) {
    image = oracle::RgbImage{};
    const std::vector<uint8_t> b = ReadFileBytes(path);
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return false;
    const uint32_t offset = Le32(b, 10);
    const int width = static_cast<int>(Le32(b, 18));
    const int height = static_cast<int>(Le32(b, 22));
    const int bits = b[28] | b[29] << 8;
    if (width <= 0 || height <= 0 || (bits != 8 && bits != 24) || Le32(b, 30) != 0) return false;
    const size_t stride = bits == 8 ? (static_cast<size_t>(width) + 3) & ~size_t{3}
                                    : (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
    if (offset + stride * static_cast<size_t>(height) > b.size() || (bits == 8 && offset < 54 + 1024)) return false;
    image.width = width;
    image.height = height;
    image.rgb.resize(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = b.data() + offset + stride * static_cast<size_t>(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const uint8_t* bgr = bits == 8 ? b.data() + 54 + 4 * size_t{row[x]} : row + 3 * x;
            uint8_t* out = image.Pixel(x, y);
            out[0] = bgr[2];
            out[1] = bgr[1];
            out[2] = bgr[0];
        }
    }
    return true;
}

bool ReadPpmFile(const std::string& path, oracle::RgbImage& image) {
    image = oracle::RgbImage{};
    const std::vector<uint8_t> b = ReadFileBytes(path);
    size_t at = 0;
    auto token = [&]() {
        while (at < b.size()) {
            if (b[at] == '#') {
                while (at < b.size() && b[at] != '\n') ++at;
            } else if (std::isspace(b[at])) {
                ++at;
            } else {
                break;
            }
        }
        std::string t;
        while (at < b.size() && !std::isspace(b[at])) t += static_cast<char>(b[at++]);
        return t;
    };
    if (token() != "P6") return false;
    const int width = std::atoi(token().c_str()), height = std::atoi(token().c_str());
    if (token() != "255" || width <= 0 || height <= 0) return false;
    ++at;  // the one blank after maxval
    const size_t bytes = static_cast<size_t>(width) * height * 3;
    if (b.size() < at + bytes) return false;
    image.width = width;
    image.height = height;
    image.rgb.assign(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + bytes));
    return true;
}

bool ReadPngFile(const std::string& path, oracle::RgbImage& image) {
    image = oracle::RgbImage{};
    const std::vector<uint8_t> b = ReadFileBytes(path);
    CImage decoded;
    if (ReadPng(b.data(), b.size(), int64_t{1} << 30, decoded) != PngReadResult::ok) return false;
    const PlainImage plain = Plain(decoded);
    image.width = plain.width;
    image.height = plain.height;
    image.rgb = plain.pixels;
    return true;
}

oracle::RgbImage AreaAverage(const oracle::RgbImage& image, int width, int height) {
    oracle::RgbImage out;
    out.width = width;
    out.height = height;
    out.rgb.resize(static_cast<size_t>(width) * height * 3);
    const double sx = static_cast<double>(image.width) / width, sy = static_cast<double>(image.height) / height;
    for (int y = 0; y < height; ++y) {
        const double y0 = y * sy, y1 = (y + 1) * sy;
        for (int x = 0; x < width; ++x) {
            const double x0 = x * sx, x1 = (x + 1) * sx;
            double sum[3] = {0, 0, 0}, area = 0;
            for (int yy = static_cast<int>(y0); yy < std::min(image.height, static_cast<int>(std::ceil(y1))); ++yy) {
                const double wy = std::min<double>(yy + 1, y1) - std::max<double>(yy, y0);
                for (int xx = static_cast<int>(x0); xx < std::min(image.width, static_cast<int>(std::ceil(x1)));
                     ++xx) {
                    const double w = wy * (std::min<double>(xx + 1, x1) - std::max<double>(xx, x0));
                    if (w <= 0) continue;
                    for (int c = 0; c < 3; ++c) sum[c] += w * image.Pixel(xx, yy)[c];
                    area += w;
                }
            }
            for (int c = 0; c < 3; ++c)
                out.Pixel(x, y)[c] = static_cast<uint8_t>(std::lround(area > 0 ? sum[c] / area : 0));
        }
    }
    return out;
}

void FitInBox(int width, int height, int boxWidth, int boxHeight, int& outWidth, int& outHeight) {
    outWidth = width;
    outHeight = height;
    if (width <= boxWidth && height <= boxHeight) return;
    const double scale = std::min(static_cast<double>(boxWidth) / width, static_cast<double>(boxHeight) / height);
    outWidth = std::max(1, static_cast<int>(std::lround(width * scale)));
    outHeight = std::max(1, static_cast<int>(std::lround(height * scale)));
}

std::string ConvertToBmp(const std::string& picture, const std::string& folder) {
    const std::string command = Quoted(BinDir() + "/vexo-convert") + " -q --ext bmp -d " + Quoted(folder) + " " +
                                Quoted(picture) + " >/dev/null 2>&1";
    RunCommand(command);
    std::string name = picture.substr(picture.find_last_of('/') + 1);
    const size_t dot = name.find_last_of('.');
    std::string lower = dot == std::string::npos ? "" : name.substr(dot);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower == ".pct" || lower == ".pict" || lower == ".pic") name = name.substr(0, dot);
    const std::string bmp = folder + "/" + name + ".bmp";
    return FileExists(bmp) ? bmp : std::string();
}

}  // namespace testsupport
