// The --report file: one JSON object per input, one per line, written and flushed
// as each file is done, so that a run of millions of files can be checked, merged
// with the reports of other machines and resumed (with --no-clobber) from it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "convert/conversion_host.h"

// What a run's pictures came to, as the summary line and the report's last line say.
struct RunCounts {
    int converted = 0;
    int convertedWithWarnings = 0;
    int kept = 0;
    int notPictures = 0;
    int damaged = 0;
    int unreadable = 0;
    int tooLarge = 0;
    int notDecoded = 0;
    int namesTaken = 0;
    int notWritten = 0;
    int64_t milliseconds = 0;
    int Total() const {
        return converted + convertedWithWarnings + kept + notPictures + damaged + unreadable + tooLarge + notDecoded +
               namesTaken + notWritten;
    }
};

// "12 pictures: 9 converted, 1 converted with warnings, 1 kept, 1 not a picture, 0
// damaged, 0 unreadable; 2.4 s", with "N too large", "N names taken" and "N not
// written" before the time where there are any ("N not decoded": drawings without
// a bitmap, codecs not decoded here).
std::string SummaryText(const RunCounts& counts);

// The name of a result in the report and in messages: "converted", "trimmed",
// "skipped", "invalid", "duplicate", "unreadable", "write_failed", "out_of_memory".
const char* ResultName(FileResult result);

// {"input": ..., "output": ... or null, "result": ..., "message": ... or null,
//  "width": ..., "height": ..., "bits": ..., "bands": ..., "bytes_written": ...,
//  "milliseconds": ..., "container": ... or null, "fork": ... or null,
//  "resource": {"type": ..., "id": ..., "name": ... or null} or null,
//  "version": 1 or 2 or null, "dpi": {"x": ..., "y": ...} or null,
//  "frame": {"left": ..., "top": ..., "right": ..., "bottom": ...} or null,
//  "images": ..., "codec": ... or null, "warnings": [...]} on one line.
std::string ReportLine(const FileOutcome& outcome);

class CRunReport {
public:
    CRunReport() = default;
    ~CRunReport();
    CRunReport(const CRunReport&) = delete;
    CRunReport& operator=(const CRunReport&) = delete;

    // Creates or empties the file; false with errno's value in osError when it cannot.
    bool Open(const std::string& path, int& osError);
    bool IsOpen() const { return m_file != nullptr; }
    // False when the line could not be written (the disk is full, say).
    bool Write(const FileOutcome& outcome);
    // The last line: {"summary": {...}} with the run's counts and time.
    bool WriteSummary(const RunCounts& counts);

private:
    std::FILE* m_file = nullptr;
};
