/*
 * Fills a small tree with seven rows whose texts and images are fetched on demand: the callbacks
 * take a row's index and use it both for kLegendTexts and as the image number. ShowLegend creates
 * the window only when the caller's guarded pointer is empty, then brings it to the front.
 */
#include "ui/dialogs/legend_window.h"

#include <QShortcut>
#include <QVBoxLayout>

#include "core/i18n/language.h"
#include "widgets/tree/string_tree.h"

namespace orvelle {

TfmLegend::TfmLegend(QWidget* owner, ArborImageList* images) : QWidget(owner, Qt::Tool) {
  // Deletion on close also clears the caller's QPointer, which is how ShowLegend learns that it
  // must make a new window.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString::fromStdString(GetLanguage().Translate("Legend")));
  resize(350, 210);
  // A tool window closes with Escape, whichever of its controls has the focus.
  connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
          &QWidget::close);
  stLegend = new TArborStringTree(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(15, 15, 15, 15);
  layout->addWidget(stLegend);

  stLegend->Header().SetMainColumn(kNoColumn);
  stLegend->SetImages(images);
  auto& options = stLegend->TreeOptions();
  options.SetPaintOptions(options.PaintOptions() - TArborPaintOption::toShowButtons -
                          TArborPaintOption::toShowRoot - TArborPaintOption::toShowTreeLines);
  options.SetSelectionOptions(options.SelectionOptions() - TArborSelectionOption::toFullRowSelect);
  stLegend->OnGetText = [](TBaseArborTree*, PArborNode node, TColumnIndex, TVSTTextType,
                           std::string& text) {
    // The bound matches the size of kLegendTexts, so an index past 6 gives an empty text and no
    // read beyond the array.
    text = node->Index < 7 ? GetLanguage().Translate(kLegendTexts[node->Index]) : std::string();
  };
  stLegend->OnGetImageIndex = [](TBaseArborTree*, PArborNode node, TArborImageKind kind,
                                 TColumnIndex, bool&, int& index) {
    const bool normal = kind == TArborImageKind::ikNormal || kind == TArborImageKind::ikSelected;
    // Row 3 gets image 3, selected or not; the other image kinds get -1, meaning no image.
    index = normal ? static_cast<int>(node->Index) : -1;
  };
  stLegend->SetRootNodeCount(7);
}

TfmLegend* ShowLegend(QWidget* owner, QPointer<TfmLegend>& legend, ArborImageList* images) {
  if (legend.isNull()) {
    legend = new TfmLegend(owner, images);
    // Centred on its owner.
    if (owner != nullptr) {
      const QRect frame = owner->frameGeometry();
      // At 350 by 210 the corner lies 175 left of and 105 above the owner's centre.
      legend->move(frame.center() - QPoint(legend->width() / 2, legend->height() / 2));
    }
  }
  legend->show();
  legend->raise();
  legend->activateWindow();
  return legend.data();
}

}  // namespace orvelle
