// A small Qt program that reads a picture the way every Qt program does, through
// QImageReader and whatever image plugins Qt finds (QT_PLUGIN_PATH), and writes it
// as a binary PPM (Qt's own writer). It says what the reader saw on standard output:
//
//   qt_image_read INPUT OUTPUT.ppm [WIDTH HEIGHT]
//   format=pict size=640x480 canread=1
//
// WIDTH HEIGHT ask for a scaled size. Exit status 0 when the picture was read.
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: qt_image_read INPUT OUTPUT.ppm [WIDTH HEIGHT]\n");
        return 64;
    }
    QImageReader reader(QString::fromLocal8Bit(argv[1]));
    const bool canRead = reader.canRead();
    const QSize size = reader.size();
    std::printf("format=%s size=%dx%d canread=%d\n", reader.format().constData(), size.width(), size.height(),
                canRead ? 1 : 0);
    if (argc == 5) reader.setScaledSize(QSize(std::atoi(argv[3]), std::atoi(argv[4])));
    const QImage image = reader.read();
    if (image.isNull()) {
        std::printf("error=%s\n", reader.errorString().toLocal8Bit().constData());
        return 1;
    }
    if (!image.convertToFormat(QImage::Format_RGB888).save(QString::fromLocal8Bit(argv[2]), "PPM")) return 2;
    std::printf("read=%dx%d\n", image.width(), image.height());
    return 0;
}
