/*
 * Colours a page view for a scheme: its background, and a scroll-bar thumb adjusted to contrast
 * with it.
 */
#include "ui/views/page_view.h"

#include "html/paint/html_view_core.h"
#include "html/paint/qt/html_view.h"
#include "ui/readable_colors.h"
#include "ui/views/tile_drawing.h"

namespace orvelle {

void SetPageBackground(TVellumHtmlView& view, const TGraphColorScheme& scheme) {
  view.SetColor(SchemeColor(scheme.Background()));
  // Starts from the default thumb, not the view's current one, so repeated calls do not build on
  // each other.
  const TVellumWebColor base = TVellumScrollbarSettings{}.ThumbColor;
  const TRGBColor thumb = ReadableOn({base.Red, base.Green, base.Blue},
                                     {RGBOfColor(scheme.Background())}, kMarkContrast, base.Alpha);
  view.Core().ScrollbarSettings().ThumbColor =
      TVellumWebColor::Create(thumb.R, thumb.G, thumb.B, base.Alpha);
}

}  // namespace orvelle
