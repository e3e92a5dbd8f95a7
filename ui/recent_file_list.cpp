#include "ui/recent_file_list.h"

#include "platform/profile.h"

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
    // The section is rewritten whole so that no entry of a longer old list lingers.
    // A profile that cannot be written costs only the list; nothing is reported.
    m_profile.RemoveSection(kSection);
    for (int i = 0; i < m_paths.size(); ++i) m_profile.WriteProfileString(kSection, EntryKey(i), m_paths[i].toStdString());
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
