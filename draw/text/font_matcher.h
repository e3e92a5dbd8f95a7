// The one place that asks fontconfig which font file draws a family.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "draw/text/mac_font_map.h"

struct FontMatch {
    std::string file;
    int index = 0;        // face within the file
    std::string family;   // the family as the font names it
    bool bold = false;    // the file's own weight is bold (or heavier)
    bool italic = false;  // the file's own slant is italic or oblique
};

struct FontRequest {
    bool bold = false;
    bool italic = false;
    bool japanese = false;  // prefer fonts that cover Japanese
    bool type1 = false;     // prefer a Type 1 file (whose built-in encoding is kept)
};

// Owns its own fontconfig configuration (loaded on first use), so two decodes never
// share state.
class FontMatcher {
public:
    FontMatcher();
    ~FontMatcher();
    FontMatcher(const FontMatcher&) = delete;
    FontMatcher& operator=(const FontMatcher&) = delete;

    // The installed family of this name, or nothing: fontconfig's substitutes for a
    // missing family do not count.
    std::optional<FontMatch> Family(std::string_view family, const FontRequest& request);
    // The family fontconfig chooses for a generic kind; nothing only when the machine
    // has no fonts at all.
    std::optional<FontMatch> Generic(GenericFamily generic, const FontRequest& request);

    // A font of the generic kind that has a glyph for the character, for the odd
    // character the run's own font lacks; nothing when no installed font has it.
    std::optional<FontMatch> Covering(char32_t code, GenericFamily generic, const FontRequest& request);

private:
    std::optional<FontMatch> Match(std::string_view family, const FontRequest& request, bool exact,
                                   char32_t code = 0);
    void* m_config = nullptr;  // FcConfig
    bool m_loaded = false;
};
