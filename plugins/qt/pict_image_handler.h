// The Qt image handler of PICT pictures: reads the device whole into libvexo, which
// decodes the picture, reduced while it decodes when a scaled size is asked for.
#pragma once

#include <QImageIOHandler>
#include <QSize>

struct vexo_picture;

class CPictImageHandler : public QImageIOHandler {
public:
    CPictImageHandler() = default;
    ~CPictImageHandler() override;
    CPictImageHandler(const CPictImageHandler&) = delete;
    CPictImageHandler& operator=(const CPictImageHandler&) = delete;

    bool canRead() const override;
    bool read(QImage* image) override;
    bool supportsOption(ImageOption option) const override;
    QVariant option(ImageOption option) const override;
    void setOption(ImageOption option, const QVariant& value) override;

    // The content check: the version opcode at 10 or 522. The device is only peeked.
    static bool canRead(QIODevice* device);

private:
    // Reads and opens the picture once; false when the device holds none.
    bool Load() const;

    mutable vexo_picture* m_picture = nullptr;
    mutable bool m_loaded = false;
    QSize m_scaledSize;
};
