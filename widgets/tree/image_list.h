#pragma once

// An image list for the tree: images of one base size, each kept at several
// resolutions; drawing picks the resolution for the display width and the
// device pixel ratio of the target.

#include <QImage>
#include <QObject>
#include <vector>

#include "widgets/tree/tree_geometry.h"

namespace orvelle {

class TArborCanvas;

enum class TArborImageEffect { ieNormal, ieDisabled, ieShadowed };

class ArborImageList : public QObject {
  Q_OBJECT

 public:
  ArborImageList(int width, int height, QObject* parent = nullptr);

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Count() const { return static_cast<int>(images_.size()); }

  // Adds one image given at one or more resolutions; answers its index.
  int Add(std::vector<QImage> resolutions);
  void Clear();
  // Changes inside the bracket are announced once at its end.
  void BeginUpdate();
  void EndUpdate();

  // The logical size of an image drawn for a width setting (0: the base size).
  TSize SizeForWidth(int width) const;
  // The stored image best suited to a logical width at a device pixel ratio:
  // the smallest at least Width × Ratio pixels wide, else the largest.
  const QImage* Resolution(int index, int width, double devicePixelRatio) const;
  // Draws image Index with its top-left corner at (X, Y), Width logical
  // pixels wide (0: base width), at the canvas's device pixel ratio.
  void Draw(TArborCanvas& canvas, int x, int y, int index,
            TArborImageEffect effect = TArborImageEffect::ieNormal, int width = 0) const;

 signals:
  void changed();

 private:
  void Changed();
  int width_;
  int height_;
  int updateCount_ = 0;
  bool pending_ = false;
  std::vector<std::vector<QImage>> images_;
};

}  // namespace orvelle
