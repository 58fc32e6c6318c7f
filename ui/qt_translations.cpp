#include "ui/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>
#include <memory>

#include "core/i18n/language.h"

namespace orvelle {
namespace {

QPointer<QTranslator>& InstalledQtTranslator() {
  static QPointer<QTranslator> translator;
  return translator;
}

}  // namespace

void UseQtTranslations(std::string_view language) {
  QPointer<QTranslator>& installed = InstalledQtTranslator();
  if (installed != nullptr) {
    QCoreApplication::removeTranslator(installed);
    delete installed.data();
  }
  const std::string locale = LocaleNameForLanguage(language);
  if (locale == "en" || QCoreApplication::instance() == nullptr) return;
  // Owned by the application, so that it outlives every window that asks it.
  auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
  // Tries qtbase_pt_BR.qm, then qtbase_pt.qm, as the locale's languages go.
  if (!translator->load(QLocale(QString::fromStdString(locale)), "qtbase", "_",
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    return;
  }
  QCoreApplication::installTranslator(translator.get());
  installed = translator.release();
}

}  // namespace orvelle
