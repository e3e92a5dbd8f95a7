// Shared by the GUI tests: pictures built byte by byte, a viewer opened on one of
// them, a profile of their own in a temporary folder, answers in place of file
// dialogs, and closing modal dialogs.
#pragma once

#include <QApplication>
#include <QColor>
#include <QDialog>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/compressed_pict_writer.h"
#include "tests/support/jpeg_oracle.h"
#include "tests/support/pict_writer.h"
#include "tests/support/test_paths.h"
#include "ui/file_dialog.h"
#include "ui/main_frame.h"
#include "ui/vexo_app.h"

namespace uitest {

// The colour of pixel (x, y) in every picture built here: distinct per pixel, so a
// shifted or flipped row shows.
inline void PatternRgb(int x, int y, uint8_t& r, uint8_t& g, uint8_t& b) {
    r = static_cast<uint8_t>(x * 37 + y * 11);
    g = static_cast<uint8_t>(y * 29 + 7);
    b = static_cast<uint8_t>(x * 5 + y * 53 + 100);
}
// 8-bit pictures: index (x + 3y) mod 256; the palette entry i is (i, 255 - i, i * 7).
inline uint8_t PatternIndex(int x, int y) { return static_cast<uint8_t>(x + 3 * y); }
inline void PaletteRgb(int i, uint8_t& r, uint8_t& g, uint8_t& b) {
    r = static_cast<uint8_t>(i);
    g = static_cast<uint8_t>(255 - i);
    b = static_cast<uint8_t>(i * 7);
}

// The colour a pixel map picture of PixelMapPict, 8 or 32 bits, has at (x, y).
inline QRgb PatternColour(int bits, int x, int y) {
    uint8_t r, g, b;
    if (bits == 8) {
        PaletteRgb(PatternIndex(x, y), r, g, b);
    } else {
        PatternRgb(x, y, r, g, b);
    }
    return qRgb(r, g, b);
}

// A version-2 8-bit pixel map (PackBitsRect): index (firstIndex + x + 3y) mod 256
// into the palette of PaletteRgb.
inline std::vector<uint8_t> IndexedPict(int width, int height, int firstIndex = 0) {
    testsupport::PictWriter w;
    w.DefHilite().Clip(0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width));
    testsupport::PackBitsRectSpec pm;
    pm.bounds = {0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
    pm.colours.resize(256);
    for (int i = 0; i < 256; ++i) {
        uint8_t r, g, b;
        PaletteRgb(i, r, g, b);
        pm.colours[static_cast<size_t>(i)] = {static_cast<uint16_t>(i), static_cast<uint16_t>(r * 257),
                                              static_cast<uint16_t>(g * 257), static_cast<uint16_t>(b * 257)};
    }
    std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(height), std::vector<uint8_t>(width));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) rows[y][x] = static_cast<uint8_t>(firstIndex + PatternIndex(x, y));
    pm.packedData = testsupport::PackedIndexedRows(rows, testsupport::ChunkCountBytes(8, width));
    w.PackBitsRect(pm).End();
    return w.Bytes();
}

// A version-2 pixel-map PICT of 8 (PackBitsRect), 16 or 32 bits (DirectBitsRect).
inline std::vector<uint8_t> PixelMapPict(int bits, int width, int height) {
    if (bits == 8) return IndexedPict(width, height);
    testsupport::PictWriter w;
    w.DefHilite().Clip(0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width));
    testsupport::DirectBitsRectSpec pm;
    pm.bounds = {0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
    pm.pixelSize = static_cast<uint16_t>(bits);
    if (bits == 16) {
        std::vector<std::vector<uint16_t>> rows(static_cast<size_t>(height), std::vector<uint16_t>(width));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t r, g, b;
                PatternRgb(x, y, r, g, b);
                rows[y][x] = testsupport::Rgb555(r >> 3, g >> 3, b >> 3);
            }
        pm.packedData = testsupport::Packed16Rows(rows, testsupport::ChunkCountBytes(16, width));
    } else {
        std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(height), std::vector<uint8_t>(3 * width));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) PatternRgb(x, y, rows[y][x], rows[y][width + x], rows[y][2 * width + x]);
        pm.packedData = testsupport::PackedPlaneRows(rows);
    }
    w.DirectBitsRect(pm).End();
    return w.Bytes();
}

// A QuickTime-compressed PICT: one baseline JPEG band (libjpeg-turbo) per height.
inline std::vector<uint8_t> JpegPict(int width, int height, const std::vector<int>& bandHeights) {
    const oracle::RgbImage image = oracle::MakeImage(width, height, oracle::Pattern::kPhoto);
    testsupport::CompressedPictSpec spec;
    spec.width = static_cast<int16_t>(width);
    spec.height = static_cast<int16_t>(height);
    spec.bands = testsupport::EncodeBands(image, bandHeights, oracle::EncodeOptions{});
    return testsupport::BuildCompressedPict(spec).bytes;
}

