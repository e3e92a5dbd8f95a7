// The C boundary: every entry catches whatever the C++ core raises (out of memory
// above all) and answers with a status, so that no exception ever crosses into a
// program written in C or into a toolkit's plugin host.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "base/limits.h"
#include "lib/picture_reader.h"
#include "pict/pict_scanner.h"
#include "vexo/vexo.h"

// C callers hold only a pointer to this wrapper. OpenBytes makes it and vexo_close deletes it, so
// the reader, with the file's bytes and its warnings, lives exactly as long as the handle.
struct vexo_picture {
    CPictureReader reader;
};

// MaxPixelsOf compares with the header's macro but returns the core's constant, so the cap holds
// only while the two are equal.
static_assert(VEXO_DEFAULT_MAX_PIXELS == static_cast<uint64_t>(kDefaultMaxPixels),
              "the header's default is the core's");

namespace {

// The limit asked for, never more than the default: a plugin host cannot raise it
// past what the core is built to hold.
int64_t MaxPixelsOf(const vexo_limits* limits) {
    // No limits and a maximum of 0 both mean the default; a larger one is cut down to it without
    // an error.
    if (limits == nullptr || limits->max_pixels == 0 || limits->max_pixels > VEXO_DEFAULT_MAX_PIXELS)
        return kDefaultMaxPixels;
    return static_cast<int64_t>(limits->max_pixels);
}

// Runs a body that returns a status and turns whatever it raises into one. A length_error, which a
// vector raises when asked to grow past its maximum size, counts as lack of memory; other
// exceptions are taken to mean that the bytes are no readable picture.
template <class BodyT>
vexo_status Guarded(BodyT&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return VEXO_ERROR_NO_MEMORY;
    } catch (const std::length_error&) {
        return VEXO_ERROR_NO_MEMORY;
    } catch (...) {
        return VEXO_ERROR_NOT_PICT;
    }
}

// Takes over the bytes and writes *picture on success only, so callers clear it first. The new
// stands outside Guarded: if it fails, the exception goes on to the caller's own catch.
vexo_status OpenBytes(std::vector<uint8_t> bytes, const vexo_limits* limits, vexo_picture** picture, int* detail) {
    ScanResult code = kScanOk;
    auto made = new vexo_picture;
    // Without Guarded here, an exception from Open would skip the delete below and leak the new
    // picture.
    const vexo_status status = Guarded([&] { return made->reader.Open(std::move(bytes), MaxPixelsOf(limits), code); });
    if (detail != nullptr) *detail = UserNumber(code);
    if (status != VEXO_OK) {
        delete made;
        return status;
    }
    *picture = made;
    return VEXO_OK;
}

// The rest of the file from its position: one read of its size when it is a regular
// file, else reads until the end. A file beyond what a picture may be is refused
// before its bytes are held.
vexo_status ReadAll(int fd, std::vector<uint8_t>& bytes) {
    struct stat st {};
    size_t chunk = 1 << 16;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const off_t position = ::lseek(fd, 0, SEEK_CUR);
        // A failed lseek, or a position at or past the end, counts as nothing left; the loop below
        // then finds the end by reading.
        const off_t left = position >= 0 && st.st_size > position ? st.st_size - position : 0;
        if (left > static_cast<off_t>(INT32_MAX)) return VEXO_ERROR_TOO_LARGE;
        chunk = static_cast<size_t>(left) + 1;  // one more, to see the end in the same read
    }
    size_t have = 0;
    for (;;) {
        // Grows only when the spare room is below chunk, so short reads use up what is there: 4096
        // bytes from a pipe into the first 65536 leave 61440, and no resize follows.
        if (bytes.size() - have < chunk) bytes.resize(have + chunk);
        const ssize_t got = ::read(fd, bytes.data() + have, bytes.size() - have);
        if (got < 0) {
            if (errno == EINTR) continue;
            return VEXO_ERROR_READ;
        }
        if (got == 0) break;
        have += static_cast<size_t>(got);
        // A pipe has no size to check beforehand and a regular file may grow meanwhile, so the
        // total is tested after each read.
        if (have > static_cast<size_t>(INT32_MAX)) return VEXO_ERROR_TOO_LARGE;
        // Asking for as much room as is already held doubles the buffer, until steps of 64 MiB
        // take over.
        chunk = have < (size_t{1} << 26) ? have : (size_t{1} << 26);
    }
    bytes.resize(have);
    return VEXO_OK;
}

}  // namespace

