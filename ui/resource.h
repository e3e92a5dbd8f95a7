// Resource identifiers and the texts the shell shows: the command ids, the main
// resource (menu, accelerators, toolbar bitmap, icon, document strings) and the
// About box. The numbers are kept so that every command is known by one id
// wherever it is wired: menu item, toolbar button, accelerator.
#pragma once

#include <QCoreApplication>
#include <QString>

constexpr int IDR_MAINFRAME = 100;  // menu, accelerator table, toolbar bitmap, icon, document strings
constexpr int IDD_ABOUTBOX = 101;

constexpr int ID_CONV = 32000;
// Commands added to the menu of resource 100: Copy Picture at the end of the Edit
// menu, the zooms and Full Screen in View, the picture steps in Go.
constexpr int ID_EDIT_COPY_PICTURE = 32001;
constexpr int ID_VIEW_ZOOM_IN = 32010;
constexpr int ID_VIEW_ZOOM_OUT = 32011;
constexpr int ID_VIEW_ZOOM_ACTUAL = 32012;
constexpr int ID_VIEW_ZOOM_FIT = 32013;
constexpr int ID_VIEW_FULL_SCREEN = 32014;
constexpr int ID_VIEW_LEAVE_FULL_SCREEN = 32015;
constexpr int ID_FILE_NEXT_PICTURE = 32016;
constexpr int ID_FILE_PREVIOUS_PICTURE = 32017;

constexpr int ID_FILE_NEW = 0xE100;
constexpr int ID_FILE_OPEN = 0xE101;
constexpr int ID_FILE_SAVE = 0xE103;
constexpr int ID_FILE_SAVE_AS = 0xE104;
constexpr int ID_FILE_PRINT_SETUP = 0xE106;
constexpr int ID_FILE_PRINT = 0xE107;
constexpr int ID_FILE_PRINT_PREVIEW = 0xE108;
constexpr int ID_FILE_MRU_FILE1 = 0xE110;  // entries 1 to 4 are consecutive ids
constexpr int ID_EDIT_COPY = 0xE122;
constexpr int ID_EDIT_CUT = 0xE123;
constexpr int ID_EDIT_PASTE = 0xE125;
constexpr int ID_EDIT_UNDO = 0xE12B;
constexpr int ID_APP_ABOUT = 0xE140;
constexpr int ID_APP_EXIT = 0xE141;
constexpr int ID_HELP_INDEX = 0xE142;
constexpr int ID_HELP_USING = 0xE143;
constexpr int ID_CONTEXT_HELP = 0xE144;
constexpr int ID_VIEW_TOOLBAR = 0xE800;
constexpr int ID_VIEW_STATUS_BAR = 0xE801;

constexpr int AFX_IDW_TOOLBAR = 0xE800;
constexpr int AFX_IDW_STATUS_BAR = 0xE801;

constexpr int kRecentFileCount = 4;

// String 100 in its parts: window title, document type name, (no new-file name),
// Open filter name and its extensions.
inline QString WindowTitleText() { return QStringLiteral("VEXO"); }
inline QString DocTypeText() { return QStringLiteral("pct"); }
inline QString OpenFilterNameText() { return QCoreApplication::translate("Vexo", "PICT pictures (*.pct *.pict *.pic)"); }
inline QString OpenFilterExtText() { return QStringLiteral("*.pct;*.pict;*.pic"); }
// The Save As dialog's filters, BMP first: "name|pattern|name|pattern"; for a
// picture of JPEG bands also its JPEG data as it is stored.
inline QString SaveFilterText() {
    return QCoreApplication::translate("Vexo", "BMP picture (*.bmp)|*.bmp|PNG picture (*.png)|*.png");
}
inline QString SaveFilterTextWithJpeg() {
    return SaveFilterText() + QCoreApplication::translate("Vexo", "|JPEG picture, not decoded (*.jpg)|*.jpg;*.jpeg");
}

// The framework's name for a document that has no file yet. The framework's own
// texts are ours to choose; this one is the caption a user sees at start-up.
inline QString UntitledText() { return QCoreApplication::translate("Vexo", "Untitled"); }

// Command prompts: the status-bar text, then after "\n" the tooltip where there is
// one. Empty for a command that has none (ID_CONV).
QString CommandPrompt(int id);
// The status-bar part and the tooltip part of a prompt.
QString PromptStatusText(int id);
QString PromptToolTip(int id);
