#include "cli/picture_list.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "cli/terminal_text.h"
#include "convert/convert_file.h"
#include "convert/mac_pictures.h"
#include "convert/refusal_reasons.h"
#include "mac/mac_text.h"
#include "platform/file.h"

namespace {

struct Entry {
    std::string container;
    std::string fork;
    const MacPicture* picture = nullptr;  // null for a plain file
    int32_t size = 0;
    PictureSummary summary;
};

std::string TextLine(const std::string& path, const Entry& e) {
    std::string line = ShownName(path) + ": " + e.container + ", " + e.fork + " fork";
    if (e.picture != nullptr && e.picture->fork == PictureFork::kResource) {
        line += ", " + MacTypeText(e.picture->type) + " " + std::to_string(e.picture->id);
        if (e.picture->hasName) line += " \"" + ShownName(e.picture->name) + "\"";
    }
    line += ", " + std::to_string(e.size) + " bytes, " + std::to_string(e.summary.width) + " x " +
            std::to_string(e.summary.height) + ", " + e.summary.holds;
    return line + "\n";
}

std::string JsonLine(const std::string& path, const Entry& e) {
    const bool resource = e.picture != nullptr && e.picture->fork == PictureFork::kResource;
    std::string line = "{\"input\":" + JsonString(path) + ",\"container\":" + JsonString(e.container) +
                       ",\"fork\":" + JsonString(e.fork);
    line += ",\"type\":" + (resource ? JsonString(MacTypeText(e.picture->type)) : std::string("null"));
    line += ",\"id\":" + (resource ? std::to_string(e.picture->id) : std::string("null"));
    line += ",\"name\":" + (resource && e.picture->hasName ? JsonString(e.picture->name) : std::string("null"));
    line += ",\"bytes\":" + std::to_string(e.size);
    line += ",\"width\":" + std::to_string(e.summary.width) + ",\"height\":" + std::to_string(e.summary.height);
    line += ",\"bits\":" + std::to_string(e.summary.bits) + ",\"bands\":" + std::to_string(e.summary.bands);
    line += ",\"holds\":" + JsonString(e.summary.holds) + "}\n";
    return line;
}

void Say(const std::string& path, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", ShownName(path).c_str(), ShownName(ExplainMessage(message)).c_str());
}

}  // namespace

ExitStatus ListPictures(const std::vector<ConversionInput>& inputs, std::FILE* text, std::FILE* json) {
    ExitStatus status = ExitStatus::kExitConverted;
    for (const ConversionInput& input : inputs) {
        const std::string& path = input.path;
        MacPictureFile mac;
        try {
            mac = ReadMacPictures(path);
        } catch (const CFileException& e) {
            Say(path, FileExceptionMessage(e.m_cause));
            status = ExitStatus::kExitStopped;
            continue;
        }
        std::vector<Entry> entries;
        const bool plain = mac.container == MacContainer::kNone && mac.appleDoublePath.empty();
        if (plain) {
            // A plain file is listed as the converter reads it, picture or not.
            Entry e;
            e.container = "plain file";
            e.fork = "data";
            e.size = static_cast<int32_t>(mac.fileBytes.size());
            e.summary = SummarizePicture(mac.fileBytes.data(), e.size);
            if (e.summary.scan != kScanOk && e.summary.holds != "drawing (no bitmap)") {
                // What the file is, as a conversion would say it (no pixel limit here).
                Say(path, RefusalMessage(e.summary.scan, mac.fileBytes.data(), mac.fileBytes.size(), 0, 0, INT64_MAX,
                                         std::string()));
                if (status == ExitStatus::kExitConverted) status = ExitStatus::kExitInvalidPicture;
                continue;
            }
            entries.push_back(e);
        }
        for (const std::string& error : mac.errors) {
            Say(path, error);
            if (status == ExitStatus::kExitConverted) status = ExitStatus::kExitInvalidPicture;
        }
        for (const MacPicture& picture : mac.pictures) {
            if (plain) break;
            Entry e;
            const bool beside = mac.container == MacContainer::kNone;
            e.container = beside && picture.fork == PictureFork::kResource
                              ? MacContainerTitle(MacContainer::kAppleDouble, mac.appleDouble.version)
                          : beside ? "plain file"
                                   : MacContainerTitle(mac.container, mac.version);
            e.fork = picture.fork == PictureFork::kData ? "data" : "resource";
            e.picture = &picture;
            e.size = picture.size;
            e.summary = SummarizePicture(picture.data, picture.size);
            entries.push_back(e);
        }
        if (entries.empty() && mac.errors.empty()) {
            std::string what = MacContainerTitle(mac.container, mac.version);
            if (mac.hasFinderInfo) what += ", type '" + MacTypeText(mac.type) + "'";
            Say(path, "no PICT picture in it (" + what + ")");
            if (status == ExitStatus::kExitConverted) status = ExitStatus::kExitInvalidPicture;
        }
        for (const Entry& e : entries) {
            const std::string line = TextLine(path, e);
            std::fputs(line.c_str(), text);
            if (json != nullptr) std::fputs(JsonLine(path, e).c_str(), json);
        }
    }
    return status;
}