extern "C" {

int vexo_sniff(const void* data, size_t size) {
    if (data == nullptr) return 0;
    const auto* p = static_cast<const uint8_t*>(data);
    // Version 2 (00 11 02 FF) or version 1 (11 01), after the picture's size and frame.
    auto versionAt = [&](size_t at) {
        if (size >= at + 4 && p[at] == 0x00 && p[at + 1] == 0x11 && p[at + 2] == 0x02 && p[at + 3] == 0xFF)
            return true;
        return size >= at + 2 && p[at] == 0x11 && p[at + 1] == 0x01;
    };
    // A picture starts at byte 0 or after a 512-byte file header, so its version lies at 10 (2
    // bytes of size, 8 of frame) or at 522. Under 12 bytes neither form fits and the answer is 0.
    return versionAt(10) || versionAt(522) ? 1 : 0;
}

// The bytes are copied into the picture, so the caller may free its own as soon as this returns.
vexo_status vexo_open_memory(const void* data, size_t size, const vexo_limits* limits, vexo_picture** picture,
                             int* detail) {
    if (detail != nullptr) *detail = 0;
    if (picture == nullptr) return VEXO_ERROR_ARGUMENT;
    *picture = nullptr;
    // A null pointer with size 0 passes as an empty file, left for Open to judge.
    if (data == nullptr && size != 0) return VEXO_ERROR_ARGUMENT;
    if (size > static_cast<size_t>(INT32_MAX)) {
        if (detail != nullptr) *detail = UserNumber(kScanBadSize);
        return VEXO_ERROR_TOO_LARGE;
    }
    try {
        const auto* p = static_cast<const uint8_t*>(data);
        return OpenBytes(std::vector<uint8_t>(p, p + size), limits, picture, detail);
    } catch (...) {
        return VEXO_ERROR_NO_MEMORY;
    }
}

// Reads from the descriptor's current position and does not close it; that stays with the caller.
vexo_status vexo_open_fd(int fd, const vexo_limits* limits, vexo_picture** picture, int* detail) {
    if (detail != nullptr) *detail = 0;
    if (picture == nullptr) return VEXO_ERROR_ARGUMENT;
    *picture = nullptr;
    if (fd < 0) return VEXO_ERROR_ARGUMENT;
    try {
        std::vector<uint8_t> bytes;
        const vexo_status read = ReadAll(fd, bytes);
        if (read != VEXO_OK) {
            if (read == VEXO_ERROR_TOO_LARGE && detail != nullptr) *detail = UserNumber(kScanBadSize);
            return read;
        }
        return OpenBytes(std::move(bytes), limits, picture, detail);
    } catch (...) {
        return VEXO_ERROR_NO_MEMORY;
    }
}

void vexo_close(vexo_picture* picture) { delete picture; }

vexo_status vexo_get_info(const vexo_picture* picture, vexo_info* info) {
    if (picture == nullptr || info == nullptr) return VEXO_ERROR_ARGUMENT;
    *info = picture->reader.Info();
    return VEXO_OK;
}

vexo_status vexo_fit_size(const vexo_picture* picture, uint32_t box_width, uint32_t box_height, uint32_t* width,
                          uint32_t* height) {
    if (picture == nullptr || width == nullptr || height == nullptr) return VEXO_ERROR_ARGUMENT;
    picture->reader.FitSize(box_width, box_height, *width, *height);
    return VEXO_OK;
}

vexo_status vexo_decode(vexo_picture* picture, int format, uint32_t box_width, uint32_t box_height, uint8_t* pixels,
                        size_t stride, size_t buffer_size) {
    if (picture == nullptr || (format != VEXO_FORMAT_RGB8 && format != VEXO_FORMAT_RGBA8)) return VEXO_ERROR_ARGUMENT;
    // The format arrives as a plain int, so it is matched against the two known values instead of
    // being cast to the enum.
    const vexo_format known = format == VEXO_FORMAT_RGB8 ? VEXO_FORMAT_RGB8 : VEXO_FORMAT_RGBA8;
    return Guarded([&] { return picture->reader.Decode(known, box_width, box_height, pixels, stride, buffer_size); });
}

vexo_status vexo_decode_size(vexo_picture* picture, int format, uint32_t width, uint32_t height, uint8_t* pixels,
                             size_t stride, size_t buffer_size) {
    if (picture == nullptr || (format != VEXO_FORMAT_RGB8 && format != VEXO_FORMAT_RGBA8)) return VEXO_ERROR_ARGUMENT;
    const vexo_format known = format == VEXO_FORMAT_RGB8 ? VEXO_FORMAT_RGB8 : VEXO_FORMAT_RGBA8;
    return Guarded([&] { return picture->reader.DecodeToSize(known, width, height, pixels, stride, buffer_size); });
}

// The text belongs to the picture: the pointer is dead after vexo_close, and a later decode may
// change the string and invalidate it.
const char* vexo_warnings(const vexo_picture* picture) {
    return picture == nullptr ? "" : picture->reader.Warnings().c_str();
}

const char* vexo_status_text(int status) {
    switch (status) {
    case VEXO_OK: return "no error";
    case VEXO_ERROR_ARGUMENT: return "invalid argument";
    case VEXO_ERROR_NOT_PICT: return "not a PICT picture Vexo reads";
    case VEXO_ERROR_TOO_LARGE: return "picture too large";
    case VEXO_ERROR_NO_MEMORY: return "out of memory";
    case VEXO_ERROR_READ: return "the file could not be read";
    case VEXO_ERROR_CODEC: return "QuickTime codec not decoded";
    }
    return "unknown status";
}

const char* vexo_version(void) { return VEXO_LIBRARY_VERSION; }

}  // extern "C"
