// The plugin Qt loads from plugins/imageformats: format "pict", suffixes pct, pict
// and pic (pict.json), and any device whose content passes the PICT check.
#include <QImageIOPlugin>

#include "plugins/qt/pict_image_handler.h"

class CPictImagePlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "pict.json")

public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override {
        if (format == "pict" || format == "pct" || format == "pic") return CanRead;
        if (!format.isEmpty() || device == nullptr || !device->isOpen()) return {};
        return device->isReadable() && CPictImageHandler::canRead(device) ? CanRead : Capabilities{};
    }

    QImageIOHandler* create(QIODevice* device, const QByteArray& format) const override {
        auto* handler = new CPictImageHandler;
        handler->setDevice(device);
        handler->setFormat(format.isEmpty() ? QByteArray("pict") : format);
        return handler;
    }
};

#include "pict_image_plugin.moc"
