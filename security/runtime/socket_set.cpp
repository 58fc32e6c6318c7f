/*
 * Keeps descriptors packed at the front of a fixed array, where Count bounds every search, so
 * clearing need not wipe the old values.
 */
#include "security/runtime/socket_set.h"

namespace orvelle {

void ClearSocketSet(TSocketSet& set) {
  set.Count = 0;
}

void AddSocketToSet(int socket, TSocketSet& set) {
  if (set.Count < TSocketSet::kMaxSockets) set.Sockets[set.Count++] = socket;
}

bool IsSocketInSet(int socket, const TSocketSet& set) {
  for (size_t i = 0; i < set.Count && i < TSocketSet::kMaxSockets; ++i) {
    if (set.Sockets[i] == socket) return true;
  }
  return false;
}

}  // namespace orvelle
