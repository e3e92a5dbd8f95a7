#include "platform/replacing_file.h"

CReplacingFile::CReplacingFile(const std::string& folder, const std::string& stem) {
    m_file.CreateUniqueIn(folder, stem);
    m_strTempPath = m_file.GetFilePath();
}

CReplacingFile::~CReplacingFile() {
    if (m_strTempPath.empty()) return;
    m_file.Abort();
    try {
        CFile::Remove(m_strTempPath);
    } catch (const CFileException&) {
        // Nothing more can be done; the error that ended the writing is the one reported.
    }
}

void CReplacingFile::Commit(const std::string& finalPath) {
    m_file.Close();
    CFile::Rename(m_strTempPath, finalPath);
    m_strTempPath.clear();
}
