#include "ui/recent_file_list.h"

#include "base/limits.h"
#include "platform/profile.h"
#include "ui/message_box.h"

namespace {

std::string EntryKey(int index) { return "File" + std::to_string(index + 1); }

}  // namespace

CRecentFileList::CRecentFileList(CProfile& profile, int size) : m_profile(profile), m_nSize(size) {}

void CRecentFileList::ReadList() {
    m_paths.clear();
    for (int i = 0; i < m_nSize; ++i) {
        const QString path = QString::fromStdString(m_profile.GetProfileString(kSection, EntryKey(i), std::string()));
        // A gap or a repeat in a hand-edited file is skipped, not shown as an entry.
        if (!path.isEmpty() && !m_paths.contains(path)) m_paths << path;
    }
}

void CRecentFileList::WriteList() {
    // Entry by entry, so that the section keeps its place and every other line of
    // the file stays as the user wrote it; the keys past a shorter list go, so that
    // none lingers. A profile that cannot be written costs only the list; nothing is
    // reported, except when the list would have made the profile too large to be
    // read (and so cost the user's settings too): that is refused and said, once.
    bool tooLarge = false;
    for (int i = 0; i < m_nSize; ++i) {
        if (i < m_paths.size()) {
            m_profile.WriteProfileString(kSection, EntryKey(i), m_paths[i].toStdString());
        } else {
            m_profile.RemoveKey(kSection, EntryKey(i));
        }
        tooLarge = tooLarge || m_profile.WriteRefusedAsTooLarge();
    }
    if (tooLarge && !m_bToldTooLarge) {
        m_bToldTooLarge = true;
        VexoMessageBox(QStringLiteral("The recent-file list was not saved: it would make the profile %1 larger than "
                                      "%2 bytes, and a profile that large is not read.")
                           .arg(QString::fromStdString(m_profile.GetPath()))
                           .arg(kMaxProfileBytes));
    }
}

void CRecentFileList::Add(const QString& path) {
    if (path.isEmpty()) return;
    m_paths.removeAll(path);
    m_paths.prepend(path);
    while (m_paths.size() > m_nSize) m_paths.removeLast();
    WriteList();
}

void CRecentFileList::Remove(int index) {
    if (index < 0 || index >= m_paths.size()) return;
    m_paths.removeAt(index);
    WriteList();
}
