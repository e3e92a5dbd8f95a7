/* libvexo: Vexo's reader of Macintosh PICT pictures, for programs and plugins that
 * read images (file-manager thumbnailers, toolkit image loaders, other languages).
 *
 * A picture is opened from memory or from a file descriptor, which reads it whole
 * and scans it: its size and kind are then known without decoding. A decode gives
 * the picture's frame at the images' own resolution, or reduced to fit a box, as
 * 8-bit RGB or RGBA rows, top row first. Pictures of JPEG bands are reduced while
 * they decode (1/2, 1/4 or 1/8 in the inverse DCT); other pictures are decoded whole
 * and averaged down.
 *
 * Every function returns a status and never raises, aborts or prints: damaged and
 * hostile input gives an error or wrong pixels, nothing worse. Nothing is shared
 * between pictures and the library keeps no state of its own: different pictures
 * may be used on different threads at once; one picture must not be used by two
 * threads at the same time. Decoding runs on the calling thread.
 */
#ifndef VEXO_VEXO_H
#define VEXO_VEXO_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define VEXO_API __attribute__((visibility("default")))
#else
#define VEXO_API
#endif

#define VEXO_VERSION_MAJOR 1
#define VEXO_VERSION_MINOR 0

/* The default and the hard limit of decoded pixels (256 megapixels). */
#define VEXO_DEFAULT_MAX_PIXELS 256000000ULL

typedef enum vexo_status {
    VEXO_OK = 0,
    VEXO_ERROR_ARGUMENT = 1,   /* a null pointer, a buffer too small, an unknown format */
    VEXO_ERROR_NOT_PICT = 2,   /* not a picture Vexo reads ("File Invalid N", see detail) */
    VEXO_ERROR_TOO_LARGE = 3,  /* more pixels than the limit, or a file beyond 2 GB */
    VEXO_ERROR_NO_MEMORY = 4,
    VEXO_ERROR_READ = 5,       /* the file descriptor could not be read */
    VEXO_ERROR_CODEC = 6       /* its images use a QuickTime codec Vexo does not decode */
} vexo_status;

typedef enum vexo_kind {
    VEXO_KIND_PIXEL_MAP = 0,   /* bitmap records (pixel maps, bitmaps), QuickTime raw/PNG/rpza */
    VEXO_KIND_JPEG_BANDS = 1   /* QuickTime-compressed: horizontal bands of baseline JPEG */
} vexo_kind;

typedef enum vexo_format {
    VEXO_FORMAT_RGB8 = 0,      /* red, green, blue: 3 bytes a pixel */
    VEXO_FORMAT_RGBA8 = 1      /* red, green, blue, alpha (always 255): 4 bytes a pixel */
} vexo_format;

typedef struct vexo_limits {
    /* Pictures (and images inside them) of more pixels are refused; 0 means the
     * default, VEXO_DEFAULT_MAX_PIXELS. */
    uint64_t max_pixels;
} vexo_limits;

typedef struct vexo_info {
    uint32_t width;       /* the frame at the images' own resolution */
    uint32_t height;
    vexo_kind kind;
    uint32_t bits;        /* deepest source depth: 1 to 32 */
    uint32_t band_count;  /* JPEG bands; 0 for other pictures */
} vexo_info;

typedef struct vexo_picture vexo_picture;

/* True (1) when the first bytes look like a PICT: the version opcode (00 11 02 FF
 * or 11 01) at offset 10 (a picture without the 512-byte Macintosh header) or 522
 * (behind it). size: how many bytes data holds; fewer than 12 is never a PICT. */
VEXO_API int vexo_sniff(const void* data, size_t size);

/* Opens a picture held in memory; the bytes are copied, so data may be freed once
 * this returns. limits may be NULL (defaults). On VEXO_OK *picture is set; on any
 * other status it is NULL, and detail (when not NULL) receives the "File Invalid"
 * number of a VEXO_ERROR_NOT_PICT or VEXO_ERROR_TOO_LARGE (11 to 18), else 0. */
VEXO_API vexo_status vexo_open_memory(const void* data, size_t size, const vexo_limits* limits, vexo_picture** picture,
                             int* detail);
/* The same for an open file descriptor, read from its current position to its end;
 * it is not closed. */
VEXO_API vexo_status vexo_open_fd(int fd, const vexo_limits* limits, vexo_picture** picture, int* detail);
/* Frees the picture; NULL is allowed. */
VEXO_API void vexo_close(vexo_picture* picture);

VEXO_API vexo_status vexo_get_info(const vexo_picture* picture, vexo_info* info);

/* The size a decode into a box of box_width x box_height gives: the frame's size
 * when it fits, else the largest size inside the box with the frame's aspect (each
 * side at least 1). A box side of 0 means no limit on that side. */
VEXO_API vexo_status vexo_fit_size(const vexo_picture* picture, uint32_t box_width, uint32_t box_height, uint32_t* width,
                          uint32_t* height);

/* Decodes into pixels, in format (a vexo_format; an int, so that any value a caller
 * passes is refused cleanly): rows of vexo_fit_size(box) pixels, top row first, each row
 * starting stride bytes after the one before (at least width x 3 or x 4), in a
 * buffer of buffer_size bytes (at least stride x (height - 1) + one row). Box
 * 0 x 0 gives the frame at full size. Rows no image covers are black. */
VEXO_API vexo_status vexo_decode(vexo_picture* picture, int format, uint32_t box_width, uint32_t box_height,
                                 uint8_t* pixels, size_t stride, size_t buffer_size);

/* The same at exactly width x height, each side 1 to the frame's, whatever its
 * aspect: every pixel the mean of the part of the frame it covers, so a host that
 * asks for a size of its own rounding gets it in one reduction, not a fitted decode
 * stretched again. A side larger than the frame's is VEXO_ERROR_ARGUMENT. */
VEXO_API vexo_status vexo_decode_size(vexo_picture* picture, int format, uint32_t width, uint32_t height,
                                      uint8_t* pixels, size_t stride, size_t buffer_size);

/* What the last open or decode noticed about the picture (its data ends early, a
 * codec not decoded, bands that did not decode), one line each, in English; "" when
 * nothing. Valid until the next call on the picture or its close. */
VEXO_API const char* vexo_warnings(const vexo_picture* picture);

/* A short English text for a status (a vexo_status), "unknown status" for any other
 * value. Never NULL. */
VEXO_API const char* vexo_status_text(int status);

/* The library's version, "1.0.0". */
VEXO_API const char* vexo_version(void);

#ifdef __cplusplus
}
#endif

#endif
