// Tests that speak of results by the numbers users see ("File Invalid 12", cause
// 13) name the typed result of that number with these.
#pragma once

#include <gtest/gtest.h>

#include "base/result_codes.h"

namespace testsupport {

inline ScanResult ScanNumbered(int number) {
    ScanResult result = ScanResult::kScanOk;
    if (!ScanResultOfNumber(number, result)) ADD_FAILURE() << "no scanner result is numbered " << number;
    return result;
}

inline FileCause CauseNumbered(int number) {
    for (int i = 0; i <= static_cast<int>(FileCause::diskFull); ++i)
        if (UserNumber(static_cast<FileCause>(i)) == number) return static_cast<FileCause>(i);
    ADD_FAILURE() << "no file-error cause is numbered " << number;
    return FileCause::none;
}

}  // namespace testsupport

using testsupport::CauseNumbered;
using testsupport::ScanNumbered;
