// The rasteriser's speed, as ratios against decoding a pixel map of the same size in
// the same run (best of several rounds each):
//   - tm_demo.pict (a map under lines, shapes, a polygon and text) drawn, against an
//     8-bit packed pixel map of its 435 x 264;
//   - a synthetic 1000 x 1000 picture of 10,000 mixed shapes and 1,000 text runs
//     (and of the shapes alone), against a 1000 x 1000 pixel map;
//   - one 2-pixel line, a 1000 x 1000 rectangle and a 200 x 200 oval drawn on a
//     1000 x 1000 canvas and on a 10000 x 10000 one: a shape costs its own pixels, so
//     the ratio is about 1 whatever the canvas.
//
//   build/bin/draw_bench [ROUNDS]      (the corpus from VEXO_CORPUS, else ../shared/corpus)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "draw/raster_canvas.h"
#include "draw/render_picture.h"
#include "draw/shape_spans.h"
#include "draw/text/text_renderer.h"
#include "pict/decode_pict.h"
#include "pict/pict_scan_steps.h"
#include "tests/support/pict_writer.h"
#include "tests/support/test_paths.h"

namespace {

using Clock = std::chrono::steady_clock;

double BestSeconds(int rounds, const std::function<void()>& work) {
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
        const auto start = Clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

// An 8-bit packed pixel map filling a frame of width x height: the yardstick.
std::vector<uint8_t> PixelMapPicture(int width, int height) {
    testsupport::PictPrefix prefix;
    prefix.frame = testsupport::PictRect{0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
    testsupport::PictWriter w(prefix);
    testsupport::PackBitsRectSpec pm;
    pm.bounds = prefix.frame;
    for (int i = 0; i < 256; ++i)
        pm.colours.push_back(testsupport::ColourEntry{static_cast<uint16_t>(i), static_cast<uint16_t>(i * 257),
                                                      static_cast<uint16_t>((255 - i) * 257), static_cast<uint16_t>((i * 7 % 256) * 257)});
    std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(height), std::vector<uint8_t>(static_cast<size_t>(width)));
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) rows[y][x] = static_cast<uint8_t>((x / 3 + y / 5 + (random() % 4)) & 0xFF);
    pm.packedData = testsupport::PackedIndexedRows(rows, testsupport::ChunkCountBytes(8, width));
    w.Clip(0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)).PackBitsRect(pm).End();
    return w.Bytes();
}

// 10,000 mixed shapes and `texts` text runs on a 1000 x 1000 frame.
std::vector<uint8_t> SyntheticDrawing(int texts) {
    testsupport::PictPrefix prefix;
    prefix.frame = testsupport::PictRect{0, 0, 1000, 1000};
    testsupport::PictWriter w(prefix);
    std::mt19937 random(11);
    auto coord = [&](int most) { return static_cast<uint16_t>(random() % most); };
    auto op = [&](uint16_t opcode) {
        w.PadToEven();
        w.U16(opcode);
    };
    auto rect = [&] {
        const uint16_t t = coord(950), l = coord(950);
        w.U16(t).U16(l).U16(static_cast<uint16_t>(t + 2 + coord(48))).U16(static_cast<uint16_t>(l + 2 + coord(48)));
    };
    op(0x0003);
    w.U16(21);
    op(0x000D);
    w.U16(12);
    for (int i = 0; i < 10000; ++i) {
        if (i % 10 == 0) {
            const uint8_t p = static_cast<uint8_t>(random());
            op(0x0009);
            for (int k = 0; k < 8; ++k) w.U8(static_cast<uint8_t>(p ^ (k * 37)));
            op(0x001A);
            w.U16(static_cast<uint16_t>(random())).U16(static_cast<uint16_t>(random())).U16(static_cast<uint16_t>(random()));
            op(0x0007);
            w.U16(static_cast<uint16_t>(1 + coord(3))).U16(static_cast<uint16_t>(1 + coord(3)));
        }
        switch (i % 7) {
        case 0: op(0x0031); rect(); break;  // paint
        case 1: op(0x0030); rect(); break;  // frame
        case 2: op(0x0051); rect(); break;  // oval
        case 3: op(0x0041); rect(); break;  // round rectangle
        case 4: op(0x0061); rect(); w.U16(coord(360)).U16(coord(360)); break;  // arc
        case 5:
            op(0x0020);
            w.U16(coord(1000)).U16(coord(1000)).U16(coord(1000)).U16(coord(1000));
            break;
        default: {
            op(0x0071);  // a pentagon
            w.U16(10 + 4 * 5);
            const uint16_t t = coord(900), l = coord(900);
            w.U16(t).U16(l).U16(static_cast<uint16_t>(t + 60)).U16(static_cast<uint16_t>(l + 60));
            for (int k = 0; k < 5; ++k) w.U16(static_cast<uint16_t>(t + coord(60))).U16(static_cast<uint16_t>(l + coord(60)));
            break;
        }
        }
    }
    const std::string words = "The quick brown fox jumps";
    for (int i = 0; i < texts; ++i) {
        op(0x0028);
        w.U16(static_cast<uint16_t>(20 + coord(970))).U16(coord(900)).U8(static_cast<uint8_t>(words.size()));
        for (char c : words) w.U8(static_cast<uint8_t>(c));
    }
    w.End();
    return w.Bytes();
}

