#include "ui/message_box.h"

#include <QApplication>
#include <QMessageBox>

#include <utility>

namespace {

MessageBoxHook& Hook() {
    static MessageBoxHook hook;
    return hook;
}

}  // namespace

QString VexoAppName() { return QStringLiteral("Vexo"); }

void VexoMessageBox(const QString& text, QWidget* parent) {
    if (Hook()) {
        Hook()(text);
        return;
    }
    if (parent == nullptr) parent = QApplication::activeWindow();
    QMessageBox box(QMessageBox::Information, VexoAppName(), text, QMessageBox::Ok, parent);
    box.setDefaultButton(QMessageBox::Ok);
    // A box raised during a long operation is answered with the ordinary pointer,
    // whatever wait cursor the operation has set.
    const bool waiting = QApplication::overrideCursor() != nullptr;
    if (waiting) QApplication::setOverrideCursor(Qt::ArrowCursor);
    box.exec();
    if (waiting) QApplication::restoreOverrideCursor();
}

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) { return std::exchange(Hook(), std::move(hook)); }

MessageBoxRecorder::MessageBoxRecorder() {
    m_previous = SetMessageBoxHook([this](const QString& text) { m_texts.append(text); });
}

MessageBoxRecorder::~MessageBoxRecorder() { SetMessageBoxHook(std::move(m_previous)); }
