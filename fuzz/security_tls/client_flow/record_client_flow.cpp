// record_client_flow PORT SETTINGS_HEX OUT_FILE
//
// Runs the client-flow fuzz target's client (client_flow.h) against a
// server on 127.0.0.1:PORT and writes what the server sent as a seed of
// that target: the two setting bytes of SETTINGS_HEX, then each
// connection's server bytes. A connection ends when the server closes or
// stays silent for two seconds. Fails (writing nothing) when a connection's
// handshake did not complete. Prints "handshake done N" on its own line
// when connection N (1 or 2) has completed its handshake, so that a script
// can make the server send post-handshake messages then.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/security_tls/client_flow.h"

using namespace orvelle;
using namespace orvelle::client_flow;

namespace {

int ConnectTo(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || std::string(argv[2]).size() != 4) {
    std::cerr << "usage: record_client_flow PORT SETTINGS_HEX OUT_FILE\n";
    return 2;
  }
  const int port = std::stoi(argv[1]);
  const unsigned settingsBits = static_cast<unsigned>(std::stoul(argv[2], nullptr, 16));
  TBytes seed = {static_cast<uint8_t>(settingsBits >> 8), static_cast<uint8_t>(settingsBits)};
  std::vector<std::unique_ptr<Recording>> recordings;
  bool connected = true;
  const Outcome outcome = RunFlow(
      Settings::Decode(seed[0], seed[1]),
      [&](int) {
        const int fd = ConnectTo(port);
        connected = connected && fd >= 0;
        recordings.push_back(std::make_unique<Recording>(fd, 2000));
        return recordings.back()->MakeWire();
      },
      [](int number) { std::cout << "handshake done " << number << std::endl; });
  for (size_t i = 0; i < recordings.size(); ++i) {
    const TBytes& received = recordings[i]->Received();
    std::cerr << "connection " << i + 1 << ": " << received.size() << " bytes, "
              << (i < outcome.Errors.size() && !outcome.Errors[i].empty() ? outcome.Errors[i]
                                                                          : "no error")
              << "\n";
    if (received.size() > 0xFFFF) std::cerr << "more than 65535 bytes: cut\n";
    AppendSegment(seed, received);
  }
  if (recordings.empty()) {
    // The client was not even set up (its certificate would not load).
    for (const std::string& e : outcome.Errors) std::cerr << e << "\n";
    return 1;
  }
  if (!connected) {
    std::cerr << "no connection to port " << port << "\n";
    return 1;
  }
  if (outcome.Handshakes != static_cast<int>(recordings.size())) {
    // A seed must carry every connection through its handshake.
    std::cerr << "a handshake did not complete\n";
    return 1;
  }
  std::ofstream(argv[3], std::ios::binary)
      .write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
  return 0;
}
