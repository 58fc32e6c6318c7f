#include "ui/app_startup.h"

#include <QIcon>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "core/app_instance.h"
#include "core/host_manager.h"
#include "core/i18n/language.h"
#include "core/startup.h"
#include "ui/database_problem.h"
#include "ui/guarded.h"
#include "ui/html_engine_setup.h"
#include "ui/language_fonts.h"
#include "ui/main_window.h"
#include "ui/prompts.h"
#include "ui/qt_dispatcher.h"
#include "ui/qt_os_hooks.h"
#include "ui/qt_translations.h"
#include "ui/svg_assets.h"
#include "ui/test_hooks.h"
#include "ui/ui_resources.h"
#include "widgets/tree/check_images.h"
#include "widgets/tree/platform.h"

namespace orvelle {

namespace {

QIcon ApplicationIcon() {
  QIcon icon;
  std::unique_ptr<TSvgPicture> svg = LoadSVGResource("MAIN_ICON");
  if (!svg) return icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    icon.addPixmap(QPixmap::fromImage(RenderSVG(*svg, QSize(size, size), 1.0)));
  }
  return icon;
}

// A desktop session gives every program a private runtime folder in
// XDG_RUNTIME_DIR; a start outside one (su, ssh, cron, a bare X server) has
// none, and Qt would pick one of its own and say so on every start. The
// program then uses the private folder it keeps its instance socket in.
void UsePrivateRuntimeFolderWhenUnset() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] != '\0') return;
  setenv("XDG_RUNTIME_DIR", AppInstanceFolder().c_str(), 1);
}

}  // namespace

int RunOrvelle(int argc, char** argv) {
  UsePrivateRuntimeFolderWhenUnset();
  TGuardedApplication app(argc, argv);
  QApplication::setApplicationName("Orvelle");
  QGuiApplication::setDesktopFileName("velmora-orvelle");
  InitializeUiResources();
  QApplication::setWindowIcon(ApplicationIcon());
  TQtDispatcherInstallation dispatcher;
  InstallQtExceptionHandler();
  InstallQtOSUtilHooks();
  InstallLoggedPrompts();

  TStartupHooks hooks;
  hooks.ShowWarning = [](const std::string& text, const std::string& caption) {
    GetPrompts()->Message(nullptr, text, caption, TPromptIcon::piWarning);
  };
  hooks.ReportDatabaseProblem = ShowDatabaseProblem;
  hooks.InitializeServices = [] {
    InitArborTreePlatform();
    InitializeHtmlEngine();
  };
  hooks.RunMainWindow = [](bool showMainForm) {
    // The settings have chosen the language by now.
    const std::string language = GetLanguage().CurrentLanguage();
    UseLanguageFonts(language);
    UseQtTranslations(language);
    return RunMainWindow(showMainForm);
  };
  hooks.FinalizeServices = [] {
    // The check thread ends first: it may still hand results to the window.
    FreeHostManager();
    FinalizeHtmlEngine();
    FreeCheckImageLists();
    FreeSvgAssets();
  };
  std::vector<std::string> arguments(argv, argv + argc);
  int code = 1;
  try {
    code = RunApplication(arguments, hooks);
  } catch (const std::exception& e) {
    // Nothing that fails on the way to the window may end the program
    // without a word.
    GetPrompts()->Message(nullptr, std::string("Orvelle cannot start: ") + e.what(), "Orvelle",
                          TPromptIcon::piError);
  }
  RemoveQtOSUtilHooks();
  RemoveQtExceptionHandler();
  return code;
}

}  // namespace orvelle
