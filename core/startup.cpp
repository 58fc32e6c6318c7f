#include "core/startup.h"

#include <langinfo.h>

#include <clocale>
#include <exception>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/app_instance.h"
#include "core/auto_start.h"
#include "core/host_manager.h"
#include "core/i18n/language.h"
#include "core/os_util.h"
#include "core/storage/database.h"
#include "core/storage/settings.h"
#include "security/crypto/random/random.h"
#include "security/runtime/logger.h"
#include "security/tls/system_cert_storages.h"
#include "security/x509/x509_unit.h"

namespace orvelle {

void Utf8Init() {
  std::setlocale(LC_ALL, "");
  // The program's own text is UTF-8 whatever the locale's character set;
  // collation, numbers and times still follow the user.
  const char* codeset = nl_langinfo(CODESET);
  if (!codeset || std::string_view(codeset) != "UTF-8") std::setlocale(LC_CTYPE, "C.UTF-8");
}

namespace {

bool securityServicesUp = false;

}  // namespace

void InitializeSecurityServices() {
  if (securityServicesUp) return;
  StartupSecurityRuntime();
  InitializeGlobalRandom();
  InitializeX509Unit();
  CreateSystemCertStorages();
  securityServicesUp = true;
}

void FinalizeSecurityServices() {
  if (!securityServicesUp) return;
  securityServicesUp = false;
  FreeSystemCertStorages();
  FinalizeX509Unit();
  FinalizeGlobalRandom();
  ShutdownSecurityRuntime();
}

namespace {

// Frees the core services in the reverse order of their creation, also when
// the window layer raised.
struct TServicesGuard {
  const TStartupHooks& hooks;
  bool servicesInitialized = false;
  ~TServicesGuard() {
    if (servicesInitialized && hooks.FinalizeServices) hooks.FinalizeServices();
    // The check thread ends before the TLS services and the database go.
    FreeHostManager();
    FinalizeSecurityServices();
    FreeAutoStart();
    FreeSettings();
    FreeDatabase();
    FreeOSUtil();
    FinalizeAppInstance();
  }
};

bool FreshStartHelps(TDatabaseFault fault) {
  return fault == TDatabaseFault::dfNotADatabase || fault == TDatabaseFault::dfDamaged ||
         fault == TDatabaseFault::dfNotOurs;
}

TDatabaseRecovery TellAboutDatabase(const TStartupHooks& hooks, const TDatabaseProblem& problem) {
  return hooks.ReportDatabaseProblem ? hooks.ReportDatabaseProblem(problem)
                                     : TDatabaseRecovery::drQuit;
}

// The database opened, or why it cannot serve.
std::optional<TDatabaseProblem> TryOpenDatabase() {
  try {
    GetDatabase();
    return std::nullopt;
  } catch (const EDatabaseUnusable& e) {
    return TDatabaseProblem{e.Fault(), e.FileName(), e.Reason(), {}};
  } catch (const Exception& e) {
    return TDatabaseProblem{
        TDatabaseFault::dfCannotOpen, DefaultDatabaseFile().string(), e.Message(), {}};
  }
}

// Opens the database before anything reads it. False: it cannot serve and
// the program ends; the file is then as it was.
bool OpenDatabaseAtStart(const TStartupHooks& hooks) {
  std::optional<TDatabaseProblem> problem = TryOpenDatabase();
  if (!problem) return true;
  if (FreshStartHelps(problem->Fault)) {
    problem->AsideFileName = UnusableDatabaseName(problem->FileName).string();
  }
  if (TellAboutDatabase(hooks, *problem) != TDatabaseRecovery::drStartFresh ||
      problem->AsideFileName.empty()) {
    return false;
  }
  try {
    MoveDatabaseAside(problem->FileName, problem->AsideFileName);
  } catch (const Exception& e) {
    TellAboutDatabase(hooks, {TDatabaseFault::dfCannotOpen, problem->FileName, e.Message(), {}});
    return false;
  }
  problem = TryOpenDatabase();
  if (!problem) return true;
  // Nothing is moved a second time: the new file is the program's own.
  TellAboutDatabase(hooks, *problem);
  return false;
}

}  // namespace

int RunApplication(const std::vector<std::string>& arguments, const TStartupHooks& hooks) {
  Utf8Init();
  GetLanguage();
  TServicesGuard guard{hooks};
  if (!InitializeAppInstance(arguments)) return 0;
  CreateAutoStart();

  const std::string folder = std::filesystem::path(ExecutablePath()).parent_path().string();
  if (!GetOSUtil().IsFolderWritable(folder)) {
    // The folder on a line of its own: the user learns where it looked.
    if (hooks.ShowWarning) {
      hooks.ShowWarning(
          GetLanguage().Translate("Portable mode requires a writable location.") + "\n\n" + folder,
          "Orvelle");
    }
    return 1;
  }
  if (!OpenDatabaseAtStart(hooks)) return 1;
  InitializeSecurityServices();
  if (hooks.InitializeServices) {
    hooks.InitializeServices();
    guard.servicesInitialized = true;
  }
  const bool showMainForm =
      !GetSettings().GetBool(settings::kStartMinimised, settings::kDefaultStartMinimised);
  return hooks.RunMainWindow ? hooks.RunMainWindow(showMainForm) : 0;
}

}  // namespace orvelle
