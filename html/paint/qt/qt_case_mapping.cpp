/*
 * Hands the engine two plain functions that map one code point to one, so ß stays ß in upper case.
 */
#include "html/paint/qt/qt_case_mapping.h"

#include <QChar>

#include "html/paint/text_case.h"

namespace orvelle {
namespace {

char32_t QtUpper(char32_t c) {
  return QChar::toUpper(c);
}

char32_t QtLower(char32_t c) {
  return QChar::toLower(c);
}

}  // namespace

void InstallQtCaseMapping() {
  SetCaseMapping(TVellumCaseMapping{QtUpper, QtLower});
}

}  // namespace orvelle
