#pragma once

// The condition values of a goods-receipt job as the report window sends
// them, for tests and measurements that need a job's data.

#include <string>

#include "platform/core/Variant.h"

namespace pvqr82s::test {

/* Every receipt and supplier with a document date from From to To
   (yyyymmdd), every approval and closing status, prices shown, no footer
   or sign-off, date type 1, printed on PrintDate ("" = today). Texts as GB
   byte strings. */
platform::Variant AllReceiptsValues(const std::string& from, const std::string& to,
                                    const std::string& printDate = "");

}  // namespace pvqr82s::test
