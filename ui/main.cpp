// vexo [FILE]: the viewer. One file name opens that picture; without one the
// window starts empty.
#include "ui/command_line.h"
#include "ui/main_frame.h"
#include "ui/vexo_app.h"

#include <QApplication>

#include <cstdio>
#include <optional>

namespace {

// Usage errors, --help and --version are answered before the window system is
// opened, so that they work without a display, whenever Qt's own options
// (which all begin with '-') cannot be among the arguments.
std::optional<CommandLine> ParseBeforeQt(int argc, char** argv) {
    QStringList arguments;
    bool mayHoldQtOptions = false;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
        if (i > 0 && argv[i][0] == '-') mayHoldQtOptions = true;
    }
    const CommandLine line = ParseCommandLine(arguments);
    if (!mayHoldQtOptions || (argc == 2 && line.action != CommandLine::kRun)) return line;
    return std::nullopt;
}

int Answer(const CommandLine& line) {
    if (line.action == CommandLine::kError) {
        std::fprintf(stderr, "%s\n", line.message.toLocal8Bit().constData());
        return 2;
    }
    std::fputs(line.message.toLocal8Bit().constData(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto early = ParseBeforeQt(argc, argv); early && early->action != CommandLine::kRun) return Answer(*early);
    QApplication application(argc, argv);  // takes Qt's own options (-platform, ...) out
    const CommandLine line = ParseCommandLine(QCoreApplication::arguments());
    if (line.action != CommandLine::kRun) return Answer(line);
    CVexoApp app;
    app.InitInstance(line.fileName);
    if (app.GetMainWnd() == nullptr) return 1;  // the file could not be opened; the reason was shown
    return QApplication::exec();
}
