#include "ui/database_problem.h"

#include <filesystem>

#include "core/i18n/language.h"
#include "security/runtime/exceptions.h"
#include "ui/prompts.h"
#include "ui/translation.h"

namespace orvelle {

namespace {

// What the fault means, in the user's words.
std::string FaultExplanation(TDatabaseFault fault) {
  switch (fault) {
    case TDatabaseFault::dfNotADatabase:
      return Tr("It may have been overwritten by a file of another kind.");
    case TDatabaseFault::dfDamaged:
      return Tr("It is damaged.");
    case TDatabaseFault::dfNotOurs:
      return Tr("It is a database of another program, not one of Orvelle.");
    case TDatabaseFault::dfReadOnly:
    case TDatabaseFault::dfCannotOpen:
      break;
  }
  return {};
}

// Why the database refuses, in the user's words, or empty for a fault of
// no kind of its own.
std::string FaultKindExplanation(TWriteFault fault) {
  switch (fault) {
    case TWriteFault::wfReadOnly:
      return Tr("The database file is read-only.");
    case TWriteFault::wfFolderReadOnly:
      return Tr("The folder of the database file is read-only.");
    case TWriteFault::wfDiskFull:
      return Tr("The disk is full.");
    case TWriteFault::wfLocked:
      return Tr("Another program has locked the database file.");
    case TWriteFault::wfOther:
      break;
  }
  return {};
}

// Why the database refuses the results, in the user's words.
std::string WriteFaultExplanation(const TSaveState& state) {
  std::string kind = FaultKindExplanation(state.Fault);
  if (!kind.empty()) return kind;
  return FormatMessage(Tr("The database file cannot be written (%s)."), {state.Detail});
}

// Two sentences on one line. Chinese and Japanese sentences follow each
// other without a blank.
std::string JoinedSentences(const std::string& first, const std::string& second) {
  return first + (first.ends_with("\u3002") ? "" : " ") + second;
}

}  // namespace

// The translation table holds one line per text, so a text that puts a file
// name on a line of its own is made of the lines around it.
std::string DatabaseProblemText(const TDatabaseProblem& problem) {
  switch (problem.Fault) {
    case TDatabaseFault::dfReadOnly:
      // The same advice as for a read-only folder, for the one file.
      return Tr("Portable mode requires a writable location.") + "\n\n" + Tr("The database file") +
             "\n" + problem.FileName + "\n" +
             FormatMessage(Tr("is read-only. Make it writable (for example: chmod u+w "
                              "\"%s\") and start Orvelle again."),
                           {problem.FileName});
    case TDatabaseFault::dfCannotOpen:
      return Tr("Orvelle cannot open its database file") + "\n" + problem.FileName + "\n\n" +
             problem.Reason + "\n\n" +
             Tr("Make sure that you may read and write the file, then start Orvelle again.");
    case TDatabaseFault::dfNotADatabase:
    case TDatabaseFault::dfDamaged:
    case TDatabaseFault::dfNotOurs:
      break;
  }
  std::string text = Tr("Orvelle cannot use its database file") + "\n" + problem.FileName + "\n\n" +
                     FormatMessage(Tr("The file cannot be used: %s."), {problem.Reason}) + " " +
                     FaultExplanation(problem.Fault);
  if (problem.AsideFileName.empty()) {
    return text + "\n\n" +
           Tr("Put a good copy of the database in its place, or remove the file to "
              "start with a new database, then start Orvelle again.");
  }
  const std::string importCommand = Tr("File") + " > " + Tr("Import Configuration");
  return text + "\n\n" + Tr("Orvelle can move the file aside, to") + "\n" + problem.AsideFileName +
         "\n" +
         FormatMessage(Tr("and start with a new, empty database; the file itself is not "
                          "changed. A configuration exported earlier can then be loaded "
                          "with %s."),
                       {importCommand}) +
         "\n\n" +
         Tr("Move the file aside and start with a new database? No ends Orvelle and "
            "leaves the file as it is.");
}

TDatabaseRecovery ShowDatabaseProblem(const TDatabaseProblem& problem) {
  const std::string text = DatabaseProblemText(problem);
  if (problem.AsideFileName.empty()) {
    GetPrompts()->Message(nullptr, text, "Orvelle", TPromptIcon::piWarning);
    return TDatabaseRecovery::drQuit;
  }
  return GetPrompts()->Confirm(nullptr, text, "Orvelle", TPromptIcon::piWarning)
             ? TDatabaseRecovery::drStartFresh
             : TDatabaseRecovery::drQuit;
}

std::string SaveProblemStatusText(const TSaveState& state) {
  return JoinedSentences(Tr("Check results cannot be saved."), WriteFaultExplanation(state));
}

std::string SaveProblemText(const TSaveState& state, const std::string& fileName) {
  std::string why = WriteFaultExplanation(state) + "\n";
  if (state.Fault == TWriteFault::wfFolderReadOnly) {
    // The folder to make writable, and why the writable file alone does not
    // do.
    std::string folder = std::filesystem::path(fileName).parent_path().string();
    if (folder.empty()) folder = ".";
    why += folder + "\n" +
           FormatMessage(Tr("Saving needs a journal file beside the database file. Make the "
                            "folder writable (for example: chmod u+w \"%s\")."),
                         {folder});
  } else {
    why += fileName;
  }
  return Tr("Check results cannot be saved.") + "\n\n" + why + "\n\n" +
         Tr("The checks go on and their results are shown; they are saved again as soon as the "
            "database file can be written.");
}

std::string HistoryUnavailableText(TWriteFault fault, const std::string& detail) {
  std::string why = FaultKindExplanation(fault);
  if (why.empty()) why = FormatMessage(Tr("The database file cannot be read (%s)."), {detail});
  return JoinedSentences(Tr("The history is temporarily unavailable."), why);
}

}  // namespace orvelle
