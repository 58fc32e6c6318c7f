#pragma once
// Stand-in for the core's host manager while it is being built: the same
// calls the window makes, over the HOST and CHECK_HISTORY tables, without a
// check thread (StartWorker, StopWorker and TriggerCheck do nothing, so
// every host stays pending). Replace the includes of this header by the
// core's host manager header and delete this pair of files.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/host.h"
#include "core/types.h"

namespace orvelle {

class THostManager {
 public:
  void Lock() { lock_.lock(); }
  void Unlock() { lock_.unlock(); }
  THost* FindHost(int32_t id);

  void LoadHosts();
  THost* AddHost(const std::string& address, int32_t port, const std::string& displayName);
  void UpdateHost(THost& host);
  void RemoveHost(int32_t id);
  void ReorderHosts(const std::vector<int32_t>& ids);
  std::vector<THostSnapshot> GetSnapshots();
  void GetStatusCounts(int32_t& total, int32_t& ok, int32_t& expiring, int32_t& errors);
  std::vector<TCheckHistoryRecord> LoadHistory(int32_t hostId);

  void StartWorker() {}
  void StopWorker() {}
  void TriggerCheck() {}
  bool Checking = false;

 private:
  void SaveHost(THost& host);
  std::recursive_mutex lock_;
  std::vector<std::unique_ptr<THost>> hosts_;
};

THostManager& GetHostManager();
void FreeHostManager();

}  // namespace orvelle
