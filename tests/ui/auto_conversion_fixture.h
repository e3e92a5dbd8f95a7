// Shared by the conversion dialog tests: a temporary folder tree that the dialog's
// trees show as their top level, real PICT files in it, and small helpers to drive
// the dialog's trees and list.
//
//   <temp>/src            top level 1 (as the home folder)
//       A.PCT b.pct c.Pic     8-bit, 32-bit and JPEG-compressed pictures
//       Zed.pic               8-bit; after c.Pic only when case is ignored
//       .hidden.pct           a hidden picture (8-bit)
//       a.pct.bak notes.txt   not pictures by name; notes.txt is too short for one
//       Zeta/ alpha/ Mid/ .hiddenDir/ locked/ (mode 000)   sub-folders
//       alpha/deep/           so alpha has a sub-folder, the others none
//   <temp>/dest           top level 2 (as the file-system root)
//       out/ my.pics/
//   <temp>/media/usb      top level 3 (a mounted volume, from a mount table of our own)
#pragma once

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QStringList>
#include <QTest>
#include <QTreeWidget>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/shell_namespace.h"
#include "tests/support/compressed_pict_writer.h"
#include "tests/support/jpeg_oracle.h"
#include "tests/support/pict_writer.h"
#include "tests/support/test_paths.h"
#include "ui/auto_conversion_dlg.h"
#include "ui/file_list.h"
#include "ui/folder_tree.h"
#include "ui/message_box.h"

namespace convtest {

// An 8-bit indexed picture, index (x + 3y) into a palette of distinct colours.
inline std::vector<uint8_t> IndexedPict(int width, int height) {
    testsupport::PictWriter w;
    w.DefHilite().Clip(0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width));
    testsupport::PackBitsRectSpec pm;
    pm.bounds = {0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
    for (int i = 0; i < 256; ++i) {
        pm.colours.push_back({static_cast<uint16_t>(i), static_cast<uint16_t>(i * 257),
                              static_cast<uint16_t>((255 - i) * 257), static_cast<uint16_t>(((i * 7) & 255) * 257)});
    }
    std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(height), std::vector<uint8_t>(width));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) rows[y][x] = static_cast<uint8_t>(40 + x + 3 * y);
    pm.packedData = testsupport::PackedIndexedRows(rows, testsupport::ChunkCountBytes(8, width));
    w.PackBitsRect(pm).End();
    return w.Bytes();
}

// A 32-bit direct-colour picture.
inline std::vector<uint8_t> DirectPict(int width, int height) {
    testsupport::PictWriter w;
    w.DefHilite().Clip(0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width));
    testsupport::DirectBitsRectSpec pm;
    pm.bounds = {0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
    pm.pixelSize = 32;
    std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(height), std::vector<uint8_t>(3 * width));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            rows[y][x] = static_cast<uint8_t>(x * 37 + y * 11);
            rows[y][width + x] = static_cast<uint8_t>(y * 29 + 7);
            rows[y][2 * width + x] = static_cast<uint8_t>(x * 5 + y * 53 + 100);
        }
    pm.packedData = testsupport::PackedPlaneRows(rows);
    w.DirectBitsRect(pm).End();
    return w.Bytes();
}

// A QuickTime-compressed picture of two JPEG bands made by libjpeg-turbo (height over 16).
inline std::vector<uint8_t> JpegPict(int width, int height) {
    const oracle::RgbImage image = oracle::MakeImage(width, height, oracle::Pattern::kPhoto);
    testsupport::CompressedPictSpec spec;
    spec.width = static_cast<int16_t>(width);
    spec.height = static_cast<int16_t>(height);
    // The first band a whole number of 4:2:0 MCU rows, so the bands can be joined.
    spec.bands = testsupport::EncodeBands(image, {16, height - 16}, oracle::EncodeOptions{});
    return testsupport::BuildCompressedPict(spec).bytes;
}