// A picture of one colour, `width` x `height`, 8 bits: each packed row is the same
// few bytes, so even 100 megapixels make a file of a few megabytes.
inline std::vector<uint8_t> FlatIndexedPict(int width, int height) {
    testsupport::PictWriter w;
    w.DefHilite().Clip(0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width));
    testsupport::PackBitsRectSpec pm;
    pm.bounds = {0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
    pm.colours.resize(256);
    for (int i = 0; i < 256; ++i) pm.colours[size_t(i)] = {uint16_t(i), uint16_t(i * 257), uint16_t(i * 257), uint16_t(i * 257)};
    const std::vector<uint8_t> row =
        testsupport::PackedIndexedRows({std::vector<uint8_t>(size_t(width), 200)}, testsupport::ChunkCountBytes(8, width));
    pm.packedData.reserve(row.size() * size_t(height));
    for (int y = 0; y < height; ++y) pm.packedData.insert(pm.packedData.end(), row.begin(), row.end());
    w.PackBitsRect(pm).End();
    return w.Bytes();
}

// A 1-bit picture (a bitmap, not a pixel map): the scanner refuses its depth.
inline std::vector<uint8_t> OneBitPict() {
    testsupport::PictWriter w;
    w.DefHilite().Clip(0, 0, 8, 8);
    testsupport::PackBitsRectSpec pm;
    pm.bounds = {0, 0, 8, 8};
    pm.componentSize = 1;
    pm.colours.resize(2);
    pm.packedData = std::vector<uint8_t>(8 * 2, 0);
    w.PackBitsRect(pm).End();
    return w.Bytes();
}

// Points the profile at a folder of the test's own before any application object
// reads it, so tests never see or change the user's settings.
class HermeticProfile {
public:
    HermeticProfile() { setenv("XDG_CONFIG_HOME", m_dir.path().c_str(), 1); }
    std::string IniPath() const { return m_dir.path() + "/vexo/vexo.ini"; }
    void Reset() { std::remove(IniPath().c_str()); }

private:
    testsupport::TempDir m_dir;
};

// Answers file dialogs while it lives: each request is recorded and gets `answer`
// (empty: cancelled).
class FileDialogAnswer {
public:
    explicit FileDialogAnswer(QString answer = QString()) : m_answer(std::move(answer)) {
        m_previous = CFileDialog::SetTestHook([this](const CFileDialog& dialog, QString& path) {
            m_requests.push_back(Request{dialog.m_bOpenFileDialog, dialog.m_strDefExt, dialog.m_strFileName,
                                         dialog.m_nFlags, dialog.m_strFilter});
            path = m_answer;
            return !m_answer.isEmpty();
        });
    }
    ~FileDialogAnswer() { CFileDialog::SetTestHook(std::move(m_previous)); }
    void SetAnswer(const QString& answer) { m_answer = answer; }

    struct Request {
        bool open;
        QString defExt;
        QString fileName;
        unsigned flags;
        QString filter;
    };
    const std::vector<Request>& Requests() const { return m_requests; }

private:
    QString m_answer;
    std::vector<Request> m_requests;
    CFileDialog::Hook m_previous;
};

// While it lives, runs `inspect` on the next modal dialog that opens and closes it,
// so a test can trigger a command that runs a dialog modally. Polls from the event
// loop the dialog runs; stops when it goes, so it never touches a later test.
class ModalCloser {
public:
    explicit ModalCloser(std::function<void(QWidget*)> inspect = {}) : m_inspect(std::move(inspect)) {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr) return;
            m_timer.stop();
            m_seen = true;
            if (m_inspect) m_inspect(modal);
            if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                dialog->reject();
            } else {
                modal->close();
            }
        });
        m_timer.start();
    }
    bool Seen() const { return m_seen; }

private:
    std::function<void(QWidget*)> m_inspect;
    QTimer m_timer;
    bool m_seen = false;
};

inline QString Q(const std::string& s) { return QString::fromStdString(s); }

// A viewer started on one picture as `vexo picture.pct` starts it: the bytes are
// written to `name` in a temporary folder of its own (kept for the test's other
// files), or an existing file is opened where it is. `opened` is what start-up
// returned; the folder outlives the viewer, so nothing is removed under an open
// document. Declare any MessageBoxRecorder or FileDialogAnswer that must see the
// start-up before it.
class OpenedPicture {
public:
    explicit OpenedPicture(const std::vector<uint8_t>& bytes, const std::string& name = "p.pct") : path(dir.File(name)) {
        testsupport::WriteFileBytes(path, bytes);
        opened = app.InitInstance(Q(path));
    }
    explicit OpenedPicture(const std::string& existing) : path(existing) { opened = app.InitInstance(Q(path)); }

    CMainFrame* Frame() const { return app.GetMainWnd(); }
    // The main window, shown and active (see ShowActive below).
    CMainFrame* ShowActive() const;
    CVexoDoc* Doc() const { return app.GetDocument(); }

    testsupport::TempDir dir;
    const std::string path;
    CVexoApp app;
    bool opened = false;
};

// Shows the main window and waits until it is the active one, as a user's window
// is when keys are pressed in it.
inline void ShowActive(QWidget* frame) {
    frame->show();
    frame->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frame));
}

inline CMainFrame* OpenedPicture::ShowActive() const {
    uitest::ShowActive(Frame());
    return Frame();
}

}  // namespace uitest
