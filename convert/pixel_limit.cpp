#include "convert/pixel_limit.h"

#include "base/whole_number.h"

bool ParsePixelLimit(const std::string& text, int64_t& limit) { return ParseWholeNumber(text, 1, kMaxPixelLimit, limit); }

int64_t PixelLimitOf(const std::string& profileValue) {
    int64_t limit = kDefaultMaxPixels;
    return ParsePixelLimit(profileValue, limit) ? limit : kDefaultMaxPixels;
}
