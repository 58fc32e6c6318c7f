#pragma once
// The pages of the detail panel and the notification window, built as one
// HTML text from their inputs. No widget is involved, so the texts can be
// compared with stored pages.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/host.h"
#include "core/types.h"
#include "ui/color_schemes.h"
#include "ui/views/status_change.h"

namespace orvelle {

// The colours of the detail page for a scheme, as #RRGGBB. The surfaces
// (background, hover, card) follow colour 4; every text colour is the
// scheme's or the page's own, made readable (ReadableOn) on each surface it
// is drawn on.
struct TDetailPageColors {
  std::string Background;
  std::string Text;
  std::string Border;
  std::string Muted;
  std::string Hover;
  std::string Card;
  std::string Section;
  std::string Accent;
  std::string Error;
  // "Valid to" with fewer than 8 days left, and with 8 to 30.
  std::string Urgent;
  std::string Warning;
};

// Light when the mean channel of colour 4 is above 127.
bool IsLightScheme(const TGraphColorScheme& scheme);
TDetailPageColors DetailPageColors(const TGraphColorScheme& scheme);

std::string DetailStyleSheet(const TGraphColorScheme& scheme);
// "No host selected".
std::string EmptyDetailPage(const TGraphColorScheme& scheme);
// The page of a host with its header, the two tabs and the active tab's
// content. History and HistoryNote are used only when the history tab is
// active; a note stands there instead of the history, saying why it could
// not be read.
std::string HostDetailPage(const THostSnapshot& snapshot, bool historyTabActive,
                           const std::vector<TCheckHistoryRecord>& history,
                           const TGraphColorScheme& scheme, const std::string& historyNote = {});
// The content of the table row that opens under history row N.
std::string HistoryDetailCard(const TCheckHistoryRecord& record, const TGraphColorScheme& scheme);

// The notification page for a list of changes (not empty).
std::string NotificationPage(const std::vector<TStatusChangeInfo>& changes,
                             const TGraphColorScheme& scheme);
// The dot colour of a notification: expired, else error, else expiring, else
// recovery.
std::string NotificationDotColor(const std::vector<TStatusChangeInfo>& changes);
// The translated lines of a notification, unescaped, in the order expired,
// expiring, error, recovery.
std::vector<std::string> NotificationLines(const std::vector<TStatusChangeInfo>& changes);

}  // namespace orvelle
