// Filling the conversion dialog's file list, and stepping in the viewer, on a folder
// of thousands of files that are no pictures (and one Mac file of pictures): the
// files whose names do not decide are looked at off the GUI thread. Prints the time
// until the list is complete with "*.*" (the model's listing alone: the yardstick),
// with the pictures' filter the first time and again, the longest the GUI thread
// went without handling events during each fill, and the time of a step to the
// next file in the viewer's folder, cold and warm. Asserts nothing.
//
//   QT_QPA_PLATFORM=offscreen build/bin/file_list_fill_bench [FILES]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "ui/file_list.h"
#include "ui/folder_pictures.h"

namespace {

struct Fill {
    double ms = 0;
    double longestGapMs = 0;  // the GUI thread away from its event loop
    int rows = 0;
};

Fill FillList(const QString& folder, bool all) {
    CFileList list;
    list.resize(600, 400);
    list.show();
    list.SetShowAll(all);
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    clock.start();
    ticker.start();
    list.ShowFolder(folder);
    while (!list.IsLoaded()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const qint64 done = clock.nsecsElapsed();
    longest = std::max(longest, done - last);
    return Fill{done / 1e6, longest / 1e6, list.count()};
}

void WriteFolder(const QString& folder, int files) {
    QDir().mkpath(folder);
    const QByteArray text(600, 'x');
    for (int i = 0; i < files; ++i) {
        QFile file(folder + QStringLiteral("/note%1.txt").arg(i, 5, 10, QLatin1Char('0')));
        if (file.open(QIODevice::WriteOnly)) file.write(text);
    }
    // A resource file of one picture (an empty PICT resource is enough to be taken).
    QByteArray fork(256, '\0');
    auto be32 = [](QByteArray& b, int at, quint32 v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (24 - 8 * i));
    };
    auto be16 = [](QByteArray& b, int at, quint16 v) {
        b[at] = static_cast<char>(v >> 8);
        b[at + 1] = static_cast<char>(v);
    };
    const QByteArray data("\0\0\0\x0a\0\x0a\0\0\0\0\0\x10\0\x10\0\x11\x02\xff\0\xff", 22);
    QByteArray body(4, '\0');
    be32(body, 0, static_cast<quint32>(data.size()));
    body += data;
    fork += body;
    const int mapAt = fork.size();
    QByteArray map(28 + 2 + 8 + 12, '\0');
    be16(map, 24, 28);                         // type list
    be16(map, 26, static_cast<quint16>(map.size()));  // name list: empty
    be16(map, 28, 0);                          // one type
    map[30] = 'P'; map[31] = 'I'; map[32] = 'C'; map[33] = 'T';
    be16(map, 34, 0);                          // one resource
    be16(map, 36, 10);                         // its list, from the type list
    be16(map, 38, 128);
    be16(map, 40, 0xFFFF);
    be32(map, 42, 0);                          // attributes 0, data at 0
    fork += map;
    be32(fork, 0, 256);
    be32(fork, 4, static_cast<quint32>(mapAt));
    be32(fork, 8, static_cast<quint32>(body.size()));
    be32(fork, 12, static_cast<quint32>(map.size()));
    for (int i = 0; i < 16; ++i) fork[mapAt + i] = fork[i];
    QFile mac(folder + QStringLiteral("/Pictures"));
    if (mac.open(QIODevice::WriteOnly)) mac.write(fork);
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const int files = argc > 1 ? std::atoi(argv[1]) : 5000;
    QTemporaryDir temp;
    const QString listed = temp.path() + QStringLiteral("/listed");
    const QString stepped = temp.path() + QStringLiteral("/stepped");
    WriteFolder(listed, files);
    WriteFolder(stepped, files);

    const Fill yardstick = FillList(listed, true);
    const Fill first = FillList(listed, false);
    const Fill again = FillList(listed, false);
    std::printf("file list, %d other files and one Mac file:\n", files);
    std::printf("  \"*.*\" (yardstick)      %8.1f ms  longest GUI gap %6.1f ms  %d rows\n", yardstick.ms,
                yardstick.longestGapMs, yardstick.rows);
    std::printf("  pictures, first time   %8.1f ms  longest GUI gap %6.1f ms  %d rows  (%.2fx)\n", first.ms,
                first.longestGapMs, first.rows, first.ms / yardstick.ms);
    std::printf("  pictures, again        %8.1f ms  longest GUI gap %6.1f ms  %d rows  (%.2fx)\n", again.ms,
                again.longestGapMs, again.rows, again.ms / yardstick.ms);

    const QString from = stepped + QStringLiteral("/Pictures");
    QElapsedTimer clock;
    clock.start();
    const QString cold = StepInFolder(from, -1);
    const double coldMs = clock.nsecsElapsed() / 1e6;
    clock.restart();
    const QString warm = StepInFolder(from, -1);
    const double warmMs = clock.nsecsElapsed() / 1e6;
    std::printf("viewer step in the same folder: first %.1f ms, again %.1f ms (%s)\n", coldMs, warmMs,
                cold.isEmpty() && warm.isEmpty() ? "no other picture, as expected" : "found another picture?");
    return 0;
}
