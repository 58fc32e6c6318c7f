#pragma once

// Hosts for the view tests: snapshots built by hand, and a small host list
// that hands out snapshot lists in host-list order and takes a new order
// the way the host manager's ReorderHosts does (the listed hosts first, in
// that order, the others after them in theirs; SortOrder rewritten).

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/host.h"
#include "security/runtime/date_time.h"

namespace orvelle::testing {

struct THostSpec {
  static constexpr int kNoExpiry = -100000;

  // DaysLeft: days from now to the end of the certificate; kNoExpiry for a
  // host without an end date.
  THostSpec(std::string address, std::string displayName = "",
            TCertStatus status = TCertStatus::csOK, char grade = 'A', int daysLeft = kNoExpiry,
            bool enabled = true, int32_t port = 443, std::string subjectCN = "")
      : Address(std::move(address)),
        DisplayName(std::move(displayName)),
        Status(status),
        Grade(grade),
        DaysLeft(daysLeft),
        Enabled(enabled),
        Port(port),
        SubjectCN(std::move(subjectCN)) {}

  std::string Address;
  std::string DisplayName;
  TCertStatus Status;
  char Grade;
  int DaysLeft;
  bool Enabled;
  int32_t Port;
  std::string SubjectCN;
};

inline THost MakeHost(int32_t id, const THostSpec& spec) {
  THost host;
  host.ID = id;
  host.Address = spec.Address;
  host.DisplayName = spec.DisplayName;
  host.Port = spec.Port;
  host.Enabled = spec.Enabled;
  host.Status = spec.Status;
  host.Grade = spec.Grade;
  TCertificateInfo certificate;
  certificate.SubjectCN = spec.SubjectCN;
  if (spec.DaysLeft != THostSpec::kNoExpiry) certificate.NotAfter = Now() + spec.DaysLeft;
  host.SetCertificate(certificate);
  return host;
}

inline THostSnapshot MakeSnapshot(int32_t id, const THostSpec& spec) {
  return THostSnapshot(MakeHost(id, spec));
}

class TTestHostList {
 public:
  // Appends a host with the next ID; answers the ID.
  int32_t Add(const THostSpec& spec) {
    THost host = MakeHost(nextID_++, spec);
    host.SortOrder = static_cast<int32_t>(hosts_.size());
    hosts_.push_back(host);
    return host.ID;
  }
  // "host<N>.example.com" hosts named "Host <N>", N from 1.
  void AddNumbered(int count) {
    for (int i = 0; i < count; ++i) {
      const int n = static_cast<int>(hosts_.size()) + 1;
      Add({"host" + std::to_string(n) + ".example.com", "Host " + std::to_string(n)});
    }
  }
  void Remove(int32_t id) {
    hosts_.erase(
        std::remove_if(hosts_.begin(), hosts_.end(), [id](const THost& h) { return h.ID == id; }),
        hosts_.end());
  }
  THost& Host(int32_t id) {
    return *std::find_if(hosts_.begin(), hosts_.end(), [id](const THost& h) { return h.ID == id; });
  }
  std::vector<THostSnapshot> GetSnapshots() const {
    std::vector<THostSnapshot> list;
    list.reserve(hosts_.size());
    for (const THost& h : hosts_) list.emplace_back(h);
    return list;
  }
  void ReorderHosts(const std::vector<int32_t>& ids) {
    ++reorderCalls;
    std::vector<THost> ordered;
    std::unordered_map<int32_t, bool> listed;
    for (int32_t id : ids) {
      for (const THost& h : hosts_) {
        if (h.ID == id && !listed[id]) {
          ordered.push_back(h);
          listed[id] = true;
        }
      }
    }
    for (const THost& h : hosts_) {
      if (!listed[h.ID]) ordered.push_back(h);
    }
    for (size_t i = 0; i < ordered.size(); ++i) ordered[i].SortOrder = static_cast<int32_t>(i);
    hosts_ = std::move(ordered);
  }
  std::vector<int32_t> IDs() const {
    std::vector<int32_t> ids;
    for (const THost& h : hosts_) ids.push_back(h.ID);
    return ids;
  }
  int reorderCalls = 0;

 private:
  std::vector<THost> hosts_;
  int32_t nextID_ = 1;
};

}  // namespace orvelle::testing
