#include "cli/run_report.h"

#include <cerrno>

#include "cli/terminal_text.h"

const char* ResultName(FileResult result) {
    switch (result) {
        case FileResult::converted: return "converted";
        case FileResult::trimmedAway: return "trimmed";
        case FileResult::skipped: return "skipped";
        case FileResult::invalid: return "invalid";
        case FileResult::noPictureData: return "no_picture_data";
        case FileResult::duplicate: return "duplicate";
        case FileResult::unreadable: return "unreadable";
        case FileResult::writeFailed: return "write_failed";
        case FileResult::outOfMemory: return "out_of_memory";
    }
    return "unknown";
}

std::string ReportLine(const FileOutcome& o) {
    std::string line = "{\"input\":" + JsonString(o.input);
    line += ",\"output\":" + (o.output.empty() ? std::string("null") : JsonString(o.output));
    line += ",\"result\":\"" + std::string(ResultName(o.result)) + "\"";
    line += ",\"message\":" + (o.message.empty() ? std::string("null") : JsonString(o.message));
    line += ",\"width\":" + std::to_string(o.width);
    line += ",\"height\":" + std::to_string(o.height);
    line += ",\"bits\":" + std::to_string(o.bits);
    line += ",\"bands\":" + std::to_string(o.bands);
    line += ",\"bytes_written\":" + std::to_string(o.bytesWritten);
    line += ",\"milliseconds\":" + std::to_string(o.milliseconds);
    line += ",\"container\":" + (o.container.empty() ? std::string("null") : JsonString(o.container));
    line += ",\"fork\":" + (o.fork.empty() ? std::string("null") : JsonString(o.fork));
    line += ",\"resource\":";
    if (o.hasResource) {
        line += "{\"type\":" + JsonString(o.resourceType) + ",\"id\":" + std::to_string(o.resourceId) +
                ",\"name\":" + (o.resourceHasName ? JsonString(o.resourceName) : std::string("null")) + "}";
    } else {
        line += "null";
    }
    return line + "}\n";
}

CRunReport::~CRunReport() {
    if (m_file != nullptr) std::fclose(m_file);
}

bool CRunReport::Open(const std::string& path, int& osError) {
    m_file = std::fopen(path.c_str(), "we");
    osError = m_file == nullptr ? errno : 0;
    return m_file != nullptr;
}

bool CRunReport::Write(const FileOutcome& outcome) {
    if (m_file == nullptr) return false;
    const std::string line = ReportLine(outcome);
    return std::fwrite(line.data(), 1, line.size(), m_file) == line.size() && std::fflush(m_file) == 0;
}
