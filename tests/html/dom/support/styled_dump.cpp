#include "styled_dump.h"

#include "tests/html/support/fixed_metrics_container.h"

namespace orvelle::html_test {
namespace {

std::string Length(const TVellumCssLength& l) {
  if (l.IsPredefined()) return "k" + std::to_string(l.PredefIndex());
  return FormatNumber(l.Val()) + "u" + std::to_string(static_cast<int>(l.Units()));
}

}  // namespace

std::string ComputedFingerprint(const TVellumCssProperties& css) {
  std::string s = "display=" + std::to_string(css.Display);
  s += " color=" + css.Color.ToHex();
  s += " font=" + FormatNumber(css.FontSize()) + "/" + Length(css.FontWeight);
  s += " margin=" + Length(css.Margins.Left) + "," + Length(css.Margins.Right) + "," +
       Length(css.Margins.Top) + "," + Length(css.Margins.Bottom);
  s += " padding=" + Length(css.Paddings.Left) + "," + Length(css.Paddings.Top);
  s += " border=" + Length(css.Borders.Left.Width) + "/" + std::to_string(css.Borders.Left.Style);
  s += " width=" + Length(css.Width) + " height=" + Length(css.Height);
  s += " align=" + std::to_string(css.TextAlign) + " valign=" + std::to_string(css.VerticalAlign);
  s += " list=" + std::to_string(css.ListStyleType);
  s += " white-space=" + std::to_string(css.WhiteSpace);
  s += " background=" + (css.Background ? css.Background->Color.ToHex() : std::string("-"));
  return s;
}

}  // namespace orvelle::html_test
