// record_client_flow PORT[,PORT2] SETTINGS_HEX OUT_FILE [--lenient]
//
// Runs the client-flow fuzz target's client (client_flow.h) against a
// server on 127.0.0.1:PORT (the second connection, when the settings ask
// for one, against PORT2 when given: another server, which may not resume
// the first one's session) and writes what the server sent as a seed of
// that target: the two setting bytes of SETTINGS_HEX, then each
// connection's server bytes. A connection ends when the server closes or
// stays silent for two seconds. Fails (writing nothing) when a connection's
// handshake did not complete. Prints "handshake done N" on its own line
// when connection N (1 or 2) has completed its handshake, so that a script
// can make the server send post-handshake messages then.
//
// With --lenient the seeds are the lenient target's (client_flow_lenient_
// fuzzer): the client checks the server's chain against the target's trust
// anchor, and each connection's bytes are the records as the client decoded
// them, their protection off (security/tls/fuzzing_mode.h). Besides OUT_FILE
// it writes OUT_FILE_alert_C_K for every connection C and every step K: the
// connections before C, then C's first K records and a server alert in the
// framing the client expects there. And for each crafted message of
// client_flow.h (Crafted) that fits the first connection, OUT_FILE_NAME
// (NAME from kCraftedNames): the recording replayed with the message put
// in, the records again as the client decoded them; each such seed is then
// run in the lenient mode, and what it ended with is printed
// ("crafted NAME: ...").  The lenient seeds need the fuzzing build
// (ORVELLE_FUZZ); a plain build records the others.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/security_tls/client_flow.h"
#include "security/tls/fuzzing_mode.h"

using namespace orvelle;
using namespace orvelle::client_flow;

