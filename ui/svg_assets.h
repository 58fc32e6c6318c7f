#pragma once

#include <QImage>
#include <QSize>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/types.h"
#include "security/runtime/types.h"
#include "ui/svg_picture.h"

class QPainter;

namespace orvelle {

// The program's SVG pictures, compiled in as resources, by name: the status
// dots DOT_GREEN, DOT_YELLOW, DOT_RED, DOT_GREY and DOT_BLUE, the three red
// status symbols STATUS_CERT_PROBLEM, STATUS_UNREACHABLE and
// STATUS_HANDSHAKE_FAILED, and the application icon MAIN_ICON.

// The bytes of the resource Name; nothing for an unknown name. Pages name
// these resources as "@NAME" images (the reader the page engine is given at
// start-up).
std::optional<TBytes> ReadProgramResourceFile(std::string_view name);

// A new picture loaded from the resource Name; null for an unknown name or
// when the picture cannot be loaded.
std::unique_ptr<TSvgPicture> LoadSVGResource(std::string_view name);

// The shared dot picture of a status (loaded once on first use; not owned by
// the caller); null when pictures cannot be drawn.
const TSvgPicture* GetStatusDot(TCertStatus status);

// Draws the picture into the rectangle (logical pixels) keeping its
// proportions: centred horizontally, aligned to the top, its view box
// filling the width or the height.
void DrawSVG(QPainter& painter, const TSvgPicture& svg, float x, float y, float w, float h);

// A transparent image of Size logical pixels at the device pixel ratio with
// the picture drawn by DrawSVG.
QImage RenderSVG(const TSvgPicture& svg, QSize size, qreal devicePixelRatio);

// The dot of a status drawn into Size logical pixels at the device pixel
// ratio, rendered once per status and device size: the tables and tiles
// repaint every two seconds without drawing SVG again. GUI thread only.
const QImage& StatusDotImage(TCertStatus status, QSize size, qreal devicePixelRatio);

// The seven status images of the host table and the legend, in their order:
// 0 OK, 1 expiring, 2 certificate problem, 3 unreachable, 4 handshake
// failed, 5 pending, 6 checking.
inline constexpr int kStatusImageCount = 7;
int StatusImageIndex(TCertStatus status);
// Image Index drawn square at Pixels device pixels (a null image for an
// index out of range).
QImage StatusImage(int index, int pixels);
// The device sizes every status image is rendered at, so an image list can
// pick a sharp one for any size and device pixel ratio.
const std::vector<int>& StatusImagePixelSizes();

// Frees the loaded pictures and rendered images (program end).
void FreeSvgAssets();

}  // namespace orvelle
