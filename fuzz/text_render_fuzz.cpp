// Text runs with hostile styles and bytes: any font name or number, sizes, faces,
// extras, scales, stretches, turns, origins and bounds, several runs through one
// renderer (so its font and face caches are shared), with and without canvas bounds. Every mask must be as
// large as it says and within the renderer's limits.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "draw/text/text_limits.h"
#include "draw/text/text_renderer.h"

namespace {

double AnyDouble(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return in.ConsumeFloatingPointInRange<double>(-64.0, 512.0);
    case 1: return in.ConsumeFloatingPoint<double>();  // any value, infinities and NaN included
    case 2: return in.ConsumeIntegralInRange<int32_t>(-32768, 32767);
    default: return in.ConsumeProbability<double>() * 4096.0;
    }
}

// The renderer is made once: opening fontconfig's configuration costs far more than
// a run, and the caches it keeps across runs are part of what is fuzzed.
TextRenderer& Renderer() {
    static TextRenderer* renderer = new TextRenderer;
    return *renderer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    TextRenderer& r = Renderer();
    // The drawing always gives the renderer its canvas. Canvases up to 2048 pixels a
    // side keep each input within the fuzzer's time limit under its instrumentation
    // (a mask at the renderer's own size limit costs seconds there, not here); the
    // limit itself is checked by the renderer's tests.
    r.SetCanvasBounds(in.ConsumeIntegralInRange<int32_t>(-10, 2048), in.ConsumeIntegralInRange<int32_t>(-10, 2048));
    const int runs = in.ConsumeIntegralInRange<int>(1, 4);
    for (int i = 0; i < runs && in.remaining_bytes() > 0; ++i) {
        TextRunStyle s;
        static const char* const kNames[] = {"", "Helvetica", "Times", "Osaka", "Symbol", "Zapf Dingbats", "Geneva",
                                             "\x92\x86\x83\x53\x83\x56\x83\x62\x83\x4E\x91\xCC"};
        s.fontName = in.ConsumeBool() ? kNames[in.ConsumeIntegralInRange<int>(0, 7)] : in.ConsumeRandomLengthString(40);
        s.fontId = in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(0, 24) : in.ConsumeIntegral<int32_t>();
        s.size = AnyDouble(in);
        s.face = in.ConsumeIntegral<uint8_t>();
        s.extraPerChar = in.ConsumeBool() ? AnyDouble(in) : 0;
        s.extraPerSpace = in.ConsumeBool() ? AnyDouble(in) : 0;
        s.smooth = in.ConsumeBool();
        s.pixelScale = in.ConsumeBool() ? AnyDouble(in) : 1;
        const double x = AnyDouble(in), y = AnyDouble(in);
        const double bound = in.ConsumeBool() ? AnyDouble(in) : -1;
        const std::string bytes = in.ConsumeRandomLengthString(2000);
        // Read after the bytes, so inputs written before runs could be stretched or
        // turned still mean what they meant.
        if (in.ConsumeBool()) s.horizontalScale = AnyDouble(in);
        if (in.ConsumeBool()) {
            s.angle = AnyDouble(in);
            s.centerX = AnyDouble(in);
            s.centerY = AnyDouble(in);
        }
        const TextRunMask m = r.Render(s, bytes, x, y, bound);
        if (m.width < 0 || m.height < 0) std::abort();
        if (m.coverage.size() != static_cast<size_t>(m.width) * static_cast<size_t>(m.height)) std::abort();
        if (static_cast<int64_t>(m.width) * m.height > kMaxTextMaskPixels) std::abort();
        if (bound >= 0 && !(m.advance <= bound + 1e-6)) std::abort();
    }
    return 0;
}
