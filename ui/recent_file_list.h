// The list of the most recently opened files, most recent first, kept in the
// profile's section "Recent File List" as File1, File2, ... and written back at
// every change, so that it survives however the program ends.
#pragma once

#include <QString>
#include <QStringList>

class CProfile;

class CRecentFileList {
public:
    CRecentFileList(CProfile& profile, int size);

    void ReadList();
    void WriteList();

    // Puts `path` first (moving it up when already listed) and drops the oldest
    // entry beyond the size; then writes the list.
    void Add(const QString& path);
    void Remove(int index);

    int GetSize() const { return m_nSize; }
    const QStringList& Paths() const { return m_paths; }

    static constexpr const char* kSection = "Recent File List";

private:
    CProfile& m_profile;
    int m_nSize;
    QStringList m_paths;
    bool m_bToldTooLarge = false;  // the refused write of a too-large profile was reported
};