class FolderFixture {
public:
    FolderFixture() {
        namespace fs = std::filesystem;
        src = m_dir.File("src");
        dest = m_dir.File("dest");
        usb = m_dir.File("media/usb");
        for (const std::string& folder :
             {src, src + "/Zeta", src + "/alpha", src + "/alpha/deep", src + "/Mid", src + "/.hiddenDir",
              src + "/locked", dest, dest + "/out", dest + "/my.pics", usb}) {
            fs::create_directories(folder);
        }
        testsupport::WriteFileBytes(src + "/A.PCT", IndexedPict(5, 3));
        testsupport::WriteFileBytes(src + "/b.pct", DirectPict(4, 6));
        testsupport::WriteFileBytes(src + "/c.Pic", JpegPict(32, 24));
        testsupport::WriteFileBytes(src + "/Zed.pic", IndexedPict(3, 3));
        testsupport::WriteFileBytes(src + "/.hidden.pct", IndexedPict(2, 2));
        testsupport::WriteFileBytes(src + "/a.pct.bak", IndexedPict(2, 2));
        testsupport::WriteFileBytes(src + "/notes.txt", {'h', 'e', 'l', 'l', 'o'});
        ::chmod((src + "/locked").c_str(), 0);
        std::ofstream(m_dir.File("mounts")) << "/dev/sdz1 " << usb << " vfat rw 0 0\n"
                                            << "proc /proc proc rw 0 0\n";
    }
    ~FolderFixture() { ::chmod((src + "/locked").c_str(), 0700); }

    CShellRoots Roots() const {
        CShellRoots roots;
        roots.homeFolder = src;
        roots.fileSystemRoot = dest;
        roots.volumeParents = {m_dir.File("media")};
        roots.mountTable = m_dir.File("mounts");
        return roots;
    }
    std::string File(const std::string& name) const { return m_dir.File(name); }

    std::string src, dest, usb;

private:
    testsupport::TempDir m_dir;
};

// Hands every message to `hook` while it lives, then restores the hook before it.
class MessageHook {
public:
    explicit MessageHook(MessageBoxHook hook) : m_previous(SetMessageBoxHook(std::move(hook))) {}
    ~MessageHook() { SetMessageBoxHook(std::move(m_previous)); }
    MessageHook(const MessageHook&) = delete;
    MessageHook& operator=(const MessageHook&) = delete;

private:
    MessageBoxHook m_previous;
};

inline QStringList Texts(const QTreeWidget* tree, QTreeWidgetItem* parent) {
    QStringList texts;
    const int n = parent == nullptr ? tree->topLevelItemCount() : parent->childCount();
    for (int i = 0; i < n; ++i) texts << (parent == nullptr ? tree->topLevelItem(i) : parent->child(i))->text(0);
    return texts;
}

inline QStringList Texts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
    return texts;
}

inline QLineEdit* Edit(const CAutoConversionDlg& dlg, int id) { return qobject_cast<QLineEdit*>(dlg.GetDlgItem(id)); }
inline QCheckBox* Check(const CAutoConversionDlg& dlg, int id) { return qobject_cast<QCheckBox*>(dlg.GetDlgItem(id)); }
inline QString FieldText(const CAutoConversionDlg& dlg, int id) { return Edit(dlg, id)->text(); }

// Shows the dialog over the fixture's folders and waits until it is on screen.
inline bool OpenDialog(CAutoConversionDlg& dlg, const FolderFixture& folders) {
    dlg.SetShellRoots(folders.Roots());
    dlg.show();
    return QTest::qWaitForWindowExposed(&dlg);
}

// Makes the named top-level folder of a tree the selected one.
inline QTreeWidgetItem* SelectTop(CFolderTree* tree, const QString& name) {
    QTreeWidgetItem* item = tree->FindChild(nullptr, name);
    if (item != nullptr) tree->setCurrentItem(item);
    return item;
}

// Selects the rows with these texts (and only them), as ctrl-clicks would.
inline void SelectFiles(QListWidget* list, const QStringList& names) {
    list->clearSelection();
    for (int i = 0; i < list->count(); ++i) {
        if (names.contains(list->item(i)->text())) list->item(i)->setSelected(true);
    }
}

}  // namespace convtest
