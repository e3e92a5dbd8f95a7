#include "ui/command_line.h"

bool ParseCommandLine(const QStringList& arguments, QString& fileName, QString& error) {
    fileName.clear();
    error.clear();
    const QStringList rest = arguments.mid(1);
    if (rest.size() > 1) {
        // The shell has already split the line, so a second word is a second
        // argument, not part of a name with spaces; guessing which was meant would
        // open the wrong file.
        error = QStringLiteral("vexo: expected at most one file name, got %1\nusage: vexo [FILE]").arg(rest.size());
        return false;
    }
    if (!rest.isEmpty()) {
        if (rest.first().isEmpty()) {
            error = QStringLiteral("vexo: the file name is empty\nusage: vexo [FILE]");
            return false;
        }
        fileName = rest.first();
    }
    return true;
}
