#include "ui/resource.h"

#include <QCoreApplication>

QString CommandPrompt(int id) {
    switch (id) {
    case ID_FILE_NEW: return QCoreApplication::translate("Vexo", "Create a new document\nNew");
    case ID_FILE_OPEN: return QCoreApplication::translate("Vexo", "Open an existing document\nOpen");
    case ID_FILE_SAVE: return QCoreApplication::translate("Vexo", "Save the active document\nSave");
    case ID_FILE_SAVE_AS: return QCoreApplication::translate("Vexo", "Save the active document with a new name");
    case ID_FILE_PRINT_SETUP: return QCoreApplication::translate("Vexo", "Change the printer and printing options");
    case ID_FILE_PRINT: return QCoreApplication::translate("Vexo", "Print the active document\nPrint");
    case ID_FILE_PRINT_PREVIEW: return QCoreApplication::translate("Vexo", "Display full pages");
    case ID_EDIT_COPY: return QCoreApplication::translate("Vexo", "Copy the selection and put it on the Clipboard\nCopy");
    case ID_EDIT_CUT: return QCoreApplication::translate("Vexo", "Cut the selection and put it on the Clipboard\nCut");
    case ID_EDIT_PASTE: return QCoreApplication::translate("Vexo", "Insert Clipboard contents\nPaste");
    case ID_EDIT_UNDO: return QCoreApplication::translate("Vexo", "Undo the last action");
    case ID_APP_ABOUT: return QCoreApplication::translate("Vexo", "Display program information, version number and copyright\nAbout");
    case ID_APP_EXIT: return QCoreApplication::translate("Vexo", "Quit the application; prompts to save documents");
    case ID_HELP_INDEX: return QCoreApplication::translate("Vexo", "List Help topics");
    case ID_HELP_USING: return QCoreApplication::translate("Vexo", "Display instructions about how to use help");
    case ID_CONTEXT_HELP: return QCoreApplication::translate("Vexo", "Display help for clicked on buttons, menus and windows\nHelp");
    case ID_VIEW_TOOLBAR: return QCoreApplication::translate("Vexo", "Show or hide the toolbar");
    case ID_VIEW_STATUS_BAR: return QCoreApplication::translate("Vexo", "Show or hide the status bar");
    case ID_EDIT_COPY_PICTURE: return QCoreApplication::translate("Vexo", "Copy the picture and put it on the Clipboard");
    case ID_VIEW_ZOOM_IN: return QCoreApplication::translate("Vexo", "Show the picture larger");
    case ID_VIEW_ZOOM_OUT: return QCoreApplication::translate("Vexo", "Show the picture smaller");
    case ID_VIEW_ZOOM_ACTUAL: return QCoreApplication::translate("Vexo", "Show the picture at its actual size");
    case ID_VIEW_ZOOM_FIT: return QCoreApplication::translate("Vexo", "Show the whole picture in the window");
    case ID_VIEW_FULL_SCREEN: return QCoreApplication::translate("Vexo", "Show the picture on the whole screen");
    case ID_VIEW_LEAVE_FULL_SCREEN: return QCoreApplication::translate("Vexo", "Leave full screen");
    case ID_FILE_NEXT_PICTURE: return QCoreApplication::translate("Vexo", "Open the next picture of the folder");
    case ID_FILE_PREVIOUS_PICTURE: return QCoreApplication::translate("Vexo", "Open the previous picture of the folder");
    default: break;
    }
    if (id >= ID_FILE_MRU_FILE1 && id < ID_FILE_MRU_FILE1 + kRecentFileCount)
        return QCoreApplication::translate("Vexo", "Open this document");
    return QString();
}

QString PromptStatusText(int id) { return CommandPrompt(id).section(QLatin1Char('\n'), 0, 0); }

QString PromptToolTip(int id) { return CommandPrompt(id).section(QLatin1Char('\n'), 1, 1); }
