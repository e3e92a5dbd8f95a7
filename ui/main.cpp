// vexo [FILE]: the viewer. One file name opens that picture; without one the
// window starts empty.
#include "ui/command_line.h"
#include "ui/main_frame.h"
#include "ui/vexo_app.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication application(argc, argv);  // takes Qt's own options (-platform, ...) out first
    QString fileName;
    QString error;
    if (!ParseCommandLine(QCoreApplication::arguments(), fileName, error)) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return 2;
    }
    CVexoApp app;
    app.InitInstance(fileName);
    if (app.GetMainWnd() == nullptr) return 1;  // the file could not be opened; the reason was shown
    return QApplication::exec();
}
