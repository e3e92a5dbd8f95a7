/*
 * Turns a parsed frame header's sampling factors into MCU geometry and does the MCU and
 * restart-interval arithmetic for the join. It keeps no state and reads only the decoder's
 * component count and sampling fields, so the frame header must be parsed first. The scan walks
 * take their block order from the layout, and the counts tell them where to stop.
 */
#include "jpeg/jpeg_join_layout.h"

bool FirstComponentMcuSize(const JpegBandDecoder& dec, int32_t& mcuWidth, int32_t& mcuHeight) {
    const int h = dec.samplingH[0];
    const int v = dec.samplingV[0];
    const bool accepted = (h == 2 && v == 2) || (h == 2 && v == 1) || (h == 1 && v == 2) || (h == 1 && v == 1);
    if (!accepted) return false;
    // A greyscale frame is one block per MCU whatever its factors say; only 1x1 is
    // accepted for it, which gives the same 8x8.
    mcuWidth = 8 * h;
    mcuHeight = 8 * v;
    return true;
}

bool McuLayoutOf(const JpegBandDecoder& dec, McuLayout& out) {
    // Cleared first, and the size helper writes only on success, so a refused layout leaves every
    // field zero.
    out = McuLayout{};
    if (dec.componentCount == 1) {
        if (dec.samplingH[0] != 1 || dec.samplingV[0] != 1) return false;
        out.mcuWidth = 8;
        out.mcuHeight = 8;
        out.blocksPerMcu = 1;
        out.blockSlot[0] = 0;
        return true;
    }
    if (dec.componentCount != 3) return false;
    for (int c = 1; c < 3; ++c) {
        if (dec.samplingH[c] != 1 || dec.samplingV[c] != 1) return false;
    }
    if (!FirstComponentMcuSize(dec, out.mcuWidth, out.mcuHeight)) return false;
    const int luma = dec.samplingH[0] * dec.samplingV[0];
    int n = 0;
    // First-component blocks lead: 2x2 gives slots 0,0,0,0,1,2, which exactly fills blockSlot; the
    // sampling check above keeps n from passing 6.
    for (int i = 0; i < luma; ++i) out.blockSlot[n++] = 0;
    out.blockSlot[n++] = 1;
    out.blockSlot[n++] = 2;
    out.blocksPerMcu = n;
    return true;
}

int64_t McuColumns(int32_t width, int32_t mcuWidth) {
    if (width <= 0 || mcuWidth <= 0) return 0;
    // Widened before the addition so a width near 2^31 cannot overflow; 17 pixels in 16-wide MCUs
    // give 32 / 16 = 2.
    return (int64_t{width} + mcuWidth - 1) / mcuWidth;
}

int64_t McuRows(int32_t height, int32_t mcuHeight) {
    if (height <= 0 || mcuHeight <= 0) return 0;
    return (int64_t{height} + mcuHeight - 1) / mcuHeight;
}

int64_t McuCount(int32_t width, int32_t height, int32_t mcuWidth, int32_t mcuHeight) {
    return McuColumns(width, mcuWidth) * McuRows(height, mcuHeight);
}

int64_t ChooseRestartInterval(int64_t band0McuCount, int64_t mcusPerRow) {
    if (band0McuCount <= 0 || mcusPerRow <= 0) return 0;
    if (band0McuCount <= kMaxRestartInterval) return band0McuCount;
    if (mcusPerRow > kMaxRestartInterval) return 0;  // a row alone does not fit (wider than any frame can be)
    // The division drops the partial row: 500 MCUs per row give 131 * 500 = 65500. The result then
    // differs from band 0's count, which makes PlanJoin leave the fast path.
    return (kMaxRestartInterval / mcusPerRow) * mcusPerRow;
}
