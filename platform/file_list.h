// The names of a file list ("--files-from"), read as they are asked for, so that a
// list on a pipe is converted while its writer goes on, and one that never ends (or
// a single endless line) costs no more memory than its longest name: a name longer
// than a path may be is counted through and passed over, never held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "base/limits.h"

class CFileListReader {
public:
    // Reads up to `size` bytes into `buffer`: the count, 0 at the end of the list, or
    // -1 with errno set.
    using ReadFunction = std::function<long(char* buffer, size_t size)>;

    // Names end in `separator` ('\n' or '\0'); the last may end at the end of the list.
    // Empty names (blank lines, doubled separators) are passed over.
    CFileListReader(ReadFunction read, char separator, size_t maxNameBytes = kMaxListNameBytes);
    // The list on an open descriptor, read with read(2) (EINTR retried); not closed.
    static ReadFunction FromDescriptor(int fd);

    enum class Step {
        name,     // the next name is in `name`
        tooLong,  // a name of TooLongBytes() bytes was passed over; `name` holds its first bytes
        end,      // the list is over
        failed,   // the list could not be read further (ReadError()); it is over
    };
    Step Next(std::string& name);

    // The bytes of the name the last tooLong step passed over.
    uint64_t TooLongBytes() const { return m_tooLongBytes; }
    // How many bytes of a passed-over name are kept to show which it was.
    static constexpr size_t kShownBytes = 64;
    // The errno of the failed step.
    int ReadError() const { return m_readError; }
    // Names and passed-over names so far, for messages ("name 3 of the list").
    uint64_t Count() const { return m_count; }

private:
    bool Fill();  // false at the end or on failure

    ReadFunction m_read;
    char m_separator;
    size_t m_maxNameBytes;
    char m_buffer[64 * 1024];
    size_t m_begin = 0, m_end = 0;  // the unread part of m_buffer
    bool m_over = false;
    int m_readError = 0;
    uint64_t m_tooLongBytes = 0;
    uint64_t m_count = 0;
};
