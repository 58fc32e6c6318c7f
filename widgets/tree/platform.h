#pragma once

// The tree control's platform layer on Qt: the timer registry, the tick
// count, pixel blending on images, the system colours from the palette and
// a replaceable edge drawing.

#include <QColor>
#include <QImage>
#include <QPalette>
#include <cstdint>
#include <functional>

#include "widgets/tree/tree_color.h"
#include "widgets/tree/tree_geometry.h"

namespace orvelle {

class TBaseArborTree;
class TArborCanvas;

// ---- Timers -----------------------------------------------------------------------
// Starts timer Id of Window (restarting it when it runs). With a window the
// timer's entry remembers the window and Callback; each tick calls Callback,
// or the window's timer handler when there is none. Without a window only a
// callback timer can run: it gets a new number, which is answered; without
// a callback the answer is 0 and nothing starts.
unsigned StartWindowTimer(TBaseArborTree* window, unsigned timerId, unsigned elapseMs,
                          std::function<void(unsigned)> callback = {});
// Stops the timer; its entry stays until the same timer starts again.
bool StopWindowTimer(TBaseArborTree* window, unsigned timerId);
// Forgets every timer of Window (when it goes away).
void ForgetWindowTimers(TBaseArborTree* window);

// Milliseconds of the clock seam's monotonic time (64 bits: no wrap).
uint64_t TickCount();

// ---- Blending ---------------------------------------------------------------------
// Blends the pixels of R of Source into Destination at Target (mode 0:
// d := ((d * 256 + (s - d) * ConstantAlpha) >> 8) + Bias, clamped, all four
// bytes alike), or a constant colour (mode 3: Bias is a TColor; d := (d *
// (256 - ConstantAlpha) + c * ConstantAlpha) >> 8 per byte). The constant
// colour is opaque: its fourth byte is 0xFF, so opaque pixels stay opaque.
// The rectangle is clipped to both images first; other modes, and images
// that are not RGB32, ARGB32 or ARGB32_Premultiplied, are left alone.
void BlendDIBRect(const QImage* source, QImage* destination, const TRect& r, TPoint target,
                  int mode, int constantAlpha, int bias);

// ---- Colours ----------------------------------------------------------------------
// A TColor as a QColor (system colours through the installed table).
QColor ToQColor(TColor color);
// The 32 system colours taken from a palette.
TSystemColorTable SystemColorsFromPalette(const QPalette& palette);
// Start-up: installs the system colours of the application's palette and
// makes the glyph resources available. Call once after the QApplication
// exists (a dark theme installs its own table afterwards).
void InitArborTreePlatform();

// ---- Errors ---------------------------------------------------------------------
// What a Qt event handler of the tree caught: reported, never rethrown into
// Qt. The reporter is replaceable (the window layer shows or logs it).
using TArborExceptionReporter = void (*)(const char* where, const char* message);
void ReportArborException(const char* where, const char* message);
TArborExceptionReporter SetArborExceptionReporter(TArborExceptionReporter reporter);

// ---- Beep and help ------------------------------------------------------------------
// The sound of a failed incremental search (QApplication::beep unless
// replaced) and the application's help for a help context (nothing unless
// replaced). An empty function restores the default.
void ArborBeep();
void SetArborBeepFunction(std::function<void()> beep);
void ArborShowHelp(int helpContext);
void SetArborHelpFunction(std::function<void(int)> help);

// ---- Edges ------------------------------------------------------------------------
inline constexpr unsigned BDR_RAISEDOUTER = 0x1;
inline constexpr unsigned BDR_SUNKENOUTER = 0x2;
inline constexpr unsigned BDR_RAISEDINNER = 0x4;
inline constexpr unsigned BDR_SUNKENINNER = 0x8;
inline constexpr unsigned EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
inline constexpr unsigned EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
inline constexpr unsigned EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER;
inline constexpr unsigned EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;
inline constexpr unsigned BF_LEFT = 0x1;
inline constexpr unsigned BF_TOP = 0x2;
inline constexpr unsigned BF_RIGHT = 0x4;
inline constexpr unsigned BF_BOTTOM = 0x8;
inline constexpr unsigned BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM;
inline constexpr unsigned BF_MIDDLE = 0x800;
inline constexpr unsigned BF_SOFT = 0x1000;
inline constexpr unsigned BF_ADJUST = 0x2000;
inline constexpr unsigned BF_FLAT = 0x4000;
inline constexpr unsigned BF_MONO = 0x8000;

// Draws the edges of R: the outer pair, then one pixel in, the inner pair;
// only the sides named in Flags. BF_MIDDLE fills the inside, BF_ADJUST
// returns the inside in R. Answers false for an empty rectangle.
using TDrawEdgeFunction = bool (*)(TArborCanvas& canvas, TRect& r, unsigned edge, unsigned flags);
bool DrawEdge(TArborCanvas& canvas, TRect& r, unsigned edge, unsigned flags);
// The platform's edges in the system colours.
bool StandardDrawEdge(TArborCanvas& canvas, TRect& r, unsigned edge, unsigned flags);
// Replaces the edge drawing (a dark theme installs its own); nullptr
// restores the standard one. Returns the previous function.
TDrawEdgeFunction SetDrawEdgeFunction(TDrawEdgeFunction function);

}  // namespace orvelle
