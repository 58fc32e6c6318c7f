#include "html/paint/view_document_calls.h"

#include "html/dom/document.h"

// The document answers hover, clicks, focus, keys and selection once its
// interaction operations are in; until then every call reports that nothing
// happened, so the view scrolls, zooms and paints without them.
namespace orvelle::view_document {

bool MouseOver(TVellumDocument&, std::vector<TVellumPosition>&, int, int, int, int) {
  return false;
}
bool MouseLeave(TVellumDocument&, std::vector<TVellumPosition>&) {
  return false;
}
bool LButtonDown(TVellumDocument&, std::vector<TVellumPosition>&, int, int, int, int) {
  return false;
}
bool LButtonUp(TVellumDocument&, std::vector<TVellumPosition>&, int, int, int, int) {
  return false;
}
bool MouseWheel(TVellumDocument&, int, int, int) {
  return false;
}
bool KeyDown(TVellumDocument&, uint16_t, uint8_t) {
  return false;
}
bool TextInput(TVellumDocument&, const std::string&) {
  return false;
}
bool FocusNext(TVellumDocument&) {
  return false;
}
bool FocusPrevious(TVellumDocument&) {
  return false;
}
bool DoubleClickFocused(TVellumDocument&) {
  return false;
}
bool MouseMoveFocused(TVellumDocument&, int, int) {
  return false;
}
bool GetFocusedCaret(TVellumDocument&, float&, float&, float&) {
  return false;
}
void SelectionStart(TVellumDocument&, int, int, int, int) {}
bool SelectionExtend(TVellumDocument&, int, int, int, int) {
  return false;
}
bool SelectionExtendFromAnchor(TVellumDocument&, int, int, int, int) {
  return false;
}
bool SelectElementText(TVellumDocument&, int, int) {
  return false;
}
void SelectionEnd(TVellumDocument&) {}
std::string GetSelectedText(TVellumDocument&) {
  return {};
}
TVellumElement* FindAnchor(TVellumDocument&, const std::string&) {
  return nullptr;
}

}  // namespace orvelle::view_document
