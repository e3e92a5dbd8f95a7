#include "platform/file_list.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

CFileListReader::CFileListReader(ReadFunction read, char separator, size_t maxNameBytes)
    : m_read(std::move(read)), m_separator(separator), m_maxNameBytes(maxNameBytes) {}

CFileListReader::ReadFunction CFileListReader::FromDescriptor(int fd) {
    return [fd](char* buffer, size_t size) -> long {
        for (;;) {
            const ssize_t n = ::read(fd, buffer, size);
            if (n >= 0 || errno != EINTR) return static_cast<long>(n);
        }
    };
}

bool CFileListReader::Fill() {
    if (m_over) return false;
    const long n = m_read(m_buffer, sizeof m_buffer);
    if (n <= 0) {
        if (n < 0) m_readError = errno != 0 ? errno : EIO;
        m_over = true;
        return false;
    }
    m_begin = 0;
    m_end = std::min(static_cast<size_t>(n), sizeof m_buffer);
    return true;
}

CFileListReader::Step CFileListReader::Next(std::string& name) {
    name.clear();
    uint64_t length = 0;  // of the name so far, also past what is kept
    for (;;) {
        if (m_begin == m_end && !Fill()) {
            // The last name may end with the list rather than with a separator; a read
            // error drops the name it cut short, which may be only part of one.
            if (m_readError != 0) {
                name.clear();
                return Step::failed;
            }
            break;
        }
        const char* from = m_buffer + m_begin;
        const void* found = std::memchr(from, m_separator, m_end - m_begin);
        const size_t piece = found != nullptr ? static_cast<size_t>(static_cast<const char*>(found) - from)
                                              : m_end - m_begin;
        // Only as much as a name may hold is kept (and a few bytes of a longer one).
        const size_t limit = length <= m_maxNameBytes ? m_maxNameBytes + 1 - static_cast<size_t>(length) : 0;
        name.append(from, std::min(piece, limit));
        length += piece;
        m_begin += piece;
        if (found == nullptr) continue;
        ++m_begin;  // the separator
        if (length == 0) continue;  // an empty name
        break;
    }
    if (length == 0) return m_readError != 0 ? Step::failed : Step::end;
    ++m_count;
    if (length > m_maxNameBytes) {
        m_tooLongBytes = length;
        name.resize(std::min(name.size(), kShownBytes));
        return Step::tooLong;
    }
    return Step::name;
}
