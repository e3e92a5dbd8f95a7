#include "ui/file_dialog.h"

#include <QApplication>
#include <QFileDialog>

#include <utility>

namespace {

CFileDialog::Hook& TestHook() {
    static CFileDialog::Hook hook;
    return hook;
}

bool HasWildcard(const QString& name) {
    return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
}

}  // namespace

CFileDialog::CFileDialog(bool openFileDialog, const QString& defaultExt, const QString& fileName, unsigned flags,
                         const QString& filter, QWidget* parent)
    : m_bOpenFileDialog(openFileDialog),
      m_strDefExt(defaultExt.startsWith(QLatin1Char('.')) ? defaultExt.mid(1) : defaultExt),
      m_strFileName(fileName),
      m_nFlags(flags),
      m_strFilter(filter),
      m_pParentWnd(parent) {}

CFileDialog::Hook CFileDialog::SetTestHook(Hook hook) { return std::exchange(TestHook(), std::move(hook)); }

QStringList CFileDialog::QtNameFilters() const {
    QStringList filters;
    const QStringList parts = m_strFilter.split(QLatin1Char('|'));
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString name = parts[i].trimmed();
        const QString patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' '));
        if (name.isEmpty() || patterns.isEmpty()) continue;
        // Qt takes the patterns from the last parentheses of a name. A name that
        // already ends with exactly its patterns is used as it is; any other (such as
        // "pct File (*.pct) ; pic File (*.pic)", which names two groups) gets the
        // full pattern list appended, or Qt would filter by its last group only.
        const QString suffix = QStringLiteral("(%1)").arg(patterns);
        filters << (name.endsWith(suffix) ? name : QStringLiteral("%1 %2").arg(name, suffix));
    }
    return filters;
}

int CFileDialog::DoModal() {
    m_strPathName.clear();
    if (TestHook()) {
        QString path;
        if (!TestHook()(*this, path) || path.isEmpty()) return IDCANCEL;
        m_strPathName = path;
        return IDOK;
    }

    QWidget* parent = m_pParentWnd != nullptr ? m_pParentWnd : QApplication::activeWindow();
    QFileDialog dialog(parent, m_strTitle);
    dialog.setAcceptMode(m_bOpenFileDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(m_bOpenFileDialog && (m_nFlags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile
                                                                          : QFileDialog::AnyFile);
    // Qt asks before overwriting unless told not to; there is no read-only box to hide.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, (m_nFlags & OFN_OVERWRITEPROMPT) == 0);
    const QStringList filters = QtNameFilters();
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    if (!m_strDefExt.isEmpty()) dialog.setDefaultSuffix(m_strDefExt);
    // An initial name with wildcards ("*.bmp") is a filter typed into the name box;
    // the dialog's filter already shows only those files, so the box starts empty
    // rather than offering a name that would create a file called "*.bmp".
    if (!m_strFileName.isEmpty() && !HasWildcard(m_strFileName)) dialog.selectFile(m_strFileName);
    if (dialog.exec() != QDialog::Accepted) return IDCANCEL;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.first().isEmpty()) return IDCANCEL;
    m_strPathName = files.first();
    return IDOK;
}
