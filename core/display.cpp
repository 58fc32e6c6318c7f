#include "core/display.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "core/i18n/language.h"
#include "security/runtime/date_time.h"
#include "security/runtime/exceptions.h"
#include "security/runtime/utf8.h"

namespace orvelle {

namespace {

constexpr TRGBColor kGreen = TRGBColor::FromRGB(0x63BE1E);
constexpr TRGBColor kGrey = TRGBColor::FromRGB(0x8C8C8C);
constexpr TRGBColor kRed = TRGBColor::FromRGB(0xEF4444);

constexpr const char* kEnglishMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

TRGBColor StatusColor(TCertStatus status) {
  switch (status) {
    case TCertStatus::csOK:
      return kGreen;
    case TCertStatus::csExpiring:
      return TRGBColor::FromRGB(0xFFC61A);
    case TCertStatus::csExpired:
      return TRGBColor::FromRGB(0xE75329);
    case TCertStatus::csChainError:
    case TCertStatus::csMismatch:
    case TCertStatus::csUnreachable:
    case TCertStatus::csTLSError:
      return kRed;
    case TCertStatus::csChecking:
      return TRGBColor::FromRGB(0x19BEC4);
    case TCertStatus::csPending:
      break;
  }
  return kGrey;
}

std::string StatusText(TCertStatus status) {
  const char* text = "Unknown";
  switch (status) {
    case TCertStatus::csOK:
      // Not the button's word: many languages say "fine" for a certificate
      // and "confirm" for a button.
      return GetLanguage().TranslateIn("status", "OK");
    case TCertStatus::csExpiring:
      text = "Expiring Soon";
      break;
    case TCertStatus::csExpired:
      text = "Expired";
      break;
    case TCertStatus::csChainError:
      text = "Chain Error";
      break;
    case TCertStatus::csMismatch:
      text = "Mismatch";
      break;
    case TCertStatus::csUnreachable:
      text = "Unreachable";
      break;
    case TCertStatus::csTLSError:
      text = "TLS Error";
      break;
    case TCertStatus::csPending:
      text = "Pending";
      break;
    case TCertStatus::csChecking:
      text = "Checking...";
      break;
  }
  return GetLanguage().Translate(text);
}

TRGBColor GradeColor(char grade) {
  switch (grade) {
    case 'A':
      return kGreen;
    case 'B':
      return TRGBColor::FromRGB(0x84CC16);
    case 'C':
      return TRGBColor::FromRGB(0xEAB308);
    case 'D':
      return TRGBColor::FromRGB(0xF97316);
    case 'F':
      return kRed;
    default:
      return kGrey;
  }
}

std::string DaysLeftText(int32_t days) {
  const TLanguage& language = GetLanguage();
  if (days < 0) return language.Translate("Expired");
  if (days == 0) return language.Translate("Today");
  if (days == 1) return language.Translate("1 day");
  return FormatMessage(language.Translate("%d days"), {static_cast<long long>(days)});
}

std::string NotYetValidText() {
  return GetLanguage().Translate("Not yet valid");
}

std::string NotYetValidFromText(TDateTime notBefore) {
  return FormatMessage(GetLanguage().Translate("Not yet valid (from %s)"),
                       {FormatExpiryDate(notBefore)});
}

std::string FormatExpiryDate(TDateTime value) {
  // The calendar's seconds only: the zone conversion holds every date of a
  // certificate to them, so what lies beyond came from nowhere sound, and a
  // fraction past the last second would round into year 10000.
  if (!(value >= kFirstDateTime && value <= kLastDateTime)) return {};
  const TDateTimeParts parts = DecodeDateTime(value);
  std::tm tm{};
  tm.tm_year = parts.Year - 1900;
  tm.tm_mon = parts.Month - 1;
  tm.tm_mday = parts.Day;
  // The month name follows LC_TIME, like the rest of the program's dates. A
  // locale with a legacy code page would hand back bytes that are not UTF-8;
  // the English name is better than broken text then.
  char month[64];
  std::string monthName;
  if (std::strftime(month, sizeof month, "%b", &tm) != 0 && IsValidUtf8(month)) {
    monthName = month;
  } else if (parts.Month >= 1 && parts.Month <= 12) {
    monthName = kEnglishMonths[parts.Month - 1];
  }
  char text[32];
  std::snprintf(text, sizeof text, "%d ", parts.Day);
  std::string result = text + monthName;
  std::snprintf(text, sizeof text, " %04d", parts.Year);
  return result + text;
}

std::string FormatDateTimeMinutes(TDateTime value) {
  std::string date = FormatExpiryDate(value);
  if (date.empty()) return date;
  const TDateTimeParts parts = DecodeDateTime(value);
  char time[16];
  std::snprintf(time, sizeof time, " %02d:%02d", parts.Hour, parts.Minute);
  return date + time;
}

}  // namespace orvelle
