// The command line of the viewer: vexo [FILE], or --help / --version alone.
#pragma once

#include <QString>
#include <QStringList>

struct CommandLine {
    enum Action { kRun, kHelp, kVersion, kError };
    Action action = kRun;
    QString fileName;  // kRun: the file to open, or empty
    QString message;   // kHelp, kVersion: the text for standard output; kError: for standard error
};

// `arguments` as QCoreApplication gives them (the program first, Qt's own options
// already taken out).
CommandLine ParseCommandLine(const QStringList& arguments);