namespace {

// A record as the client decoded it (fuzzing_mode.h), kept.
struct DecodedRecord {
  TBytes Bytes;
  int PlainStart = 0;
  int PlainLength = 0;
  bool InnerType = false;
  int BlockSize = 0;
  int MacSize = 0;
};

// The alert variants of the lenient seeds, which only the fuzzing build
// makes.
#if defined(ORVELLE_FUZZING_BUILD)
constexpr uint8_t kAlertType = 21;
constexpr uint8_t kChangeCipherSpecType = 20;

// The alerts the variants end with, level and description, taken in turn.
constexpr uint8_t kAlerts[][2] = {{2, 40}, {2, 10}, {1, 0},   {2, 42}, {2, 47}, {2, 50},
                                  {1, 90}, {2, 80}, {1, 100}, {2, 70}, {2, 51}, {2, 116}};

// An alert record in Template's framing: the same explicit part, the alert
// as plaintext, then the same MAC and tag bytes (the lenient mode checks
// neither), a TLS 1.3 inner type of alert, and CBC padding made anew.
TBytes AlertLike(const DecodedRecord& templ, const uint8_t alert[2]) {
  const TBytes& r = templ.Bytes;
  const auto plainEnd = static_cast<size_t>(templ.PlainStart + templ.PlainLength);
  TBytes body(r.begin() + 5, r.begin() + templ.PlainStart);
  body.push_back(alert[0]);
  body.push_back(alert[1]);
  if (templ.BlockSize > 0) {
    const size_t mac = static_cast<size_t>(templ.MacSize);
    body.insert(body.end(), r.begin() + static_cast<std::ptrdiff_t>(plainEnd),
                r.begin() + static_cast<std::ptrdiff_t>(plainEnd + mac));
    const size_t block = static_cast<size_t>(templ.BlockSize);
    const size_t pad = (block - (2 + mac + 1) % block) % block;
    body.insert(body.end(), pad + 1, static_cast<uint8_t>(pad));
  } else {
    TBytes suffix(r.begin() + static_cast<std::ptrdiff_t>(plainEnd), r.end());
    if (templ.InnerType && !suffix.empty()) suffix[0] = kAlertType;
    body.insert(body.end(), suffix.begin(), suffix.end());
  }
  const uint8_t type = templ.InnerType ? r[0] : kAlertType;
  TBytes record = {type, r[1], r[2], static_cast<uint8_t>(body.size() >> 8),
                   static_cast<uint8_t>(body.size())};
  record.insert(record.end(), body.begin(), body.end());
  return record;
}

// The record whose framing an alert at step K of Records takes: the
// record the client read next there (the last one at the end). A TLS 1.3
// change_cipher_spec goes unprotected whatever the keys: the next record
// after it decides.
const DecodedRecord& FramingAt(const std::vector<DecodedRecord>& records, size_t k) {
  bool tls13 = false;
  for (const DecodedRecord& r : records) tls13 = tls13 || r.InnerType;
  auto usable = [&](size_t i) {
    return !tls13 || records[i].Bytes[0] != kChangeCipherSpecType || records[i].InnerType;
  };
  for (size_t i = k; i < records.size(); ++i) {
    if (usable(i)) return records[i];
  }
  for (size_t i = std::min(k, records.size()); i-- > 0;) {
    if (usable(i)) return records[i];
  }
  return records.front();
}

#endif  // ORVELLE_FUZZING_BUILD

TBytes Joined(const std::vector<DecodedRecord>& records, size_t count) {
  TBytes out;
  for (size_t i = 0; i < count && i < records.size(); ++i) {
    out.insert(out.end(), records[i].Bytes.begin(), records[i].Bytes.end());
  }
  return out;
}

void WriteFile(const std::string& path, const TBytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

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

// The lenient tail of main: the crafted and alert variants of a lenient
// recording (see the top of this file).
int WriteLenientVariants(const TBytes& settingsBytes, const Settings& settings,
                         const std::vector<std::unique_ptr<Recording>>& recordings,
                         std::vector<std::vector<DecodedRecord>>& decoded, const std::string& out) {
#if defined(ORVELLE_FUZZING_BUILD)
  // The crafted seeds: the recording replayed with a message put in.
  TBytes recorded = settingsBytes;
  for (const auto& r : recordings) AppendSegment(recorded, r->Received());
  for (const CraftedName& c : kCraftedNames) {
    decoded.clear();
    SetFuzzingRecordObserver([&decoded](const TFuzzingRecordView& view) {
      if (decoded.empty()) return;
      decoded.back().push_back({TBytes(view.Record.begin(), view.Record.end()), view.PlainStart,
                                view.PlainLength, view.InnerType, view.BlockSize, view.MacSize});
    });
    CraftedRun run;
    // Each connection's records make a list of their own.
    const Outcome crafted = RunCrafted(recorded, c.Craft, settings.CheckChain, run,
                                       [&decoded](int) { decoded.emplace_back(); });
    SetFuzzingRecordObserver(nullptr);
    if (!run.Applied) continue;
    TBytes variant = settingsBytes;
    for (const auto& records : decoded) AppendSegment(variant, Joined(records, records.size()));
    WriteFile(out + "_" + c.Name, variant);
    // What the seed ends with in the lenient mode, as the target runs it.
    SetFuzzingLenient(true);
    const Outcome replayed = RunInput(variant, settings.CheckChain);
    SetFuzzingLenient(false);
    std::cerr << "crafted " << c.Name << ": "
              << (replayed.Errors.empty() ? std::string("no connection") : replayed.Errors[0])
              << (crafted.Errors.empty() || replayed.Errors.empty() ||
                          crafted.Errors[0] == replayed.Errors[0]
                      ? ""
                      : " (replayed with protection: " + crafted.Errors[0] + ")")
              << "\n";
  }
  size_t turn = 0;
  for (size_t c = 0; c < decoded.size(); ++c) {
    if (decoded[c].empty()) continue;
    for (size_t k = 0; k <= decoded[c].size(); ++k) {
      TBytes variant = settingsBytes;
      for (size_t before = 0; before < c; ++before) {
        AppendSegment(variant, Joined(decoded[before], decoded[before].size()));
      }
      TBytes cut = Joined(decoded[c], k);
      const TBytes alert =
          AlertLike(FramingAt(decoded[c], k), kAlerts[turn++ % std::size(kAlerts)]);
      cut.insert(cut.end(), alert.begin(), alert.end());
      AppendSegment(variant, cut);
      WriteFile(out + "_alert_" + std::to_string(c + 1) + "_" + std::to_string(k), variant);
    }
  }
  return 0;
#else
  (void)settingsBytes, (void)settings, (void)recordings, (void)decoded, (void)out;
  std::cerr << "--lenient needs the fuzzing build (ORVELLE_FUZZ)\n";
  return 2;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  const bool lenient = argc == 5 && std::string(argv[4]) == "--lenient";
  if ((argc != 4 && !lenient) || std::string(argv[2]).size() != 4) {
    std::cerr << "usage: record_client_flow PORT[,PORT2] SETTINGS_HEX OUT_FILE [--lenient]\n";
    return 2;
  }
  if (lenient && !kFuzzingBuild) {
    std::cerr << "--lenient needs the fuzzing build (ORVELLE_FUZZ)\n";
    return 2;
  }
  const std::string ports = argv[1];
  const size_t comma = ports.find(',');
  const int port = std::stoi(ports.substr(0, comma));
  const int secondPort = comma == std::string::npos ? port : std::stoi(ports.substr(comma + 1));
  const unsigned settingsBits = static_cast<unsigned>(std::stoul(argv[2], nullptr, 16));
  const TBytes settingsBytes = {static_cast<uint8_t>(settingsBits >> 8),
                                static_cast<uint8_t>(settingsBits)};
  TBytes seed = settingsBytes;
  Settings settings = Settings::Decode(seed[0], seed[1]);
  settings.CheckChain = lenient;
  std::vector<std::unique_ptr<Recording>> recordings;
  // Lenient: each connection's records as decoded.
  std::vector<std::vector<DecodedRecord>> decoded;
#if defined(ORVELLE_FUZZING_BUILD)
  if (lenient) {
    SetFuzzingRecordObserver([&decoded](const TFuzzingRecordView& view) {
      if (decoded.empty()) return;
      decoded.back().push_back({TBytes(view.Record.begin(), view.Record.end()), view.PlainStart,
                                view.PlainLength, view.InnerType, view.BlockSize, view.MacSize});
    });
  }
#endif
  bool connected = true;
  const Outcome outcome = RunFlow(
      settings,
      [&](int number) {
        const int fd = ConnectTo(number == 1 ? port : secondPort);
        connected = connected && fd >= 0;
        recordings.push_back(std::make_unique<Recording>(fd, 2000));
        decoded.emplace_back();
        return recordings.back()->MakeWire();
      },
      [](int number) { std::cout << "handshake done " << number << std::endl; });
#if defined(ORVELLE_FUZZING_BUILD)
  SetFuzzingRecordObserver(nullptr);
#endif
  for (size_t i = 0; i < recordings.size(); ++i) {
    const TBytes& received =
        lenient ? Joined(decoded[i], decoded[i].size()) : recordings[i]->Received();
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
    std::cerr << "no connection to port " << ports << "\n";
    return 1;
  }
  if (outcome.Handshakes != static_cast<int>(recordings.size())) {
    // A seed must carry every connection through its handshake.
    std::cerr << "a handshake did not complete\n";
    return 1;
  }
  WriteFile(argv[3], seed);
  if (!lenient) return 0;
  return WriteLenientVariants(settingsBytes, settings, recordings, decoded, argv[3]);
}
