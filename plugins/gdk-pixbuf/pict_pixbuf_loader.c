/* The gdk-pixbuf loader of PICT pictures (MIME type image/x-pict): the bytes are
 * gathered as they come and decoded by libvexo once they are all there, at the size
 * the loader's caller asks for (a thumbnail is decoded reduced, not at full size).
 * Everything a load needs lives in its context: nothing is shared between loads. */
#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gmodule.h>

#include "vexo/vexo.h"

typedef struct {
    GdkPixbufModuleSizeFunc size_func;
    GdkPixbufModulePreparedFunc prepared_func;
    GdkPixbufModuleUpdatedFunc updated_func;
    gpointer user_data;
    GByteArray* bytes;
} PictLoad;

static void set_error(GError** error, int code, const char* text) {
    g_set_error_literal(error, GDK_PIXBUF_ERROR, code, text);
}

static gpointer pict_begin_load(GdkPixbufModuleSizeFunc size_func, GdkPixbufModulePreparedFunc prepared_func,
                                GdkPixbufModuleUpdatedFunc updated_func, gpointer user_data, GError** error) {
    (void)error;
    PictLoad* load = g_new0(PictLoad, 1);
    load->size_func = size_func;
    load->prepared_func = prepared_func;
    load->updated_func = updated_func;
    load->user_data = user_data;
    load->bytes = g_byte_array_new();
    return load;
}

/* The library reads pictures of up to 2 GB; a larger stream is refused here, before a
 * GByteArray (whose length is a guint) could grow past what it can hold and abort
 * the program that asked for a thumbnail. */
#define PICT_MAX_BYTES ((guint)G_MAXINT32)

static gboolean pict_load_increment(gpointer context, const guchar* buf, guint size, GError** error) {
    PictLoad* load = context;
    if (size > PICT_MAX_BYTES - load->bytes->len) {
        set_error(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "the file is larger than a PICT picture may be (2 GB)");
        return FALSE;
    }
    g_byte_array_append(load->bytes, buf, size);
    return TRUE;
}

static gboolean pict_decode(PictLoad* load, GError** error) {
    vexo_picture* picture = NULL;
    int detail = 0;
    const vexo_status opened = vexo_open_memory(load->bytes->data, load->bytes->len, NULL, &picture, &detail);
    if (opened != VEXO_OK) {
        set_error(error,
                  opened == VEXO_ERROR_NO_MEMORY ? GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY
                                                 : GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
                  vexo_status_text(opened));
        return FALSE;
    }
    vexo_info info;
    vexo_get_info(picture, &info);
    int width = (int)info.width, height = (int)info.height;
    /* The caller may ask for another size; 0 means it only wanted the size. */
    if (load->size_func != NULL) load->size_func(&width, &height, load->user_data);
    if (width <= 0 || height <= 0) {
        vexo_close(picture);
        return TRUE;
    }
    /* A smaller size is decoded at exactly that size, reduced while decoding: fitted
     * into it instead, a size of the caller's rounding (a side one pixel off the
     * frame's aspect) would be stretched again by gdk-pixbuf. A larger one is
     * gdk-pixbuf's to scale up from the full size. */
    uint32_t out_width = info.width, out_height = info.height;
    if ((uint32_t)width <= info.width && (uint32_t)height <= info.height) {
        out_width = (uint32_t)width;
        out_height = (uint32_t)height;
    }
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, (int)out_width, (int)out_height);
    if (pixbuf == NULL) {
        vexo_close(picture);
        set_error(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "not enough memory for the picture");
        return FALSE;
    }
    const vexo_status decoded =
        vexo_decode_size(picture, VEXO_FORMAT_RGB8, out_width, out_height, gdk_pixbuf_get_pixels(pixbuf),
                    (size_t)gdk_pixbuf_get_rowstride(pixbuf), gdk_pixbuf_get_byte_length(pixbuf));
    vexo_close(picture);
    if (decoded != VEXO_OK) {
        g_object_unref(pixbuf);
        set_error(error,
                  decoded == VEXO_ERROR_NO_MEMORY ? GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY
                                                  : GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
                  vexo_status_text(decoded));
        return FALSE;
    }
    if (load->prepared_func != NULL) load->prepared_func(pixbuf, NULL, load->user_data);
    if (load->updated_func != NULL) load->updated_func(pixbuf, 0, 0, (int)out_width, (int)out_height, load->user_data);
    g_object_unref(pixbuf);
    return TRUE;
}

static gboolean pict_stop_load(gpointer context, GError** error) {
    PictLoad* load = context;
    const gboolean result = pict_decode(load, error);
    g_byte_array_unref(load->bytes);
    g_free(load);
    return result;
}

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule* module);
G_MODULE_EXPORT void fill_info(GdkPixbufFormat* info);

void fill_vtable(GdkPixbufModule* module) {
    module->begin_load = pict_begin_load;
    module->stop_load = pict_stop_load;
    module->load_increment = pict_load_increment;
}

/* The content check: the version opcode at 10 (00 11 02 FF, or 11 01 for version 1)
 * or at 522, behind the 512-byte Macintosh header. In a pattern's mask '*' is any
 * byte, 'z' a zero byte and ' ' the prefix's byte; the prefix cannot hold a zero
 * byte itself, so an X stands in for it. */
#define ANY10 "**********"
#define ANY100 ANY10 ANY10 ANY10 ANY10 ANY10 ANY10 ANY10 ANY10 ANY10 ANY10
#define ANY522 ANY100 ANY100 ANY100 ANY100 ANY100 ANY10 ANY10 "**"
#define PAD10 "XXXXXXXXXX"
#define PAD100 PAD10 PAD10 PAD10 PAD10 PAD10 PAD10 PAD10 PAD10 PAD10 PAD10
#define PAD522 PAD100 PAD100 PAD100 PAD100 PAD100 PAD10 PAD10 "XX"

void fill_info(GdkPixbufFormat* info) {
    static GdkPixbufModulePattern signature[] = {
        {PAD10 "X\x11\x02\xff", ANY10 "z   ", 100},
        {PAD10 "\x11\x01", ANY10 "  ", 80},
        {PAD522 "X\x11\x02\xff", ANY522 "z   ", 100},
        {PAD522 "\x11\x01", ANY522 "  ", 80},
        {NULL, NULL, 0},
    };
    static gchar* mime_types[] = {"image/x-pict", NULL};
    static gchar* extensions[] = {"pct", "pict", "pic", NULL};
    info->name = "pict";
    info->signature = signature;
    info->description = "Macintosh PICT picture";
    info->mime_types = mime_types;
    info->extensions = extensions;
    info->flags = GDK_PIXBUF_FORMAT_THREADSAFE;
    info->license = "Other";
}
