#pragma once

// The legend: a small tool window that explains the seven status images of
// the host table, in a list drawn by the tree control. Escape closes it. It
// deletes itself when closed; the main window keeps a guarded pointer and
// raises the open one instead of making a second.

#include <QPointer>
#include <QWidget>

namespace orvelle {

class ArborImageList;
class TArborStringTree;

// The English texts of the rows; row N explains status image N.
inline constexpr const char* kLegendTexts[7] = {
    "Certificate valid",    "Expiring soon", "Certificate problem", "Host unreachable",
    "TLS handshake failed", "Pending check", "Check in progress"};

class TfmLegend : public QWidget {
  Q_OBJECT

 public:
  // Images: the main window's status images (ilStatus); not owned.
  TfmLegend(QWidget* owner, ArborImageList* images);

  TArborStringTree* stLegend;
};

// Raises the open legend, or makes and shows a new one; Legend is the main
// window's guarded pointer to it.
TfmLegend* ShowLegend(QWidget* owner, QPointer<TfmLegend>& legend, ArborImageList* images);

}  // namespace orvelle
