#pragma once

#include <array>
#include <cstddef>

namespace orvelle {

// A bounded set of socket descriptors, as the socket wait calls take them:
// at most kMaxSockets entries, in the order they were added.
struct TSocketSet {
  static constexpr size_t kMaxSockets = 64;
  size_t Count = 0;
  std::array<int, kMaxSockets> Sockets{};
};

// Count := 0.
void ClearSocketSet(TSocketSet& set);
// Appends Socket while the set has room; a full set stays as it is. A socket
// already present is added again.
void AddSocketToSet(int socket, TSocketSet& set);
bool IsSocketInSet(int socket, const TSocketSet& set);

}  // namespace orvelle
