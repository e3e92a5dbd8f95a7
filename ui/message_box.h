// The one place the program shows a message to the user: a modal box with an
// information icon and an OK button, captioned with the application's name.
// Everything that reports to the user (the document's "File Invalid %d", the
// conversion's file errors and "Conversion End", the framework's own failures)
// comes through here, so a test can catch every message in one seam.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// The caption of every message box: the application's name.
QString VexoAppName();

// Shows `text` and returns once the user has pressed OK. With no parent the box is
// modal over the window that is active at the time, or free-standing when there is none.
void VexoMessageBox(const QString& text, QWidget* parent = nullptr);

// While a hook is set, VexoMessageBox hands each text to it and shows nothing, so a
// GUI test never waits on a box nobody will close. Setting an empty function
// restores the real box. Returns the hook that was set before.
using MessageBoxHook = std::function<void(const QString& text)>;
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

// For tests: records every message shown while it lives, in order, and restores
// the previous hook when it goes.
class MessageBoxRecorder {
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    const QStringList& Texts() const { return m_texts; }
    void Clear() { m_texts.clear(); }

private:
    QStringList m_texts;
    MessageBoxHook m_previous;
};
