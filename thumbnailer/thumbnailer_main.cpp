// vexo-thumbnailer -s SIZE INPUT OUTPUT: the thumbnailer file managers run for PICT
// pictures (the freedesktop thumbnailer convention): a PNG of the picture no larger
// than SIZE on either side, aspect kept, never enlarged. The picture is read through
// libvexo, which decodes JPEG bands straight at a reduced scale; the PNG goes
// through the project's one PNG writer. The PNG is written beside OUTPUT and renamed
// over it once complete, so a file manager never picks up half a thumbnail.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/whole_number.h"
#include "png/png_writer.h"
#include "vexo/vexo.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitNotPicture = 1;
constexpr int kExitFileError = 2;
constexpr int kExitUsage = 64;
// The freedesktop sizes go up to 1024 ("xx-large"); more is no thumbnail.
constexpr int64_t kMaxSize = 4096;

void Usage(FILE* to) {
    std::fputs("Usage: vexo-thumbnailer [-s SIZE] INPUT OUTPUT\n"
               "Writes a PNG thumbnail of the PICT picture INPUT (a path or a file:// URI) to\n"
               "OUTPUT, no larger than SIZE pixels on either side (default 256), aspect kept.\n"
               "  -s, --size SIZE  largest width and height, 1 to 4096\n"
               "  -h, --help       this text\n"
               "  -V, --version    the version\n",
               to);
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A file:// URI as a path (percent escapes decoded); any other text is a path already.
bool PathOf(const std::string& input, std::string& path) {
    const std::string scheme = "file://";
    if (input.compare(0, scheme.size(), scheme) != 0) {
        path = input;
        return true;
    }
    std::string rest = input.substr(scheme.size());
    // file://host/path: only the local host is ours.
    const size_t slash = rest.find('/');
    if (slash == std::string::npos) return false;
    const std::string host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost") return false;
    rest = rest.substr(slash);
    path.clear();
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%' && i + 2 < rest.size() && HexValue(rest[i + 1]) >= 0 && HexValue(rest[i + 2]) >= 0) {
            path += static_cast<char>(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2]));
            i += 2;
        } else {
            path += rest[i];
        }
    }
    return true;
}

bool WriteAll(int fd, const uint8_t* bytes, size_t count) {
    while (count > 0) {
        const ssize_t n = ::write(fd, bytes, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

// Writes the thumbnail (rows of blue, green, red) as a PNG beside output, then
// renames it into place.
bool WritePngFile(const std::string& output, int32_t width, int32_t height, const std::vector<uint8_t>& bgr) {
    std::string temporary = output + ".vexo-XXXXXX";
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return false;
    temporary = name.data();
    PngPicture picture;
    picture.width = width;
    picture.height = height;
    picture.bitsPerPixel = 24;
    picture.topRow = bgr.data();
    picture.rowStep = static_cast<ptrdiff_t>(width) * 3;
    bool written = true;
    const PngWriteResult result =
        WritePng(picture, [&](const uint8_t* bytes, size_t count) { return written = WriteAll(fd, bytes, count); });
    // Thumbnails are private to the user: mkstemp's 0600 suits them.
    const bool closed = ::close(fd) == 0;
    if (result != PngWriteResult::ok || !written || !closed || ::rename(temporary.c_str(), output.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int64_t size = 256;
    std::vector<std::string> operands;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            Usage(stdout);
            return kExitOk;
        }
        if (arg == "-V" || arg == "--version") {
            std::printf("vexo-thumbnailer %s\n", vexo_version());
            return kExitOk;
        }
        if (arg == "-s" || arg == "--size" || arg.compare(0, 7, "--size=") == 0) {
            std::string value;
            if (arg.compare(0, 7, "--size=") == 0) {
                value = arg.substr(7);
            } else if (i + 1 < argc) {
                value = argv[++i];
            } else {
                std::fprintf(stderr, "vexo-thumbnailer: %s needs a size\n", arg.c_str());
                return kExitUsage;
            }
            if (!ParseWholeNumber(value, 1, kMaxSize, size)) {
                std::fprintf(stderr, "vexo-thumbnailer: size '%s' is not a number from 1 to %lld\n", value.c_str(),
                             static_cast<long long>(kMaxSize));
                return kExitUsage;
            }
            continue;
        }
        if (arg == "--") {
            for (++i; i < argc; ++i) operands.emplace_back(argv[i]);
            break;
        }
        if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "vexo-thumbnailer: unknown option '%s'\n", arg.c_str());
            Usage(stderr);
            return kExitUsage;
        }
        operands.push_back(arg);
    }
    if (operands.size() != 2) {
        Usage(stderr);
        return kExitUsage;
    }
    std::string input;
    if (!PathOf(operands[0], input)) {
        std::fprintf(stderr, "vexo-thumbnailer: %s: not a local file\n", operands[0].c_str());
        return kExitFileError;
    }
    const std::string output = operands[1];

    const int fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        std::fprintf(stderr, "vexo-thumbnailer: %s: %s\n", input.c_str(), std::strerror(errno));
        return kExitFileError;
    }
    vexo_picture* picture = nullptr;
    int detail = 0;
    const vexo_status opened = vexo_open_fd(fd, nullptr, &picture, &detail);
    ::close(fd);
    if (opened != VEXO_OK) {
        if (opened == VEXO_ERROR_NOT_PICT || opened == VEXO_ERROR_TOO_LARGE)
            std::fprintf(stderr, "vexo-thumbnailer: %s: File Invalid %d\n", input.c_str(), detail);
        else
            std::fprintf(stderr, "vexo-thumbnailer: %s: %s\n", input.c_str(), vexo_status_text(opened));
        return opened == VEXO_ERROR_READ ? kExitFileError : kExitNotPicture;
    }
    const uint32_t box = static_cast<uint32_t>(size);
    uint32_t width = 0, height = 0;
    vexo_fit_size(picture, box, box, &width, &height);
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    const vexo_status decoded = vexo_decode(picture, VEXO_FORMAT_RGB8, box, box, rgb.data(),
                                            static_cast<size_t>(width) * 3, rgb.size());
    vexo_close(picture);
    if (decoded != VEXO_OK) {
        std::fprintf(stderr, "vexo-thumbnailer: %s: %s\n", input.c_str(), vexo_status_text(decoded));
        return kExitNotPicture;
    }
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) std::swap(rgb[i], rgb[i + 2]);  // the writer takes BMP order
    if (!WritePngFile(output, static_cast<int32_t>(width), static_cast<int32_t>(height), rgb)) {
        std::fprintf(stderr, "vexo-thumbnailer: %s: cannot write: %s\n", output.c_str(), std::strerror(errno));
        return kExitFileError;
    }
    return kExitOk;
}
