#include "ui/views/detail_pages.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/check/grading.h"
#include "core/display.h"
#include "core/i18n/language.h"
#include "html/base/line_break.h"
#include "security/runtime/exceptions.h"
#include "security/runtime/utf8.h"
#include "ui/page_helpers.h"
#include "ui/readable_colors.h"
#include "ui/translation.h"

namespace orvelle {

namespace {

std::string Hex(TRGBColor color) {
  return ColorToHex(ColorFromRGB(color.R, color.G, color.B));
}

// Each channel moved by its amount, limited to 0 and 255.
TRGBColor Shifted(TRGBColor c, int r, int g, int b) {
  auto shift = [](uint8_t channel, int amount) {
    return static_cast<uint8_t>(std::clamp(channel + amount, 0, 255));
  };
  return {shift(c.R, r), shift(c.G, g), shift(c.B, b)};
}

// Text from outside the program (an address, a check's error, a
// certificate's names) may hold one word far wider than the panel, which does
// not scroll sideways: a table with such a word in a cell grows past the
// panel and pushes its other columns out of reach. A word longer than
// kLongWord characters may therefore break after each character that ends a
// part of it (the dot between the labels of a name, ...) and, where it has
// none, after every kWordPiece characters; the line breaks there only when
// the word would overflow. Shorter words stay as they are, so a text without
// a long word lays out as it always did.
constexpr size_t kLongWord = 24;
constexpr size_t kWordPiece = 10;
constexpr std::string_view kPartEnds = ":./-_,;=@";

// A fingerprint or serial number is bytes in hexadecimal, often joined by
// colons: a word of any length with no other place to break, so it may
// break after each colon however short it is.
enum class TPartBreaks { InLongWords, InEveryWord };

bool IsSpaceByte(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The byte length of the character of escaped text at At: a character
// reference ("&amp;") or a UTF-8 sequence, which HtmlEscape makes well formed.
size_t EscapedCharLength(std::string_view html, size_t at) {
  if (html[at] == '&') {
    const size_t end = html.find(';', at);
    if (end != std::string_view::npos) return end + 1 - at;
  }
  size_t n = 1;
  while (at + n < html.size() && (static_cast<unsigned char>(html[at + n]) & 0xC0) == 0x80) ++n;
  return n;
}

bool IsPartEnd(std::string_view character) {
  return character.size() == 1 && kPartEnds.find(character[0]) != std::string_view::npos;
}

// The line-breaking traits of one character of escaped text; a character
// reference stands for punctuation that no rule keeps with its neighbours.
TLineBreakTraits TraitsOf(std::string_view character) {
  if (character[0] == '&') return TLineBreakTraits();
  size_t at = 0;
  return LineBreakTraitsOf(DecodeUtf8(character, at));
}

// What is drawn as one with the character before it: a combining mark, a
// joiner, an emoji's skin tone.
bool JoinsTheOneBefore(TLineBreakTraits t) {
  return t.CombiningMark() || (t.NoBreakBefore() && (t.NoBreakAfter() || t.Ideographic()));
}

// A joiner: drawn as one with the character after it too.
bool JoinsTheOneAfter(TLineBreakTraits t) {
  return t.NoBreakBefore() && t.NoBreakAfter();
}

// One word of escaped text (no spaces in it).
void AddBreakableWord(std::string& out, std::string_view word, TPartBreaks partBreaks) {
  size_t characters = 0;
  for (size_t at = 0; at < word.size(); at += EscapedCharLength(word, at)) ++characters;
  const bool longWord = characters > kLongWord;
  if (!longWord && partBreaks == TPartBreaks::InLongWords) {
    out += word;
    return;
  }
  size_t piece = 0;
  TLineBreakTraits before;
  for (size_t at = 0; at < word.size();) {
    const std::string_view character = word.substr(at, EscapedCharLength(word, at));
    at += character.size();
    const TLineBreakTraits traits = TraitsOf(character);
    // A piece never ends inside what is drawn as one character (a letter
    // and its marks, an emoji of several code points): it waits for the end.
    if (longWord && piece >= kWordPiece && !JoinsTheOneBefore(traits) &&
        !JoinsTheOneAfter(before)) {
      out += "<wbr>";
      piece = 0;
    }
    before = traits;
    out += character;
    ++piece;
    if (IsPartEnd(character) && at < word.size()) {
      out += "<wbr>";
      piece = 0;
    }
  }
}

// HtmlEscape of Text, its words breakable as above.
std::string BreakableHtml(std::string_view text,
                          TPartBreaks partBreaks = TPartBreaks::InLongWords) {
  const std::string html = HtmlEscape(text);
  std::string out;
  out.reserve(html.size());
  size_t at = 0;
  while (at < html.size()) {
    if (IsSpaceByte(html[at])) {
      out += html[at++];
      continue;
    }
    size_t end = at;
    while (end < html.size() && !IsSpaceByte(html[end])) ++end;
    AddBreakableWord(out, std::string_view(html).substr(at, end - at), partBreaks);
    at = end;
  }
  return out;
}

void AddFieldRowHtml(std::string& out, std::string_view label, std::string_view valueHtml) {
  out += "<tr><td class=\"label\">";
  out += HtmlEscape(Tr(label));
  out += "</td><td>";
  out += valueHtml;
  out += "</td></tr>";
}

void AddFieldRow(std::string& out, std::string_view label, std::string_view value) {
  AddFieldRowHtml(out, label, BreakableHtml(value));
}

void AddFieldRowIfAny(std::string& out, std::string_view label, std::string_view value) {
  if (!value.empty()) AddFieldRow(out, label, value);
}

void AddHexRowIfAny(std::string& out, std::string_view label, std::string_view value) {
  if (!value.empty()) AddFieldRowHtml(out, label, BreakableHtml(value, TPartBreaks::InEveryWord));
}

std::string JoinSans(std::string_view sans) {
  std::string out;
  for (char c : sans) {
    if (c == ',') {
      out += ", ";
    } else {
      out += c;
    }
  }
  return out;
}

std::string KeyText(const std::string& algorithm, int32_t size) {
  return algorithm + " " + std::to_string(size) + " bit";
}

void AddHeader(std::string& out, const THostSnapshot& s) {
  out += "<div class=\"header\"><span class=\"hostname\"><span class=\"dot\" style=\"background: ";
  out += Hex(StatusColor(s.Status));
  out += ";\"></span> ";
  out += HtmlEscape(s.GetDisplayName());
  if (!s.DisplayName.empty() && !s.Address.empty()) {
    out += " (";
    out += HtmlEscape(s.GetHostText());
    out += ")";
  }
  out += "</span>";
  if (s.Grade != NoGrade) {
    out += "<span class=\"grade\" style=\"background: ";
    out += Hex(GradeColor(s.Grade));
    out += ";\">";
    out += HtmlEscape(std::string(1, s.Grade));
    out += "</span><span class=\"explanation\">";
    out +=
        HtmlEscape(GradeExplanation(s.Grade, s.Certificate(), s.Status, s.DaysLeft(), s.Chain()));
    out += "</span>";
  }
  out += "</div>";
}

// Both tabs take the keyboard focus (Tab reaches them, Enter or Space
// switches to the focused one), so the history is in reach without a mouse.
void AddTabs(std::string& out, bool historyTabActive) {
  out += historyTabActive
             ? "<div class=\"tabs\"><div id=\"tab-cert\" class=\"tab\" tabindex=\"0\">"
             : "<div class=\"tabs\"><div id=\"tab-cert\" class=\"tab active\" tabindex=\"0\">";
  out += HtmlEscape(Tr("Certificate"));
  out += historyTabActive ? "</div><div id=\"tab-history\" class=\"tab active\" tabindex=\"0\">"
                          : "</div><div id=\"tab-history\" class=\"tab\" tabindex=\"0\">";
  out += HtmlEscape(Tr("History"));
  out += "</div></div>";
}

void AddCertificateTab(std::string& out, const THostSnapshot& s, const TDetailPageColors& colors) {
  out += "<div class=\"section-head\">";
  out += HtmlEscape(Tr("Certificate"));
  out += "</div><table class=\"fields\">";
  const TCertificateInfo& c = s.Certificate();
  AddFieldRowIfAny(out, "Subject", c.SubjectCN);
  AddFieldRowIfAny(out, "Issuer", c.Issuer);
  AddFieldRowIfAny(out, "SANs", JoinSans(c.SANs));
  AddHexRowIfAny(out, "Serial", c.SerialNumber);
  if (c.NotBefore != 0) AddFieldRow(out, "Valid from", FormatDateTimeMinutes(c.NotBefore));
  if (c.NotAfter != 0) {
    const int32_t days = s.DaysLeft();
    const bool notYetValid = s.IsNotYetValid();
    const std::string value = FormatDateTimeMinutes(c.NotAfter) + " (" +
                              (notYetValid ? NotYetValidText() : DaysLeftText(days)) + ")";
    // Not valid yet is refused as expired is, and coloured so.
    const std::string* color = notYetValid || days < 8 ? &colors.Urgent
                               : days <= 30            ? &colors.Warning
                                                       : nullptr;
    if (color == nullptr) {
      AddFieldRow(out, "Valid to", value);
    } else {
      out += "<tr><td class=\"label\">";
      out += HtmlEscape(Tr("Valid to"));
      out += "</td><td><span style=\"color: ";
      out += *color;
      out += ";\">";
      out += HtmlEscape(value);
      out += "</span></td></tr>";
    }
  }
  AddHexRowIfAny(out, "Fingerprint", c.Fingerprint);
  if (!c.KeyAlgorithm.empty()) AddFieldRow(out, "Key", KeyText(c.KeyAlgorithm, c.KeySize));
  AddFieldRowIfAny(out, "TLS version", c.TLSVersion);
  AddFieldRowIfAny(out, "Cipher", c.CipherSuite);
  out += "</table>";
  if (!s.Chain().empty()) {
    std::string chain;
    for (auto it = s.Chain().rbegin(); it != s.Chain().rend(); ++it) {
      if (!chain.empty()) chain += " \u25B6 ";
      chain += it->Subject;
    }
    out += "<div class=\"section-head\">";
    out += HtmlEscape(Tr("Certificate Chain"));
    out += "</div><div style=\"padding: 2px 8px;\">";
    out += BreakableHtml(chain);
    out += "</div>";
  }
  if (!s.LastError.empty()) {
    out += "<div class=\"error-head\">";
    out += HtmlEscape(Tr("Error"));
    out += "</div><div class=\"error-text\">";
    out += BreakableHtml(s.LastError);
    out += "</div>";
  }
}

// A line of muted text in the middle of the tab.
void AddNote(std::string& out, const std::string& text) {
  out += "<div class=\"no-host\">";
  out += HtmlEscape(text);
  out += "</div>";
}

void AddHistoryTab(std::string& out, const std::vector<TCheckHistoryRecord>& history,
                   const std::string& note) {
  if (!note.empty()) {
    AddNote(out, note);
    return;
  }
  if (history.empty()) {
    AddNote(out, Tr("No history available"));
    return;
  }
  out += "<table class=\"history\"><tr><th>";
  bool first = true;
  for (const char* head : {"Grade", "Status", "Subject", "First seen", "Last seen", "Checks"}) {
    if (!first) out += "</th><th>";
    first = false;
    out += HtmlEscape(Tr(head));
  }
  out += "</th></tr>";
  for (size_t i = 0; i < history.size(); ++i) {
    const TCheckHistoryRecord& r = history[i];
    out += "<tr id=\"hist-";
    out += std::to_string(i);
    out +=
        "\" style=\"cursor: pointer;\"><td class=\"grade-cell\"><span class=\"dot\" "
        "style=\"background: ";
    out += Hex(GradeColor(r.Grade));
    out += ";\"></span> ";
    if (r.Grade != NoGrade) out += HtmlEscape(std::string(1, r.Grade));
    out += "</td><td>";
    const bool showError = r.Grade == NoGrade && !r.ErrorMessage.empty();
    out += BreakableHtml(showError ? r.ErrorMessage : StatusText(r.Status));
    out += "</td><td>";
    out += BreakableHtml(r.SubjectCN);
    out += "</td><td class=\"date-cell\">";
    out += HtmlEscape(FormatDateTimeMinutes(r.FirstSeen));
    out += "</td>";
    if (r.LastSeen != r.FirstSeen) {
      out += "<td class=\"date-cell\">";
      out += HtmlEscape(FormatDateTimeMinutes(r.LastSeen));
      out += "</td>";
    } else {
      out += "<td class=\"date-cell\"></td>";
    }
    out += "<td style=\"text-align: right;\">";
    out += std::to_string(r.CheckCount);
    out += "</td></tr>";
  }
  out += "</table>";
}

std::string PageStart(const TGraphColorScheme& scheme) {
  return "<html><head><style>" + DetailStyleSheet(scheme) + "</style></head><body>";
}

}  // namespace

bool IsLightScheme(const TGraphColorScheme& scheme) {
  const TRGBColor c = RGBOfColor(scheme.Background());
  return (c.R + c.G + c.B) / 3 > 127;
}

TDetailPageColors DetailPageColors(const TGraphColorScheme& scheme) {
  const TRGBColor background = RGBOfColor(scheme.Background());
  const bool light = IsLightScheme(scheme);
  // Hover and card lie close to the page: on white they are #F5F5F5 and
  // #F5F7FA, on a dark page 20 lighter (a channel of 235 or more is 255).
  const TRGBColor hover =
      light ? Shifted(background, -10, -10, -10) : Shifted(background, 20, 20, 20);
  const TRGBColor card = light ? Shifted(background, -10, -8, -5) : hover;
  auto onPage = [&](TRGBColor color) { return Hex(ReadableOn(color, {background, hover, card})); };
  TDetailPageColors c;
  c.Background = Hex(background);
  c.Border = ColorToHex(scheme.Border());
  c.Hover = Hex(hover);
  c.Card = Hex(card);
  c.Text = onPage(RGBOfColor(scheme.Text()));
  c.Muted = onPage(TRGBColor::FromRGB(light ? 0x555555 : 0x999999));
  c.Section = onPage(TRGBColor::FromRGB(light ? 0x000080 : 0x569CD6));
  c.Accent = onPage(TRGBColor::FromRGB(light ? 0x0078D4 : 0x4FC1FF));
  c.Error = onPage(TRGBColor::FromRGB(0xEF4444));
  c.Urgent = onPage(TRGBColor::FromRGB(0xE75329));
  c.Warning = onPage(TRGBColor::FromRGB(0xFFC61A));
  return c;
}

std::string DetailStyleSheet(const TGraphColorScheme& scheme) {
  const TDetailPageColors c = DetailPageColors(scheme);
  std::string s;
  s.reserve(2600);
  s += "body { font-family: system-ui, sans-serif; font-size: 14px; margin: 0; padding: 0; "
       "background: ";
  s += c.Background;
  s += "; color: ";
  s += c.Text;
  s += "; }.header { padding: 6px 8px; display: flex; align-items: center; gap: 6px; "
       "border-bottom: 1px solid ";
  s += c.Border;
  // A name too long for the header wraps between its words, and a word
  // wider than the room left is cut at the name's edge, rather than push the
  // grade badge out of the panel; the badge keeps its size.
  s += "; }.dot { width: 10px; height: 10px; border-radius: 50%; display: inline-block; "
       "vertical-align: middle; }.hostname { font-weight: bold; vertical-align: middle; "
       "min-width: 0; overflow: hidden; }.grade { border-radius: 4px; padding: 2px 8px; "
       "color: white; font-weight: bold; font-size: 14px; flex-shrink: 0; }.explanation { color: ";
  s += c.Muted;
  s += "; font-size: 11px; margin-left: auto; }.tabs { display: flex; border-bottom: 1px solid ";
  s += c.Border;
  s += "; }.tab { padding: 6px 16px; cursor: pointer; color: ";
  s += c.Muted;
  s += "; }.tab.active { border-bottom: 2px solid ";
  s += c.Accent;
  s += "; color: ";
  s += c.Accent;
  s += "; font-weight: bold; }.tab:hover { background: ";
  s += c.Hover;
  // The focused tab: a dotted frame in the place of its padding (the
  // bottom edge stays the active tab's mark), so nothing moves.
  s += "; }.tab:focus { background: ";
  s += c.Hover;
  s += "; border-top: 1px dotted ";
  s += c.Text;
  s += "; border-left: 1px dotted ";
  s += c.Text;
  s += "; border-right: 1px dotted ";
  s += c.Text;
  s += "; padding-top: 5px; padding-left: 15px; padding-right: 15px; }.fields { width: 100%; "
       "border-collapse: collapse; margin-top: 4px; font-size: 13px; "
       "}.fields td { padding: 3px 8px; vertical-align: top; }.fields td.label { font-weight: "
       "bold; width: 120px; }.section-head { font-weight: bold; color: ";
  s += c.Section;
  s += "; padding: 10px 8px 4px 8px; }.error-head { font-weight: bold; color: ";
  s += c.Error;
  s += "; padding: 10px 8px 4px 8px; }.error-text { color: ";
  s += c.Error;
  s += "; padding: 2px 8px; }.history { width: 100%; border-collapse: collapse; margin-top: 4px; "
       "font-size: 13px; }.history th { "
       "padding: 4px 8px; text-align: left; font-weight: bold; border-bottom: 1px solid ";
  s += c.Border;
  s += "; }.history td { padding: 3px 8px; vertical-align: top; }.history tr:hover { "
       "background: ";
  s += c.Hover;
  s += "; }.grade-cell { white-space: nowrap; }.date-cell { color: ";
  s += c.Muted;
  s += "; }.no-host { text-align: center; padding: 40px 20px; color: ";
  s += c.Muted;
  s += "; }.detail-card { border: 1px solid ";
  s += c.Border;
  s += "; border-radius: 6px; background: ";
  s += c.Card;
  s += "; padding: 6px 10px; margin: 4px 8px 4px 28px; position: relative; }.detail-card "
       ".fields td.label { width: 100px; }";
  return s;
}

std::string EmptyDetailPage(const TGraphColorScheme& scheme) {
  std::string out = PageStart(scheme);
  AddNote(out, Tr("No host selected"));
  out += "</body></html>";
  return out;
}

std::string HostDetailPage(const THostSnapshot& snapshot, bool historyTabActive,
                           const std::vector<TCheckHistoryRecord>& history,
                           const TGraphColorScheme& scheme, const std::string& historyNote) {
  std::string out = PageStart(scheme);
  AddHeader(out, snapshot);
  AddTabs(out, historyTabActive);
  if (historyTabActive) {
    AddHistoryTab(out, history, historyNote);
  } else {
    AddCertificateTab(out, snapshot, DetailPageColors(scheme));
  }
  out += "</body></html>";
  return out;
}

std::string HistoryDetailCard(const TCheckHistoryRecord& r, const TGraphColorScheme& scheme) {
  std::string out = "<td colspan=\"6\"><div class=\"detail-card\"><table class=\"fields\">";
  AddFieldRowIfAny(out, "Issuer", r.Issuer);
  AddFieldRowIfAny(out, "SANs", JoinSans(r.SANs));
  AddHexRowIfAny(out, "Serial", r.SerialNumber);
  if (r.NotBefore != 0) AddFieldRow(out, "Valid from", FormatDateTimeMinutes(r.NotBefore));
  if (r.NotAfter != 0) AddFieldRow(out, "Valid to", FormatDateTimeMinutes(r.NotAfter));
  AddHexRowIfAny(out, "Fingerprint", r.Fingerprint);
  if (!r.KeyAlgorithm.empty()) AddFieldRow(out, "Key", KeyText(r.KeyAlgorithm, r.KeySize));
  AddFieldRowIfAny(out, "Signature", r.SignatureAlgorithm);
  AddFieldRowIfAny(out, "TLS version", r.TLSVersion);
  AddFieldRowIfAny(out, "Cipher", r.CipherSuite);
  if (r.IsSelfSigned) {
    out += "<tr><td class=\"label\">";
    out += HtmlEscape(Tr("Self-signed"));
    out += "</td><td>";
    out += HtmlEscape(Tr("Yes"));
    out += "</td></tr>";
  }
  if (!r.ErrorMessage.empty()) {
    const std::string error = DetailPageColors(scheme).Error;
    out += "<tr><td class=\"label\" style=\"color: ";
    out += error;
    out += ";\">";
    out += HtmlEscape(Tr("Error"));
    out += "</td><td style=\"color: ";
    out += error;
    out += ";\">";
    out += BreakableHtml(r.ErrorMessage);
    out += "</td></tr>";
  }
  out += "</table></div></td>";
  return out;
}

namespace {

struct TKindTexts {
  TStatusChangeKind Kind;
  const char* One;
  const char* Several;
};

constexpr std::array<TKindTexts, 5> kKindTexts = {{
    {TStatusChangeKind::sckExpired, "%s certificate expired", "%d certificates expired: %s"},
    {TStatusChangeKind::sckNotYetValid, "%s certificate not yet valid",
     "%d certificates not yet valid: %s"},
    {TStatusChangeKind::sckExpiring, "%s certificate expiring soon",
     "%d certificates expiring: %s"},
    {TStatusChangeKind::sckError, "%s has an error", "%d hosts have errors: %s"},
    {TStatusChangeKind::sckRecovery, "%s recovered", "%d hosts recovered: %s"},
}};

constexpr size_t kNamesShown = 3;

}  // namespace

std::string NotificationDotColor(const std::vector<TStatusChangeInfo>& changes) {
  auto any = [&](TStatusChangeKind kind) {
    return std::any_of(changes.begin(), changes.end(), [&](auto& c) { return c.Kind == kind; });
  };
  // Not valid yet is refused as expired is, and coloured so.
  if (any(TStatusChangeKind::sckExpired) || any(TStatusChangeKind::sckNotYetValid)) {
    return "#E75329";
  }
  if (any(TStatusChangeKind::sckError)) return "#EF4444";
  if (any(TStatusChangeKind::sckExpiring)) return "#FFC61A";
  return "#63BE1E";
}

std::vector<std::string> NotificationLines(const std::vector<TStatusChangeInfo>& changes) {
  std::vector<std::string> lines;
  for (const TKindTexts& texts : kKindTexts) {
    size_t count = 0;
    std::string names;
    for (const TStatusChangeInfo& change : changes) {
      if (change.Kind != texts.Kind) continue;
      if (count < kNamesShown) {
        if (count > 0) names += ", ";
        names += change.DisplayName;
      }
      ++count;
    }
    if (count == 0) continue;
    if (count > kNamesShown) {
      names += FormatMessage(Tr("... and %d more"), {static_cast<long long>(count - kNamesShown)});
    }
    if (count == 1) {
      lines.push_back(FormatMessage(Tr(texts.One), {names}));
    } else {
      lines.push_back(FormatMessage(Tr(texts.Several), {static_cast<long long>(count), names}));
    }
  }
  return lines;
}

std::string NotificationPage(const std::vector<TStatusChangeInfo>& changes,
                             const TGraphColorScheme& scheme) {
  std::string body;
  for (const std::string& line : NotificationLines(changes)) {
    if (!body.empty()) body += "<br>";
    body += HtmlEscape(line);
  }
  std::string out =
      "<html><head><style>html, body { height: 100%; margin: 0; padding: 0; font-family: "
      "system-ui, sans-serif; background: ";
  const TRGBColor background = RGBOfColor(scheme.Background());
  out += Hex(background);
  out += "; color: ";
  out += Hex(ReadableOn(RGBOfColor(scheme.Text()), {background}));
  out +=
      "; }.dot { width: 12px; height: 12px; border-radius: 50%; display: inline-block; "
      "vertical-align: middle; }</style></head><body><div style=\"padding: 10px 12px;\"><div "
      "style=\"font-weight: bold;\"><span class=\"dot\" style=\"background: ";
  out += NotificationDotColor(changes);
  out += ";\"></span> ";
  out += HtmlEscape(Tr("Certificate Status Change"));
  out += "</div><div style=\"margin-top: 4px; padding-left: 20px;\">";
  out += body;
  out += "</div></div></body></html>";
  return out;
}

}  // namespace orvelle
