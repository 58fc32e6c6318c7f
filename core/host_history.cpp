// The host manager's second half: check results taken into the hosts, the
// CHECK_HISTORY table, and the check thread's start and stop.

#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "core/check/cert_check_thread.h"
#include "core/check/grading.h"
#include "core/host_manager.h"
#include "core/storage/settings.h"
#include "core/storage/sqlite_db.h"
#include "security/runtime/date_time.h"

namespace orvelle {

namespace {

void BindDateOrNull(TSQLiteDB& db, std::string_view name, TDateTime value) {
  if (value == 0) {
    db.BindNullByName(name);
  } else {
    db.BindDateTimeByName(name, value);
  }
}

TDateTime ColumnDateOrZero(TSQLiteDB& db, int index) {
  return db.ColumnIsNull(index) ? 0 : db.ColumnDateTime(index);
}

TDateTime ColumnDateOrZeroByName(TSQLiteDB& db, std::string_view name) {
  return db.ColumnIsNullByName(name) ? 0 : db.ColumnDateTimeByName(name);
}

// The certificate columns of the current history row into a record with the
// fields of TCertificateInfo (a certificate or a history record).
template <class Record>
void ReadCertificateColumns(TSQLiteDB& db, Record& out) {
  out.SubjectCN = db.ColumnTextByName("SUBJECT_CN");
  out.Issuer = db.ColumnTextByName("ISSUER");
  out.SerialNumber = db.ColumnTextByName("SERIAL_NUMBER");
  out.NotBefore = ColumnDateOrZeroByName(db, "NOT_BEFORE");
  out.NotAfter = ColumnDateOrZeroByName(db, "NOT_AFTER");
  out.SANs = db.ColumnTextByName("SANS");
  out.Fingerprint = db.ColumnTextByName("FINGERPRINT");
  out.KeyAlgorithm = db.ColumnTextByName("KEY_ALGORITHM");
  out.KeySize = db.ColumnIntByName("KEY_SIZE");
  out.SignatureAlgorithm = db.ColumnTextByName("SIGNATURE_ALGORITHM");
  out.IsSelfSigned = db.ColumnIntByName("IS_SELF_SIGNED") != 0;
  out.TLSVersion = db.ColumnTextByName("TLS_VERSION");
  out.CipherSuite = db.ColumnTextByName("CIPHER_SUITE");
}

constexpr const char* kCertificateColumns =
    "SUBJECT_CN, ISSUER, SERIAL_NUMBER, NOT_BEFORE, NOT_AFTER, SANS, FINGERPRINT, KEY_ALGORITHM, "
    "KEY_SIZE, SIGNATURE_ALGORITHM, IS_SELF_SIGNED, TLS_VERSION, CIPHER_SUITE";

// A status the enumeration's type holds but names not: it shows as unknown.
constexpr auto kUnknownStatus =
    static_cast<TCertStatus>(std::numeric_limits<std::underlying_type_t<TCertStatus>>::max());

// A history row's status as the detail panel shows it: an ordinal the
// enumeration does not name (a file edited by hand) keeps its number and
// shows as unknown. One the type cannot hold, or a value that is no whole
// number, reads as kUnknownStatus, never as another status.
TCertStatus ColumnHistoryStatus(TSQLiteDB& db, int index) {
  if (db.ColumnType(index) != SQLITE_INTEGER) return kUnknownStatus;
  const int64_t ordinal = db.ColumnInt64(index);
  return ordinal >= 0 && ordinal <= static_cast<int64_t>(kUnknownStatus)
             ? static_cast<TCertStatus>(ordinal)
             : kUnknownStatus;
}

// A write of the check thread holds the database lock for milliseconds; one
// that waits for a file another program has locked holds it for the whole
// busy time-out, which the window must not wait for.
constexpr std::chrono::milliseconds kHistoryLockWait{100};

}  // namespace

void THostManager::ApplyCheckResult(const TCheckTarget& target, const TCertCheckResult& result,
                                    THistoryWrite history) {
  const TDateTime now = Now();
  char grade = NoGrade;
  std::shared_ptr<const TCheckedCertificate> checked;
  {
    TCriticalSectionGuard hosts(hostsLock_);
    THost* host = FindResultHost(target);
    // Removed during the cycle (also when a host added since has its ID) or
    // moved to another server: nothing to show, nothing to record.
    if (host == nullptr) return;
    host->Status = result.Status;
    host->LastCheck = now;
    host->LastError = result.ErrorMessage;
    if (result.Success) {
      host->SetCertificate(result.Certificate, result.Chain);
      grade = ComputeGrade(host->Certificate(), host->Status, host->DaysLeft(), host->Chain());
    }
    // A failed check keeps the certificate and chain of the last good one.
    host->Grade = grade;
    checked = host->Checked();
  }
  if (history == THistoryWrite::hwSkip) return;
  if (beforeHistoryWrite_) beforeHistoryWrite_();
  // Held until the failure is noted: a write of another thread that
  // succeeds meanwhile would otherwise count as made before the outage.
  TDatabaseLock lock(Database());
  bool written = false;
  try {
    // The ID is the checked host's still: an ID let go of is not handed
    // out again.
    written = RecordHistory(target.HostID, result.Status, result.ErrorMessage, checked->Certificate,
                            grade, now);
  } catch (const ESQLiteException& e) {
    NoteSaveFailure(e);
    throw;
  }
  // A host removed meanwhile took its history with it: no write was made,
  // none failed.
  if (written) NoteSaveSuccess();
}

void THostManager::ApplyCheckResult(int32_t hostID, const TCertCheckResult& result,
                                    THistoryWrite history) {
  TCheckTarget target;
  {
    TCriticalSectionGuard hosts(hostsLock_);
    const THost* host = FindHost(hostID);
    if (host == nullptr) return;
    target.HostID = hostID;
    target.Address = host->Address;
    target.Port = host->Port;
    target.HostInstance = host->InstanceID;
  }
  ApplyCheckResult(target, result, history);
}

TSaveState THostManager::SaveState() {
  std::lock_guard guard(saveLock_);
  EndOutageOnceWritten();
  return saveState_;
}

void THostManager::EndOutageOnceWritten() {
  // Any write that changed the file proves it takes writes again; the check
  // thread, which skips the rest of a refused round, may not write for
  // hours.
  if (saveState_.Failing && Database().ChangingWrites() != writesAtOutage_) {
    saveState_.Failing = false;
  }
}

void THostManager::NoteSaveFailure(const ESQLiteException& e) {
  std::lock_guard guard(saveLock_);
  EndOutageOnceWritten();
  if (!saveState_.Failing) ++saveState_.Outages;
  saveState_.Failing = true;
  saveState_.Fault = WriteFaultOf(e);
  saveState_.Detail = e.Message();
  writesAtOutage_ = Database().ChangingWrites();
}

void THostManager::NoteSaveSuccess() {
  std::lock_guard guard(saveLock_);
  saveState_.Failing = false;
}

bool THostManager::RecordHistory(int32_t hostID, TCertStatus status,
                                 const std::string& errorMessage, const TCertificateInfo& info,
                                 char grade, TDateTime now) {
  const std::string time = DateTimeToSQLText(now);
  const std::string gradeText(1, grade);
  TSQLiteDBEx& db = Database();
  TDatabaseLock lock(db);
  TStatementScope statement(db);
  // The host lock is let go of before the history is written: the host may
  // have been removed since its result was taken. Its row is deleted under
  // this lock, so a host without a row is gone, and a history row for it
  // would fail the foreign key.
  db.Prepare("SELECT 1 FROM HOST WHERE ID = :HOST_ID");
  db.BindIntByName("HOST_ID", hostID);
  const bool hostStored = db.Step();
  db.FinalizeStatement();
  if (!hostStored) return false;
  // The newest run by row id: runs recorded within one second share their
  // FIRST_SEEN text.
  db.Prepare(std::string("SELECT ID, GRADE, STATUS, ") + kCertificateColumns +
             " FROM CHECK_HISTORY WHERE HOST_ID = :HOST_ID ORDER BY ID DESC LIMIT 1");
  db.BindIntByName("HOST_ID", hostID);
  bool sameRun = false;
  int64_t rowID = 0;
  TCertificateInfo recorded = info;
  if (db.Step()) {
    rowID = db.ColumnInt64(0);
    // After a start, or an edit to another address or port, a host holds
    // no certificate until its first good check. Its last one is the newest
    // the history holds: a failure is recorded with it, so a run of failures
    // goes on across the restart or the edit.
    if (info == TCertificateInfo{}) ReadCertificateColumns(db, recorded);
    sameRun = db.ColumnTextByName("FINGERPRINT") == recorded.Fingerprint &&
              db.ColumnText(1) == gradeText && db.ColumnInt(2) == static_cast<int>(status);
  }
  db.FinalizeStatement();

  if (sameRun) {
    db.Prepare(
        "UPDATE CHECK_HISTORY SET LAST_SEEN = :LAST_SEEN, CHECK_COUNT = CHECK_COUNT + 1 WHERE ID = "
        ":ID");
    db.BindTextByName("LAST_SEEN", time);
    db.BindInt64ByName("ID", rowID);
    db.ExecPrepared();
    return true;
  }
  db.Prepare(
      "INSERT INTO CHECK_HISTORY (HOST_ID, FIRST_SEEN, LAST_SEEN, CHECK_COUNT, STATUS, GRADE, "
      "SUBJECT_CN, ISSUER, SERIAL_NUMBER, NOT_BEFORE, NOT_AFTER, SANS, FINGERPRINT, KEY_ALGORITHM, "
      "KEY_SIZE, SIGNATURE_ALGORITHM, IS_SELF_SIGNED, TLS_VERSION, CIPHER_SUITE, ERROR_MESSAGE) "
      "VALUES (:HOST_ID, :FIRST_SEEN, :LAST_SEEN, 1, :STATUS, :GRADE, :SUBJECT_CN, :ISSUER, "
      ":SERIAL_NUMBER, :NOT_BEFORE, :NOT_AFTER, :SANS, :FINGERPRINT, :KEY_ALGORITHM, :KEY_SIZE, "
      ":SIGNATURE_ALGORITHM, :IS_SELF_SIGNED, :TLS_VERSION, :CIPHER_SUITE, :ERROR_MESSAGE)");
  db.BindIntByName("HOST_ID", hostID);
  db.BindTextByName("FIRST_SEEN", time);
  db.BindTextByName("LAST_SEEN", time);
  db.BindIntByName("STATUS", static_cast<int>(status));
  db.BindTextByName("GRADE", gradeText);
  db.BindTextByName("SUBJECT_CN", recorded.SubjectCN);
  db.BindTextByName("ISSUER", recorded.Issuer);
  db.BindTextByName("SERIAL_NUMBER", recorded.SerialNumber);
  BindDateOrNull(db, "NOT_BEFORE", recorded.NotBefore);
  BindDateOrNull(db, "NOT_AFTER", recorded.NotAfter);
  db.BindTextByName("SANS", recorded.SANs);
  db.BindTextByName("FINGERPRINT", recorded.Fingerprint);
  db.BindTextByName("KEY_ALGORITHM", recorded.KeyAlgorithm);
  db.BindIntByName("KEY_SIZE", recorded.KeySize);
  db.BindTextByName("SIGNATURE_ALGORITHM", recorded.SignatureAlgorithm);
  db.BindBoolByName("IS_SELF_SIGNED", recorded.IsSelfSigned);
  db.BindTextByName("TLS_VERSION", recorded.TLSVersion);
  db.BindTextByName("CIPHER_SUITE", recorded.CipherSuite);
  db.BindTextByName("ERROR_MESSAGE", errorMessage);
  db.ExecPrepared();
  return true;
}

void THostManager::PurgeHistory() {
  const int days =
      Settings().GetInt(settings::kDataRetentionDays, settings::kDefaultDataRetentionDays);
  if (days <= 0) return;
  const std::string cutoff = DateTimeToSQLText(Now() - days);
  TSQLiteDBEx& db = Database();
  TDatabaseLock lock(db);
  TStatementScope statement(db);
  db.Prepare("DELETE FROM CHECK_HISTORY WHERE LAST_SEEN < :CUTOFF");
  db.BindTextByName("CUTOFF", cutoff);
  db.ExecPrepared();
}

std::vector<TCheckHistoryRecord> THostManager::LoadHistory(int32_t hostID) {
  std::vector<TCheckHistoryRecord> records;
  TSQLiteDBEx& db = Database();
  TDatabaseLock lock(db);
  TStatementScope statement(db);
  db.Prepare(
      std::string("SELECT FIRST_SEEN, LAST_SEEN, CHECK_COUNT, STATUS, GRADE, ERROR_MESSAGE, ") +
      kCertificateColumns +
      " FROM CHECK_HISTORY WHERE HOST_ID = :HOST_ID ORDER BY FIRST_SEEN DESC, ID DESC");
  db.BindIntByName("HOST_ID", hostID);
  while (db.Step()) {
    TCheckHistoryRecord record;
    record.FirstSeen = ColumnDateOrZero(db, 0);
    record.LastSeen = ColumnDateOrZero(db, 1);
    record.CheckCount = db.ColumnInt(2);
    record.Status = ColumnHistoryStatus(db, 3);
    const std::string grade = db.ColumnText(4);
    record.Grade = grade.empty() ? NoGrade : grade.front();
    record.ErrorMessage = db.ColumnText(5);
    ReadCertificateColumns(db, record);
    records.push_back(std::move(record));
  }
  return records;
}

THistoryRead THostManager::TryLoadHistory(int32_t hostID) {
  THistoryRead read;
  TSQLiteDBEx& db = Database();
  TDatabaseTryLock lock(db, kHistoryLockWait);
  if (!lock.Held()) {
    read.Fault = TWriteFault::wfLocked;
    return read;
  }
  // A file locked by another program fails the read at once.
  TBusyTimeoutScope noWait(db, 0);
  try {
    read.Records = LoadHistory(hostID);
  } catch (const ESQLiteException& e) {
    // A file that refused a write keeps its journal and fails every read
    // until it takes writes again: the caller asks again on its next
    // refresh.
    read.Fault = WriteFaultOf(e);
    read.Detail = e.Message();
  }
  return read;
}

void THostManager::StartWorker() {
  TCriticalSectionGuard hosts(hostsLock_);
  if (workerRunning_) return;
  workerRunning_ = true;
  worker_ = std::make_unique<TCertCheckThread>(*this);
  worker_->Start();
}

void THostManager::StopWorker() {
  std::unique_ptr<TCertCheckThread> worker;
  {
    TCriticalSectionGuard hosts(hostsLock_);
    if (!workerRunning_) return;
    workerRunning_ = false;
    worker = std::move(worker_);
  }
  // Outside the lock: the thread takes it to finish the host in hand.
  if (worker) {
    worker->Stop();
    worker->WaitFor();
  }
}

void THostManager::TriggerCheck() {
  TCriticalSectionGuard hosts(hostsLock_);
  if (workerRunning_ && worker_) worker_->Wake();
}

bool THostManager::WorkerRunning() {
  TCriticalSectionGuard hosts(hostsLock_);
  return workerRunning_;
}

}  // namespace orvelle
