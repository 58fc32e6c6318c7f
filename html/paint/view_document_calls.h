#pragma once

#include <string>
#include <vector>

#include "html/css/value_records.h"

namespace orvelle {

class TVellumDocument;
class TVellumElement;

// The document's interaction operations as the view core calls them, in one
// place: points come as the document point (X, Y) and the view point
// (ClientX, ClientY); Boolean results mean "repaint" or "handled".
namespace view_document {

bool MouseOver(TVellumDocument& document, std::vector<TVellumPosition>& redraw, int x, int y,
               int client_x, int client_y);
bool MouseLeave(TVellumDocument& document, std::vector<TVellumPosition>& redraw);
bool LButtonDown(TVellumDocument& document, std::vector<TVellumPosition>& redraw, int x, int y,
                 int client_x, int client_y);
bool LButtonUp(TVellumDocument& document, std::vector<TVellumPosition>& redraw, int x, int y,
               int client_x, int client_y);
bool MouseWheel(TVellumDocument& document, int delta, int x, int y);
bool KeyDown(TVellumDocument& document, uint16_t key, uint8_t shift);
bool TextInput(TVellumDocument& document, const std::string& text);
bool FocusNext(TVellumDocument& document);
bool FocusPrevious(TVellumDocument& document);
bool DoubleClickFocused(TVellumDocument& document);
bool MouseMoveFocused(TVellumDocument& document, int x, int y);
bool GetFocusedCaret(TVellumDocument& document, float& x, float& y, float& height);
void SelectionStart(TVellumDocument& document, int x, int y, int client_x, int client_y);
bool SelectionExtend(TVellumDocument& document, int x, int y, int client_x, int client_y);
bool SelectionExtendFromAnchor(TVellumDocument& document, int x, int y, int client_x, int client_y);
bool SelectElementText(TVellumDocument& document, int x, int y);
void SelectionEnd(TVellumDocument& document);
std::string GetSelectedText(TVellumDocument& document);
TVellumElement* FindAnchor(TVellumDocument& document, const std::string& name);

}  // namespace view_document
}  // namespace orvelle
