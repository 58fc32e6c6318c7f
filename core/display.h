#pragma once

#include <cstdint>
#include <string>

#include "core/types.h"
#include "security/runtime/types.h"

namespace orvelle {

// The display helpers shared by the views, the detail panel, the
// notifications and the reports. Texts are translated into the current
// language.

TRGBColor StatusColor(TCertStatus status);
// "OK", "Expiring Soon", ... "Checking..."; "Unknown" for a value outside the
// enumeration.
std::string StatusText(TCertStatus status);
// The colour of a grade letter; grey for NoGrade and anything else.
TRGBColor GradeColor(char grade);
// "Expired" below 0, "Today", "1 day", else "%d days".
std::string DaysLeftText(int32_t days);
// The days text of a certificate whose validity has not begun: "Not yet
// valid".
std::string NotYetValidText();
// Its expiry text, with the start date as FormatExpiryDate writes it: "Not
// yet valid (from 5 Mar 2026)".
std::string NotYetValidFromText(TDateTime notBefore);
// "d mmm yyyy": day without leading zero, the locale's short month name,
// four-digit year ("5 Mar 2026"); empty for a value beyond the calendar
// (kFirstDateTime .. kLastDateTime) or not a number.
std::string FormatExpiryDate(TDateTime value);
// "d mmm yyyy hh:nn": FormatExpiryDate and the 24-hour time ("5 Mar 2026
// 09:07"); empty where FormatExpiryDate is.
std::string FormatDateTimeMinutes(TDateTime value);

}  // namespace orvelle
