#include "ui/resource.h"

QString CommandPrompt(int id) {
    switch (id) {
    case ID_FILE_NEW: return QStringLiteral("Create a new document\nNew");
    case ID_FILE_OPEN: return QStringLiteral("Open an existing document\nOpen");
    case ID_FILE_SAVE: return QStringLiteral("Save the active document\nSave");
    case ID_FILE_SAVE_AS: return QStringLiteral("Save the active document with a new name");
    case ID_FILE_PRINT_SETUP: return QStringLiteral("Change the printer and printing options");
    case ID_FILE_PRINT: return QStringLiteral("Print the active document\nPrint");
    case ID_FILE_PRINT_PREVIEW: return QStringLiteral("Display full pages");
    case ID_EDIT_COPY: return QStringLiteral("Copy the selection and put it on the Clipboard\nCopy");
    case ID_EDIT_CUT: return QStringLiteral("Cut the selection and put it on the Clipboard\nCut");
    case ID_EDIT_PASTE: return QStringLiteral("Insert Clipboard contents\nPaste");
    case ID_EDIT_UNDO: return QStringLiteral("Undo the last action");
    case ID_APP_ABOUT: return QStringLiteral("Display program information, version number and copyright\nAbout");
    case ID_APP_EXIT: return QStringLiteral("Quit the application; prompts to save documents");
    case ID_HELP_INDEX: return QStringLiteral("List Help topics");
    case ID_HELP_USING: return QStringLiteral("Display instructions about how to use help");
    case ID_CONTEXT_HELP: return QStringLiteral("Display help for clicked on buttons, menus and windows\nHelp");
    case ID_VIEW_TOOLBAR: return QStringLiteral("Show or hide the toolbar");
    case ID_VIEW_STATUS_BAR: return QStringLiteral("Show or hide the status bar");
    default: break;
    }
    if (id >= ID_FILE_MRU_FILE1 && id < ID_FILE_MRU_FILE1 + kRecentFileCount)
        return QStringLiteral("Open this document");
    return QString();
}

QString PromptStatusText(int id) { return CommandPrompt(id).section(QLatin1Char('\n'), 0, 0); }

QString PromptToolTip(int id) { return CommandPrompt(id).section(QLatin1Char('\n'), 1, 1); }
