#include "cli/run_report.h"

#include <cerrno>

#include "cli/terminal_text.h"
#include "convert/refusal_reasons.h"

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
        case FileResult::tooLarge: return "too_large";
    }
    return "unknown";
}

namespace {

// A Fixed 16.16 value as a JSON number: whole values as integers, others with as
// many decimals as they need, up to four.
std::string FixedNumber(uint32_t fixed) {
    std::string text = std::to_string(fixed >> 16);
    const uint32_t fraction = static_cast<uint32_t>((uint64_t{fixed & 0xFFFF} * 10000 + 0x8000) >> 16);
    if (fraction == 0) return text;
    if (fraction >= 10000) return std::to_string((fixed >> 16) + 1);
    std::string digits = std::to_string(fraction);
    digits.insert(0, 4 - digits.size(), '0');
    while (digits.back() == '0') digits.pop_back();
    return text + "." + digits;
}

}  // namespace

std::string ReportLine(const FileOutcome& o) {
    std::string line = "{\"input\":" + JsonString(o.input);
    line += ",\"output\":" + (o.output.empty() ? std::string("null") : JsonString(o.output));
    line += ",\"result\":\"" + std::string(ResultName(o.result)) + "\"";
    line += ",\"message\":" + (o.message.empty() ? std::string("null") : JsonString(ExplainMessage(o.message)));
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
    line += ",\"version\":" + (o.version != 0 ? std::to_string(o.version) : std::string("null"));
    line += ",\"dpi\":";
    if (o.dpiX != 0 && o.dpiY != 0) {
        line += "{\"x\":" + FixedNumber(o.dpiX) + ",\"y\":" + FixedNumber(o.dpiY) + "}";
    } else {
        line += "null";
    }
    line += ",\"frame\":";
    if (o.hasFrame) {
        line += "{\"left\":" + std::to_string(o.frameLeft) + ",\"top\":" + std::to_string(o.frameTop) +
                ",\"right\":" + std::to_string(o.frameRight) + ",\"bottom\":" + std::to_string(o.frameBottom) + "}";
    } else {
        line += "null";
    }
    line += ",\"images\":" + std::to_string(o.images);
    line += ",\"codec\":" + (o.codec.empty() ? std::string("null") : JsonString(o.codec));
    line += ",\"warnings\":[";
    for (size_t i = 0; i < o.warnings.size(); ++i) line += (i == 0 ? "" : ",") + JsonString(o.warnings[i]);
    line += "]";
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

namespace {

std::string Counted(int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Seconds(int64_t milliseconds) {
    const int64_t tenths = (milliseconds + 50) / 100;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

}  // namespace

std::string SummaryText(const RunCounts& c) {
    std::string text = Counted(c.Total(), "picture", "pictures") + ": " + std::to_string(c.converted) + " converted, " +
                       std::to_string(c.convertedWithWarnings) + " converted with warnings, " +
                       std::to_string(c.kept) + " kept, " + Counted(c.notPictures, "not a picture", "not pictures") +
                       ", " + std::to_string(c.damaged) + " damaged, " + std::to_string(c.unreadable) + " unreadable";
    if (c.tooLarge > 0) text += ", " + std::to_string(c.tooLarge) + " too large";
    if (c.notDecoded > 0) text += ", " + std::to_string(c.notDecoded) + " not decoded";
    if (c.namesTaken > 0) text += ", " + Counted(c.namesTaken, "name taken", "names taken");
    if (c.notWritten > 0) text += ", " + std::to_string(c.notWritten) + " not written";
    return text + "; " + Seconds(c.milliseconds) + " s";
}

bool CRunReport::WriteSummary(const RunCounts& c) {
    if (m_file == nullptr) return false;
    const std::string line = "{\"summary\":{\"pictures\":" + std::to_string(c.Total()) +
                             ",\"converted\":" + std::to_string(c.converted) +
                             ",\"converted_with_warnings\":" + std::to_string(c.convertedWithWarnings) +
                             ",\"kept\":" + std::to_string(c.kept) +
                             ",\"not_pictures\":" + std::to_string(c.notPictures) +
                             ",\"damaged\":" + std::to_string(c.damaged) +
                             ",\"unreadable\":" + std::to_string(c.unreadable) +
                             ",\"too_large\":" + std::to_string(c.tooLarge) +
                             ",\"not_decoded\":" + std::to_string(c.notDecoded) +
                             ",\"names_taken\":" + std::to_string(c.namesTaken) +
                             ",\"not_written\":" + std::to_string(c.notWritten) +
                             ",\"milliseconds\":" + std::to_string(c.milliseconds) + "}}\n";
    return std::fwrite(line.data(), 1, line.size(), m_file) == line.size() && std::fflush(m_file) == 0;
}

bool CRunReport::Write(const FileOutcome& outcome) {
    if (m_file == nullptr) return false;
    const std::string line = ReportLine(outcome);
    return std::fwrite(line.data(), 1, line.size(), m_file) == line.size() && std::fflush(m_file) == 0;
}
