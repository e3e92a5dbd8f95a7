// The command line of the viewer: vexo [FILE].
#pragma once

#include <QString>
#include <QStringList>

// `arguments` as QCoreApplication gives them (the program first, Qt's own options
// already taken out). True with `fileName` empty or set; false with a message for
// the user when there are more arguments than one file name.
bool ParseCommandLine(const QStringList& arguments, QString& fileName, QString& error);