double DecodeSeconds(const std::vector<uint8_t>& bytes, int rounds, bool render) {
    PictScan scan;
    if (ScanPict(bytes.data(), static_cast<int32_t>(bytes.size()), scan) != kScanOk) {
        std::fprintf(stderr, "draw_bench: a picture is not accepted\n");
        std::exit(1);
    }
    CImage image;
    const double s = BestSeconds(rounds, [&] {
        if (render) {
            RenderPict(bytes.data(), scan, image, DecodeContext{});
        } else {
            DecodePict(bytes.data(), scan, image, DecodeContext{});
        }
        if (image.Empty()) std::exit(1);
    });
    return s;
}

// One shape's spans and paint on a white canvas of side x side, the canvas made once.
double ShapeSeconds(int side, int rounds, const std::function<void(CanvasSize, std::vector<Span>&)>& shape) {
    Canvas canvas;
    canvas.width = canvas.height = side;
    canvas.rgb.assign(static_cast<size_t>(side) * side * 3, 255);
    const CClipMask clip = CClipMask::Everything(canvas);
    PaintSource paint;
    const DrawPattern black = [] {
        DrawPattern p;
        for (uint8_t& r : p.rows) r = 0xFF;
        return p;
    }();
    paint.pattern = &black;
    std::vector<Span> spans;
    return BestSeconds(rounds, [&] {
        for (int k = 0; k < 20; ++k) {
            spans.clear();
            shape(CanvasSize{side, side}, spans);
            PaintSpans(canvas, spans, paint, clip);
        }
    });
}

void Row(const char* what, double a, double b) {
    std::printf("%-64s %8.2f  (%.2f ms vs %.2f ms)\n", what, a / b, a * 1e3, b * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    std::printf("%-64s %8s\n", "", "ratio");
    const std::string demo = testsupport::CorpusFile("tm_demo.pict");
    if (!demo.empty()) {
        const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(demo);
        Row("tm_demo.pict drawn / 435 x 264 pixel map decoded", DecodeSeconds(bytes, rounds, true),
            DecodeSeconds(PixelMapPicture(435, 264), rounds, false));
    } else {
        std::printf("tm_demo.pict: not in the corpus, left out\n");
    }
    const double map = DecodeSeconds(PixelMapPicture(1000, 1000), rounds, false);
    // What every picture with text pays once: the text renderer's fonts found and opened.
    Row("  of which a text renderer made, one run drawn / 435 x 264 map", BestSeconds(rounds, [] {
            TextRenderer text;
            TextRunStyle style;
            style.fontId = 21;
            (void)text.Render(style, "Lausanne", 10, 20, -1);
        }), DecodeSeconds(PixelMapPicture(435, 264), rounds, false));
    Row("10,000 shapes + 1,000 text runs drawn / 1000 x 1000 map", DecodeSeconds(SyntheticDrawing(1000), rounds, true),
        map);
    Row("  the 10,000 shapes alone / 1000 x 1000 map", DecodeSeconds(SyntheticDrawing(0), rounds, true), map);
    auto line = [](CanvasSize c, std::vector<Span>& s) { LineSpans(CanvasSegment{0, 500, 999, 700}, PenSize{2, 2}, c, s); };
    auto rect = [](CanvasSize c, std::vector<Span>& s) { RectSpans(CanvasRect{0, 0, 1000, 1000}, c, s); };
    auto oval = [](CanvasSize c, std::vector<Span>& s) { RoundRectSpans(CanvasRect{100, 100, 300, 300}, 200, 200, c, s); };
    Row("2-pixel line: 10000^2 canvas / 1000^2 canvas", ShapeSeconds(10000, rounds, line), ShapeSeconds(1000, rounds, line));
    Row("1000 x 1000 rectangle: 10000^2 canvas / 1000^2 canvas", ShapeSeconds(10000, rounds, rect),
        ShapeSeconds(1000, rounds, rect));
    Row("200 x 200 oval: 10000^2 canvas / 1000^2 canvas", ShapeSeconds(10000, rounds, oval), ShapeSeconds(1000, rounds, oval));
    return 0;
}
