#pragma once
// The widget the detail panel and the notification window show their pages
// in: the engine's HTML view. Until that widget is part of the build, a
// stand-in with the same calls keeps the window usable (it shows no page).
// Once html/paint/qt/html_view.h is there, the stand-in is unused; delete
// page_view_standin.h and this switch then.

#if __has_include("html/paint/qt/html_view.h")
#include "html/paint/qt/html_view.h"
#else
#include "ui/views/page_view_standin.h"
#endif
