/*
 * Builds and rewrites lengths in which a unit-bearing number and a keyword share one object, with
 * is_predefined_ deciding which of the two the accessors report.
 */
#include "html/css/css_length.h"

namespace orvelle {

TVellumCssLength TVellumCssLength::Make(float value, TVellumCssUnits units) {
  TVellumCssLength length;
  length.value_ = value;
  length.units_ = units;
  return length;
}

// Collapses to a plain unit when one part is 0: (0, 50) gives 50%, (10, 0) gives 10px and (0, 0)
// gives 0px.
TVellumCssLength TVellumCssLength::FromCalc(float px, float percent) {
  // "x != 0" holds for NaN, so a NaN part counts as present.
  if (percent != 0.0f) {
    if (px != 0.0f) {
      TVellumCssLength length = Make(px, TVellumCssUnits::cssUnitsCalc);
      length.calc_percent_ = percent;
      return length;
    }
    return Make(percent, TVellumCssUnits::cssUnitsPercentage);
  }
  return Make(px, TVellumCssUnits::cssUnitsPx);
}

TVellumCssLength TVellumCssLength::Predefined(int32_t index) {
  TVellumCssLength length;
  length.predef_index_ = index;
  length.is_predefined_ = true;
  return length;
}

void TVellumCssLength::SetValue(float value, TVellumCssUnits units) {
  value_ = value;
  units_ = units;
  // Cleared because CalcPercentPart returns it whatever the unit is.
  calc_percent_ = 0.0f;
  is_predefined_ = false;
}

void TVellumCssLength::SetPredefined(int32_t index) {
  predef_index_ = index;
  calc_percent_ = 0.0f;
  is_predefined_ = true;
}

}  // namespace orvelle
