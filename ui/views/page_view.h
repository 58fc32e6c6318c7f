#pragma once

#include "ui/color_schemes.h"

namespace orvelle {

class TVellumHtmlView;

// Gives a view that shows one of the window's pages the scheme's background
// (colour 4), and an overlay scroll-bar thumb that shows on it: the view's
// own grey, moved towards black or white as far as the background needs.
void SetPageBackground(TVellumHtmlView& view, const TGraphColorScheme& scheme);

}  // namespace orvelle
