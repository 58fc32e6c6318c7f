/*
 * Encodes and decodes TLS hello extensions and judges whether a received one belongs where it
 * came. A table gives each kind its wire code and permitted messages. Reading goes from a code
 * through CreateExtensionForCode to an object that parses its own body under a read limit and is
 * then added to the list. Writing reorders the list, filters it by message, lets each object write
 * its body and patches the lengths afterwards. Both directions set ServerRole before the body is
 * handled, because some bodies differ by side. Writing may change the list itself, by moving items
 * and adding padding.
 */
#include "security/tls/hello_extensions.h"

#include <arpa/inet.h>

#include <algorithm>
#include <string_view>

#include "security/crypto/random/random.h"
#include "security/runtime/bytes.h"
#include "security/runtime/exceptions.h"
#include "security/tls/cipher_suites.h"

namespace orvelle {

namespace {

// Each kind's wire code and the messages it may come in: RFC 8446 4.2's
// table for TLS 1.3 (with RFC 8449 4 for record_size_limit), and for the
// ServerHello of the older versions what the RFCs of those extensions give
// it (RFC 5246 7.4.1.4: only answers to what the client sent). A server of
// those versions that answers supported_groups is let be: no RFC forbids
// it. channel_id is answered where its servers answer it, in the ServerHello
// of the older versions and in EncryptedExtensions.
struct TExtensionKindRow {
  uint16_t Code;
  // Empty for unknown and GREASE, which ExtensionPlacement settles before it looks at this set.
  TExtensionMessages Messages;
};
namespace extension_kind_rows {
using enum TExtensionMessage;
// Indexed by the numeric value of TTLSExtensionKind, so rows must stay in the order of that
// enumeration. A missing row would not fail to compile: the last one would be zero-filled and
// carry code 0, the code of server_name.
constexpr TExtensionKindRow kRows[kExtensionKindCount] = {
    // unknown: its own code
    {0, {}},
    // server_name
    {0, {emClientHello, emEncryptedExtensions, emLegacyServerHello}},
    // max_fragment_length
    {1, {emClientHello, emEncryptedExtensions, emLegacyServerHello}},
    // record_size_limit
    {28, {emClientHello, emEncryptedExtensions, emLegacyServerHello}},
    // extended_master_secret
    {23, {emClientHello, emLegacyServerHello}},
    // session_ticket
    {35, {emClientHello, emLegacyServerHello}},
    // signature_algorithms
    {13, {emClientHello, emCertificateRequest}},
    // status_request
    {5, {emClientHello, emCertificateRequest, emCertificate, emLegacyServerHello}},
    // signed_certificate_timestamp
    {18, {emClientHello, emCertificateRequest, emCertificate, emLegacyServerHello}},
    // application_layer_protocol_negotiation
    {16, {emClientHello, emEncryptedExtensions, emLegacyServerHello}},
    // channel_id
    {0x7550, {emClientHello, emEncryptedExtensions, emLegacyServerHello}},
    // supported_groups
    {10, {emClientHello, emEncryptedExtensions, emLegacyServerHello}},
    // ec_point_formats
    {11, {emClientHello, emLegacyServerHello}},
    // renegotiation_info
    {0xFF01, {emClientHello, emLegacyServerHello}},
    // padding
    {21, {emClientHello}},
    // supported_versions
    {43, {emClientHello, emServerHello, emHelloRetryRequest}},
    // psk_key_exchange_modes
    {45, {emClientHello}},
    // pre_shared_key
    {41, {emClientHello, emServerHello}},
    // early_data
    {42, {emClientHello, emEncryptedExtensions, emNewSessionTicket}},
    // cookie
    {44, {emClientHello, emHelloRetryRequest}},
    // signature_algorithms_cert
    {50, {emClientHello, emCertificateRequest}},
    // key_share
    {51, {emClientHello, emServerHello, emHelloRetryRequest}},
    // post_handshake_auth
    {49, {emClientHello}},
    // GREASE
    {0x7A7A, {}},
};
}  // namespace extension_kind_rows
constexpr const auto& kKinds = extension_kind_rows::kRows;

// NameType host_name of server_name (RFC 6066 section 3).
constexpr uint8_t kHostName = 0;
// supported_versions codes of TLS 1.3: the standard's, and draft 28's, which
// some servers still select.
constexpr uint16_t kTls13Version = 0x0304;
constexpr uint16_t kTls13Draft28Version = 0x7F1C;

// The kind whose wire code is Code; false for an unknown code and for
// GREASE values, which have no kind of their own.
bool CodeToExtensionKind(uint16_t code, TTLSExtensionKind& kind) {
  for (int i = 0; i < kExtensionKindCount; ++i) {
    const auto k = static_cast<TTLSExtensionKind>(i);
    // The row of the unknown kind holds code 0, which is also server_name's; without this skip a
    // server_name could be taken for it.
    if (k == TTLSExtensionKind::ekUnknown || k == TTLSExtensionKind::ekGrease) continue;
    if (kKinds[i].Code == code) {
      kind = k;
      return true;
    }
  }
  return false;
}

[[noreturn]] void RaiseWrongData() {
  throw EScError(TScErrorCode::seWrongExtensionData);
}

// Narrows the read limit to a 16-bit (or 8-bit) length-prefixed vector.
int ReadVectorLength16(THandshakeMessage& message) {
  // Only reads the length; the callers hand it to a TScopedReadLimit, which does the narrowing.
  return message.ReadWord();
}

}  // namespace

uint16_t ExtensionKindCode(TTLSExtensionKind kind) {
  return kKinds[static_cast<size_t>(kind)].Code;
}

TExtensionMessages ExtensionMessages(TTLSExtensionKind kind) {
  return kKinds[static_cast<size_t>(kind)].Messages;
}

// The checks run in order: kinds without a table entry, then whether the client offered the
// extension, then the table. An offered key_share that arrives in EncryptedExtensions is therefore
// misplaced, and one that was not offered is reported as not offered wherever it arrives among the
// answers.
TExtensionPlacement ExtensionPlacement(const TTLSHelloExtension& received,
                                       TExtensionMessage message,
                                       const TTLSHelloExtensions* offered) {
  using enum TExtensionMessage;
  const TTLSExtensionKind kind = received.GetKind();
  // CertificateRequest and NewSessionTicket are started by the server, so their extensions answer
  // nothing and need no offer. That lets early_data in a ticket pass without one.
  const bool answer = message != emCertificateRequest && message != emNewSessionTicket;
  if (kind == TTLSExtensionKind::ekUnknown || kind == TTLSExtensionKind::ekGrease) {
    return answer ? TExtensionPlacement::epUnknown : TExtensionPlacement::epIgnored;
  }
  // A server may send a cookie unasked in a HelloRetryRequest (RFC 8446 4.2.2). For other known
  // kinds in an answer, a null list of offers means not offered.
  if (answer && kind != TTLSExtensionKind::ekCookie) {
    bool sent = false;
    for (int i = 0; offered != nullptr && i < offered->Count() && !sent; ++i) {
      const TTLSHelloExtension& own = *offered->Items(i);
      // An extension that is in the client's list but was held back from the wire does not count
      // as offered.
      sent = own.GetKind() == kind && own.GoesOnWire();
    }
    if (!sent) return TExtensionPlacement::epNotOffered;
  }
  return ExtensionMessages(kind).contains(message) ? TExtensionPlacement::epAllowed
                                                   : TExtensionPlacement::epMisplaced;
}

const char* ExtensionMessageName(TExtensionMessage message) {
  switch (message) {
    case TExtensionMessage::emClientHello:
      return "ClientHello";
    case TExtensionMessage::emServerHello:
      return "ServerHello";
    case TExtensionMessage::emHelloRetryRequest:
      return "HelloRetryRequest";
    case TExtensionMessage::emEncryptedExtensions:
      return "EncryptedExtensions";
    case TExtensionMessage::emCertificate:
      return "Certificate";
    case TExtensionMessage::emCertificateRequest:
      return "CertificateRequest";
    case TExtensionMessage::emNewSessionTicket:
      return "NewSessionTicket";
    case TExtensionMessage::emLegacyServerHello:
      return "TLS 1.0-1.2 ServerHello";
  }
  // Reached only by a value outside the enumeration.
  return "";
}

// Index 1 gives 0x0A0A, 2 gives 0x1A1A and 16 gives 0xFAFA. Counting from 1 leaves 0 free to mean
// no GREASE, as GreaseIndex of supported_groups uses it.
uint16_t GreaseValue(int index) {
  if (index < 1 || index > 16) throw EScError(TScErrorCode::seInvalidInputArgs);
  const uint16_t n = static_cast<uint16_t>(index - 1);
  return static_cast<uint16_t>(0x0A0A + n * 0x1010);
}

// Both bytes must be equal and end in A: 0x3A3A passes, 0x3A4A fails the second test and 0x3B3B
// the first.
bool IsGreaseValue(uint16_t code) {
  return (code & 0x0F0F) == 0x0A0A && (code >> 8) == (code & 0xFF);
}

void TTLSHelloExtension::Assign(const TTLSHelloExtension& source) {
  if (&source == this) return;
  // Compared by name before any field is touched, so AssignFields gets a source of its own class.
  if (std::string_view(source.ClassName()) != ClassName()) {
    RaiseAssignError(source.ClassName(), ClassName());
  }
  AssignFields(source);
}

// --- unknown ---------------------------------------------------------------

void TTLSUnknownExtension::WriteData(THandshakeMessage& message) {
  message.WriteBytes(Data);
}

void TTLSUnknownExtension::ReadData(THandshakeMessage& message) {
  // Takes the whole body as it is, which also leaves nothing over for the end check in ReadFrom.
  Data = message.ReadBytes(message.Remaining());
}

void TTLSUnknownExtension::CopyFrom(const TTLSUnknownExtension& s) {
  Code = s.Code;
  Data = s.Data;
}

// --- server_name -----------------------------------------------------------

bool IsIPAddressLiteral(const std::string& host) {
  // Brackets are removed first, so the URL form [::1] is recognised like ::1.
  std::string text = host;
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
    text = text.substr(1, text.size() - 2);
  }
  // Sixteen bytes hold the larger of the two address forms; only the return value is used.
  // inet_pton wants all four decimal parts, so a short form such as 10.1 counts as a name.
  unsigned char buffer[16];
  return inet_pton(AF_INET, text.c_str(), buffer) == 1 ||
         inet_pton(AF_INET6, text.c_str(), buffer) == 1;
}

bool TTLSServerNameExtension::HasDnsName() const {
  if (HostNames.empty()) return true;  // written as one empty name
  // False means that each name is an address, in which case WriteData would produce a list without
  // entries.
  return std::any_of(HostNames.begin(), HostNames.end(),
                     [](const std::string& h) { return !IsIPAddressLiteral(h); });
}

// RFC 6066 does not allow address literals as host names, so they are left out, and the list
// length is patched once it is known what was written. A 9-character name gives a list length of
// 12: one type byte, two length bytes and the name. With no names at all the body is 00 03 00 00
// 00.
void TTLSServerNameExtension::WriteData(THandshakeMessage& message) {
  const int listAt = message.Reserve(2);
  auto writeName = [&](const std::string& name) {
    message.WriteByte(kHostName);
    message.WriteVector16(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(name.data()), name.size()));
  };
  if (HostNames.empty()) writeName(std::string());
  for (const std::string& name : HostNames) {
    if (!IsIPAddressLiteral(name)) writeName(name);
  }
  message.PatchLength(listAt, 2);
}

void TTLSServerNameExtension::ReadData(THandshakeMessage& message) {
  // A server acknowledges the name with an empty body.
  if (message.Remaining() == 0) return;
  TScopedReadLimit list(message, ReadVectorLength16(message));
  while (message.Remaining() > 0) {
    // The layout of another name type is not known here, so it cannot be stepped over and raises.
    if (message.ReadByte() != kHostName) RaiseWrongData();
    const TBytes name = message.ReadBytes(message.ReadWord());
    HostNames.emplace_back(name.begin(), name.end());
  }
}

// --- max_fragment_length ---------------------------------------------------

int TTLSMaxFragmentLengthExtension::FragmentSize() const {
  // Values 0 to 3 give 512, 1024, 2048 and 4096 bytes. A larger one stands for no reduction and
  // gives the full TLS record size.
  return Value <= 3 ? 512 << Value : 16384;
}

void TTLSMaxFragmentLengthExtension::WriteData(THandshakeMessage& message) {
  if (Value > 3) throw EScError(TScErrorCode::seInvalidInputArgs);
  // The wire codes run from 1 to 4 while Value runs from 0 to 3, so 512 bytes is Value 0 and code
  // 1. ReadData takes the one off again.
  message.WriteByte(static_cast<uint8_t>(Value + 1));
}

void TTLSMaxFragmentLengthExtension::ReadData(THandshakeMessage& message) {
  const uint8_t code = message.ReadByte();
  if (code < 1 || code > 4) RaiseWrongData();
  Value = static_cast<uint8_t>(code - 1);
}

// --- record_size_limit -----------------------------------------------------

void TTLSRecordSizeLimitExtension::SetLimit(int value) {
  if (value < kMinLimit || value > kMaxLimit) RaiseWrongData();
  limit_ = static_cast<uint16_t>(value);
}

void TTLSRecordSizeLimitExtension::WriteData(THandshakeMessage& message) {
  message.WriteWord(limit_);
}

void TTLSRecordSizeLimitExtension::ReadData(THandshakeMessage& message) {
  // Goes through SetLimit so that a received value meets the same bounds as one set locally.
  SetLimit(message.ReadWord());
}

// --- empty bodies ----------------------------------------------------------

void TTLSExtendedMasterSecretExtension::ReadData(THandshakeMessage& message) {
  if (message.Remaining() != 0) RaiseWrongData();
}

void TTLSPostHandshakeAuthExtension::ReadData(THandshakeMessage& message) {
  if (message.Remaining() != 0) RaiseWrongData();
}

void TTLSSessionTicketExtension::ReadData(THandshakeMessage& message) {
  // The ticket has no length prefix of its own and is the whole body. In a ServerHello it is empty
  // and announces a NewSessionTicket (RFC 5077).
  Ticket = message.ReadBytes(message.Remaining());
}

// --- signature schemes -----------------------------------------------------

void TTLSSignatureSchemeList::CreateDefault() {
  // This order is the order of the offer. The table is sized by kRoom and Count is set to it
  // below, so raising kRoom without adding entries would put zero-valued schemes on the wire.
  static constexpr TScSSLSignatureScheme kDefault[kRoom] = {
      TScSSLSignatureScheme::ssRSA_PKCS1_SHA256,
      TScSSLSignatureScheme::ssRSA_PKCS1_SHA384,
      TScSSLSignatureScheme::ssRSA_PKCS1_SHA512,
      TScSSLSignatureScheme::ssECDSA_SECP256r1_SHA256,
      TScSSLSignatureScheme::ssECDSA_SECP384r1_SHA384,
      TScSSLSignatureScheme::ssECDSA_SECP521r1_SHA512,
      TScSSLSignatureScheme::ssRSA_PSS_RSAE_SHA256,
      TScSSLSignatureScheme::ssRSA_PSS_RSAE_SHA384,
      TScSSLSignatureScheme::ssRSA_PSS_RSAE_SHA512,
      TScSSLSignatureScheme::ssRSA_PSS_PSS_SHA256,
      TScSSLSignatureScheme::ssRSA_PSS_PSS_SHA384,
      TScSSLSignatureScheme::ssRSA_PSS_PSS_SHA512,
      TScSSLSignatureScheme::ssRSA_PKCS1_SHA1,
      TScSSLSignatureScheme::ssECDSA_SHA1,
      TScSSLSignatureScheme::ssEd25519,
  };
  std::copy(std::begin(kDefault), std::end(kDefault), Schemes.begin());
  Count = kRoom;
}

TScSSLSignatureScheme TTLSSignatureSchemeList::GetScheme(int index) const {
  if (index < 0 || index >= Count) RaiseListIndexError(index);
  return Schemes[static_cast<size_t>(index)];
}

void TTLSSignatureSchemeList::WriteSchemes(THandshakeMessage& message) const {
  // The length counts bytes, not schemes: two schemes give 00 04.
  message.WriteLength(2 * static_cast<size_t>(Count), 2);
  for (int i = 0; i < Count; ++i) {
    message.WriteWord(TCipherSuites::SignatureSchemeToCode(Schemes[static_cast<size_t>(i)]));
  }
}

void TTLSSignatureSchemeList::ReadSchemes(THandshakeMessage& message) {
  // RFC 8446 4.2.3, RFC 5246 7.4.1.4.1: supported_signature_algorithms
  // <2..2^16-2>, two bytes a scheme.
  const int length = message.ReadWord();
  if (length == 0 || length % 2 != 0) RaiseWrongData();
  TScopedReadLimit list(message, length);
  Count = 0;
  while (message.Remaining() > 0) {
    const TScSSLSignatureScheme scheme = TCipherSuites::CodeToSignatureScheme(message.ReadWord());
    // Unknown schemes and those beyond the room are passed over without an error, while the loop
    // still reads to the end of the list. Count can thus be 0 although the peer's list was not
    // empty.
    if (scheme != kUnknownSignatureScheme && Count < kRoom) {
      Schemes[static_cast<size_t>(Count++)] = scheme;
    }
  }
}

// --- status_request --------------------------------------------------------

void TTLSCertificateStatusRequestExtension::WriteData(THandshakeMessage& message) {
  message.WriteByte(1);  // ocsp
  message.WriteWord(0);  // no responder ids
  message.WriteWord(0);  // no request extensions
}

void TTLSCertificateStatusRequestExtension::ReadData(THandshakeMessage& message) {
  // A TLS 1.2 server that will staple answers with an empty body (RFC 6066
  // section 8). The request form (a CertificateRequest's) and the response
  // of a TLS 1.3 certificate entry (RFC 8446 4.4.2.1) are skipped unread
  // after their first five bytes: the client does not use them.
  if (message.Remaining() == 0) return;
  message.ReadByte();
  message.ReadInt32();
  message.Skip(message.Remaining());
}

// --- ALPN ------------------------------------------------------------------

void TTLSApplicationLayerProtocolNegotiationExtension::WriteData(THandshakeMessage& message) {
  // Each name has an 8-bit length, and the total is patched in afterwards: h2 and http/1.1 take 3
  // and 9 bytes, so the total is 12.
  const int listAt = message.Reserve(2);
  for (const std::string& name : ProtocolNames) {
    message.WriteVector8(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(name.data()), name.size()));
  }
  message.PatchLength(listAt, 2);
}

void TTLSApplicationLayerProtocolNegotiationExtension::ReadData(THandshakeMessage& message) {
  // An empty body is accepted and adds no names.
  if (message.Remaining() == 0) return;
  TScopedReadLimit list(message, ReadVectorLength16(message));
  while (message.Remaining() > 0) {
    const TBytes name = message.ReadBytes(message.ReadByte());
    ProtocolNames.emplace_back(name.begin(), name.end());
  }
}

// --- supported_groups ------------------------------------------------------

void TTLSSupportedGroupsExtension::CopyFrom(const TTLSSupportedGroupsExtension& s) {
  Groups = s.Groups;
  Count = s.Count;
  GreaseIndex = s.GreaseIndex;
}

bool TTLSSupportedGroupsExtension::Contains(TScKExNamedGroupType group) const {
  // Only the first Count entries are in use; what lies behind them must not be compared.
  return std::find(Groups.begin(), Groups.begin() + Count, group) != Groups.begin() + Count;
}

void TTLSSupportedGroupsExtension::AddGroup(TScKExNamedGroupType group) {
  // A duplicate is the caller's error here, whereas ReadData drops one sent by the peer without
  // raising.
  if (Contains(group)) throw EScError(TScErrorCode::seDuplicateKExNamedGroup);
  // 31 distinct groups exist, so the room never runs out.
  Groups[static_cast<size_t>(Count++)] = group;
}

void TTLSSupportedGroupsExtension::AddFiniteFieldGroup(int index) {
  // Relies on the five finite-field groups being consecutive in the enumeration; index 0 is
  // kex_ffDHE2048 itself.
  if (index < 0 || index > 4) throw EScError(TScErrorCode::seInvalidInputArgs);
  AddGroup(static_cast<TScKExNamedGroupType>(static_cast<int>(TScKExNamedGroupType::kex_ffDHE2048) +
                                             index));
}

TScKExNamedGroupType TTLSSupportedGroupsExtension::GetGroup(int index) const {
  if (index < 0 || index >= Count) RaiseListIndexError(index);
  return Groups[static_cast<size_t>(index)];
}

void TTLSSupportedGroupsExtension::WriteData(THandshakeMessage& message) {
  // The GREASE entry goes first and must be counted in the length. Two groups with GreaseIndex 3
  // give a length of 6 and begin with 0x2A2A.
  const int count = Count + (GreaseIndex != 0 ? 1 : 0);
  message.WriteLength(2 * static_cast<size_t>(count), 2);
  if (GreaseIndex != 0) message.WriteWord(GreaseValue(GreaseIndex));
  for (int i = 0; i < Count; ++i) message.WriteWord(NamedGroupCode(Groups[static_cast<size_t>(i)]));
}

void TTLSSupportedGroupsExtension::ReadData(THandshakeMessage& message) {
  // RFC 8446 4.2.7, RFC 8422 5.1.1: named_group_list <2..2^16-1>, two
  // bytes a group.
  const int length = message.ReadWord();
  if (length == 0 || length % 2 != 0) RaiseWrongData();
  TScopedReadLimit list(message, length);
  Count = 0;
  while (message.Remaining() > 0) {
    TScKExNamedGroupType group;
    // The order of the tests matters: group is used only after CodeToNamedGroup has accepted the
    // code. Unknown codes, GREASE among them, and repeats are dropped, so Count may end at 0.
    if (CodeToNamedGroup(message.ReadWord(), group) && !Contains(group) && Count < kRoom) {
      Groups[static_cast<size_t>(Count++)] = group;
    }
  }
}

// --- ec_point_formats ------------------------------------------------------

void TTLSEllipticCurvePointFormatsExtension::WriteData(THandshakeMessage& message) {
  // The body is fixed, a list of one with the uncompressed format; Formats holds only what
  // ReadData found.
  message.WriteByte(1);
  message.WriteByte(static_cast<uint8_t>(TScECPointFormat::uncompressed));
}

void TTLSEllipticCurvePointFormatsExtension::ReadData(THandshakeMessage& message) {
  TScopedReadLimit list(message, message.ReadByte());
  Formats.clear();
  while (message.Remaining() > 0) {
    const uint8_t format = message.ReadByte();
    // Values past the last known format are skipped, so the cast below always lands on an
    // enumerator.
    if (format <= static_cast<uint8_t>(TScECPointFormat::ansiX962_compressed_char2)) {
      Formats.insert(static_cast<TScECPointFormat>(format));
    }
  }
}

// --- renegotiation_info ----------------------------------------------------

void TTLSRenegotiationIndicationExtension::CopyFrom(const TTLSRenegotiationIndicationExtension& s) {
  Renegotiating = s.Renegotiating;
  ClientVerifyData = s.ClientVerifyData;
  ServerVerifyData = s.ServerVerifyData;
  ReceivedClientData = s.ReceivedClientData;
  ReceivedServerData = s.ReceivedServerData;
  SecureRenegotiation = s.SecureRenegotiation;
}

// On a first handshake the body is a single zero length byte. When renegotiating it carries the
// client's verify data from the previous handshake (RFC 5746).
void TTLSRenegotiationIndicationExtension::WriteData(THandshakeMessage& message) {
  if (!Renegotiating) {
    message.WriteByte(0);
  } else {
    message.WriteVector8(ClientVerifyData);
  }
}

void TTLSRenegotiationIndicationExtension::ReadData(THandshakeMessage& message) {
  const int length = message.ReadByte();
  TScopedReadLimit body(message, length);
  // The server's answer is the client's verify data followed by its own, both of the same size, so
  // the length is halved: 24 bytes give 12 and 12.
  ReceivedClientData = message.ReadBytes(length / 2);
  ReceivedServerData = message.ReadBytes(length / 2);
  message.Skip(message.Remaining());
}

// Called on the local extension with the one the peer sent. The first handshake must bring empty
// data and sets SecureRenegotiation. A later one needs that flag and verify data equal to what
// StoreClientVerifyData and StoreServerVerifyData kept, so these have to be called after each
// handshake before the next one is checked.
void TTLSRenegotiationIndicationExtension::CheckReceived(
    const TTLSRenegotiationIndicationExtension& received) {
  ReceivedClientData = received.ReceivedClientData;
  ReceivedServerData = received.ReceivedServerData;
  const bool empty = ReceivedClientData.empty() && ReceivedServerData.empty();
  if (!Renegotiating) {
    if (!empty) throw EScError(TScErrorCode::seInvalidMessage);
    SecureRenegotiation = true;
    return;
  }
  // The first handshake did not establish secure renegotiation, so no data could prove that this
  // one continues it.
  if (!SecureRenegotiation) throw EScError(TScErrorCode::seRenegotiationDenied);
  if (empty) throw EScError(TScErrorCode::seInvalidMessage);
  // Verify data are not secret, but comparing them in constant time costs
  // nothing.
  auto same = [](const TBytes& a, const TBytes& b) {
    // The sizes are compared first because the constant-time comparison reads a.size() bytes of
    // both.
    return a.size() == b.size() && CompareBytesConstantTime(a, b, a.size()) == 0;
  };
  if (!same(ReceivedClientData, ClientVerifyData) || !same(ReceivedServerData, ServerVerifyData)) {
    throw EScError(TScErrorCode::seInvalidRenegotiationInfo);
  }
}

// The stored value is what the next renegotiation is checked against; the received copy belongs to
// the finished handshake and is dropped.
void TTLSRenegotiationIndicationExtension::StoreClientVerifyData(const TBytes& data) {
  ClientVerifyData = data;
  ReceivedClientData.clear();
}

void TTLSRenegotiationIndicationExtension::StoreServerVerifyData(const TBytes& data) {
  ServerVerifyData = data;
  ReceivedServerData.clear();
}

// --- padding ---------------------------------------------------------------

void TTLSClientHelloPaddingExtension::WriteData(THandshakeMessage& message) {
  // PadLength is set by WriteTo and counts the body alone, without the four bytes of code and
  // length.
  message.Reserve(static_cast<int>(PadLength));
}

// --- supported_versions ----------------------------------------------------

void TTLSSupportedVersionsExtension::WriteData(THandshakeMessage& message) {
  // The two sides use different forms: a server sends the one version it selected, without a
  // length, and a client sends a list after an 8-bit length.
  if (ServerRole) {
    if (Selected == TScSSLProtocol::spTls13) {
      message.WriteWord(kTls13Version);
    } else {
      message.WriteBytes(TScSSLVersionHelper::ProtocolToWire(Selected));
    }
    return;
  }
  const int lengthAt = message.Reserve(1);
  if (Versions.contains(TScSSLProtocol::spTls13)) {
    // The standard code goes before the draft's, as the list is in order of preference. With TLS
    // 1.3 and 1.2 allowed the body is 06 03 04 7F 1C 03 03.
    message.WriteWord(kTls13Version);
    message.WriteWord(kTls13Draft28Version);
  }
  // A server that knows the extension picks only from it: older versions
  // the client allows must be listed too.
  for (TScSSLProtocol p :
       {TScSSLProtocol::spTls12, TScSSLProtocol::spTls11, TScSSLProtocol::spTls1}) {
    if (Versions.contains(p)) message.WriteBytes(TScSSLVersionHelper::ProtocolToWire(p));
  }
  message.PatchLength(lengthAt, 1);
}

void TTLSSupportedVersionsExtension::ReadData(THandshakeMessage& message) {
  // Reads only the server's form, so a client's list raises unless it is exactly two bytes, and
  // then its value is checked below. Older versions raise too, since a server that picks one does
  // not answer with this extension (RFC 8446 4.2.1). Both accepted codes end as spTls13.
  if (message.Remaining() != 2) RaiseWrongData();
  const uint16_t version = message.ReadWord();
  if (version != kTls13Version && version != kTls13Draft28Version) RaiseWrongData();
  Selected = TScSSLProtocol::spTls13;
}

// --- psk_key_exchange_modes ------------------------------------------------

void TTLSPskKeyExchangeModesExtension::WriteData(THandshakeMessage& message) {
  const int lengthAt = message.Reserve(1);
  for (TScPskKeyExchangeMode mode :
       {TScPskKeyExchangeMode::psk_ke, TScPskKeyExchangeMode::psk_dhe_ke}) {
    // The enumerator's value is the wire value. With both modes set the body is 02 00 01.
    if (Modes.contains(mode)) message.WriteByte(static_cast<uint8_t>(mode));
  }
  message.PatchLength(lengthAt, 1);
}

void TTLSPskKeyExchangeModesExtension::ReadData(THandshakeMessage& message) {
  TScopedReadLimit list(message, message.ReadByte());
  Modes.clear();
  while (message.Remaining() > 0) {
    const uint8_t mode = message.ReadByte();
    // Modes with larger values are unknown and passed over, so they never reach the cast.
    if (mode <= static_cast<uint8_t>(TScPskKeyExchangeMode::psk_dhe_ke)) {
      Modes.insert(static_cast<TScPskKeyExchangeMode>(mode));
    }
  }
}

// --- early_data, cookie ----------------------------------------------------

void TTLSEarlyDataExtension::WriteData(THandshakeMessage& message) {
  // The body depends on the message: a ticket carries a 32-bit limit, while the hello messages
  // carry nothing. Zero therefore means an empty body.
  if (MaxEarlyData != 0) message.WriteInt32(MaxEarlyData);
}

void TTLSEarlyDataExtension::ReadData(THandshakeMessage& message) {
  if (message.Remaining() == 0) {
    MaxEarlyData = 0;
  } else if (message.Remaining() == 4) {
    // A limit of zero reads the same as an empty body, as both leave MaxEarlyData at 0.
    MaxEarlyData = message.ReadInt32();
  } else {
    RaiseWrongData();
  }
}

void TTLSCookieExtension::ReadData(THandshakeMessage& message) {
  Cookie = message.ReadBytes(message.ReadWord());
}

// --- GREASE ----------------------------------------------------------------

TTLSGreaseExtension::TTLSGreaseExtension() {
  auto random = GlobalRandom();
  if (!random) throw Exception("Internal Error");
  uint8_t r = 0;
  random->Random(&r, 1);
  // 256 is a multiple of 16, so the sixteen values are equally likely. A random byte of 43 gives
  // index 12 and the code 0xBABA.
  Code = GreaseValue(r % 16 + 1);
}

void TTLSGreaseExtension::ReadData(THandshakeMessage& message) {
  // Reached only in messages where GREASE is not ignored; where it is, ReadFrom skips the body
  // without calling this.
  if (message.Remaining() > 1) RaiseWrongData();
  message.Skip(message.Remaining());
}

// --- the list --------------------------------------------------------------

TTLSHelloExtension* TTLSHelloExtensions::Items(int index) const {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  return items_[static_cast<size_t>(index)].get();
}

// Takes ownership and returns a plain pointer, which stays valid as the list grows because the
// items are held by pointer. Null is the result when a second GREASE extension is dropped, so a
// caller that may add one must check for it.
TTLSHelloExtension* TTLSHelloExtensions::Add(std::unique_ptr<TTLSHelloExtension> extension) {
  if (!extension) throw EScError(TScErrorCode::seInvalidInputArgs);
  const TTLSExtensionKind kind = extension->GetKind();
  for (const auto& item : items_) {
    if (item->GetKind() != kind) continue;
    // Unknown extensions share one kind, so they are duplicates only when their wire codes agree.
    if (kind == TTLSExtensionKind::ekUnknown && item->GetType() != extension->GetType()) continue;
    if (kind == TTLSExtensionKind::ekGrease) return nullptr;
    RaiseScError(TScErrorCode::seExtensionClassDuplicated, {std::string(extension->ClassName())});
  }
  items_.push_back(std::move(extension));
  return items_.back().get();
}

void TTLSHelloExtensions::Assign(const TTLSHelloExtensions& source) {
  if (&source == this) return;
  // The copies are made aside first, so an exception from Clone leaves the present list as it was.
  std::vector<std::unique_ptr<TTLSHelloExtension>> copies;
  copies.reserve(source.items_.size());
  for (const auto& item : source.items_) copies.push_back(item->Clone());
  items_ = std::move(copies);
}

void TTLSHelloExtensions::WriteTo(THandshakeMessage& message, bool serverRole,
                                  TScSSLProtocol protocol) {
  // An empty list writes no block at all, not a block of length zero.
  if (items_.empty()) return;
  const int blockAt = message.Reserve(2);
  // Padding from an earlier write is still in the list. Left there it would be written with a
  // stale length, and adding a new one below would raise as a duplicate.
  Remove<TTLSClientHelloPaddingExtension>();

  auto greaseAt = std::find_if(items_.begin(), items_.end(), [](const auto& e) {
    return e->GetKind() == TTLSExtensionKind::ekGrease;
  });
  if (greaseAt != items_.end() && greaseAt != items_.begin()) {
    // Moves the one item to the front and keeps the order of the rest: a, b, G, c becomes G, a, b,
    // c.
    std::rotate(items_.begin(), greaseAt, greaseAt + 1);
  }
  auto pskAt = std::find_if(items_.begin(), items_.end(), [](const auto& e) {
    return e->GetKind() == TTLSExtensionKind::ekPreSharedKey;
  });
  if (pskAt != items_.end() && pskAt + 1 != items_.end()) {
    // RFC 8446 4.2.11 requires pre_shared_key to be the last extension of a ClientHello. P, a, b
    // becomes a, b, P.
    std::rotate(pskAt, pskAt + 1, items_.end());
  }

  const THandshakeType messageType = message.MessageType();
  // In TLS 1.3 a server's single list feeds two messages. These kinds go into the ServerHello and
  // the rest into EncryptedExtensions, so each is written in one of them only.
  auto belongsToServerHello = [](TTLSExtensionKind k) {
    return k == TTLSExtensionKind::ekSupportedVersions || k == TTLSExtensionKind::ekPreSharedKey ||
           k == TTLSExtensionKind::ekCookie || k == TTLSExtensionKind::ekKeyShare;
  };
  bool pskWritten = false;
  for (const auto& e : items_) {
    // Set before GoesOnWire and WriteData are called, since supported_versions chooses its form by
    // it.
    e->ServerRole = serverRole;
    const TTLSExtensionKind kind = e->GetKind();
    if (protocol == TScSSLProtocol::spTls13) {
      if (messageType == THandshakeType::htServerHello && !belongsToServerHello(kind)) continue;
      if (messageType == THandshakeType::htEncryptedExtensions && belongsToServerHello(kind)) {
        continue;
      }
    }
    if (!e->GoesOnWire()) continue;
    message.WriteWord(e->GetType());
    const int lengthAt = message.Reserve(2);
    e->WriteData(message);
    message.PatchLength(lengthAt, 2);
    // Set only when it was really written: one held back above does not prevent padding.
    if (kind == TTLSExtensionKind::ekPreSharedKey) pskWritten = true;
  }

  // Pad a client hello to 512 bytes: some middleboxes mishandle hellos of
  // 256 to 511 bytes. Never after pre_shared_key, which must stay last.
  constexpr int kPaddedBody = 504;
  // The 504 leaves room for the 4-byte message header and the 4 bytes of the padding's code and
  // length. A body of 300 gets 204 bytes of padding and becomes 508, which makes 512 with the
  // header. Small hellos are padded as well, not only those in the troublesome range.
  const int bodyLength = message.BodyEnd() - message.BodyStart();
  if (!serverRole && !pskWritten && bodyLength < kPaddedBody) {
    auto padding = std::make_unique<TTLSClientHelloPaddingExtension>();
    padding->PadLength = static_cast<uint32_t>(kPaddedBody - bodyLength);
    // Cannot be null here, because an earlier padding was removed above and only GREASE is
    // dropped. The item stays in the list until the next write.
    TTLSHelloExtension* p = Add(std::move(padding));
    message.WriteWord(p->GetType());
    const int lengthAt = message.Reserve(2);
    p->WriteData(message);
    message.PatchLength(lengthAt, 2);
  }
  // Patched last so that the block length covers the padding too.
  message.PatchLength(blockAt, 2);
}

// Tries the table first, then the GREASE pattern, and falls back to an unknown extension that
// keeps the code, so the result is never null.
std::unique_ptr<TTLSHelloExtension> CreateExtensionForCode(uint16_t code) {
  using enum TTLSExtensionKind;
  TTLSExtensionKind kind = ekUnknown;
  if (CodeToExtensionKind(code, kind)) {
    switch (kind) {
      case ekServerName:
        return std::make_unique<TTLSServerNameExtension>();
      case ekMaxFragmentLength:
        return std::make_unique<TTLSMaxFragmentLengthExtension>();
      case ekCertificateStatusRequest:
        return std::make_unique<TTLSCertificateStatusRequestExtension>();
      case ekSupportedGroups:
        return std::make_unique<TTLSSupportedGroupsExtension>();
      case ekEllipticCurvePointFormats:
        return std::make_unique<TTLSEllipticCurvePointFormatsExtension>();
      case ekSignatureAlgorithms:
        return std::make_unique<TTLSSignatureAlgorithmsExtension>();
      case ekApplicationLayerProtocolNegotiation:
        return std::make_unique<TTLSApplicationLayerProtocolNegotiationExtension>();
      case ekSignedCertificateTimestamp:
        return std::make_unique<TTLSSignedCertificateTimestampExtension>();
      case ekClientHelloPadding:
        return std::make_unique<TTLSClientHelloPaddingExtension>();
      case ekExtendedMasterSecret:
        return std::make_unique<TTLSExtendedMasterSecretExtension>();
      case ekRecordSizeLimit:
        return std::make_unique<TTLSRecordSizeLimitExtension>();
      case ekSessionTicket:
        return std::make_unique<TTLSSessionTicketExtension>();
      case ekPreSharedKey:
        return std::make_unique<TTLSPreSharedKeyExtension>();
      case ekEarlyData:
        return std::make_unique<TTLSEarlyDataExtension>();
      case ekSupportedVersions:
        return std::make_unique<TTLSSupportedVersionsExtension>();
      case ekCookie:
        return std::make_unique<TTLSCookieExtension>();
      case ekPskKeyExchangeModes:
        return std::make_unique<TTLSPskKeyExchangeModesExtension>();
      case ekPostHandshakeAuth:
        return std::make_unique<TTLSPostHandshakeAuthExtension>();
      case ekSignatureAlgorithmsCert:
        return std::make_unique<TTLSSignatureAlgorithmsCertExtension>();
      case ekKeyShare:
        return std::make_unique<TTLSKeyShareExtension>();
      case ekChannelId:
        return std::make_unique<TTLSChannelIdExtension>();
      case ekRenegotiationIndication:
        return std::make_unique<TTLSRenegotiationIndicationExtension>();
      // CodeToExtensionKind does not return these two; they are listed so that the switch names
      // each kind.
      case ekUnknown:
      case ekGrease:
        break;
    }
  }
  if (IsGreaseValue(code)) {
    auto grease = std::make_unique<TTLSGreaseExtension>();
    // Replaces the random code the constructor drew, so the object keeps the one that was
    // received.
    grease->Code = code;
    return grease;
  }
  auto unknown = std::make_unique<TTLSUnknownExtension>();
  unknown->Code = code;
  return unknown;
}

void TTLSHelloExtensions::ReadFrom(THandshakeMessage& message, bool serverRole,
                                   TExtensionMessage in) {
  // A hello of the older versions may end without an extension block, which leaves the list as it
  // is.
  if (message.Remaining() == 0) return;
  TScopedReadLimit block(message, message.ReadWord());
  int read = 0;
  while (message.Remaining() > 0) {
    const uint16_t code = message.ReadWord();
    const int length = message.ReadWord();
    // Each extension kind appears at most once, so a longer block is not a
    // hello; the bound keeps a hostile block from costing more.
    if (++read > kMaxExtensions) throw EScError(TScErrorCode::seInvalidMessage);
    auto extension = CreateExtensionForCode(code);
    extension->ServerRole = serverRole;
    {
      // The inner scope holds this extension's limit, so the end check below is made against its
      // own length and the next header is read under the block's limit again.
      TScopedReadLimit body(message, length);
      // RFC 8701 3.1, 4: servers send GREASE of any length and content in
      // the messages that pass over extensions they do not know, and a
      // client takes it there as any unknown extension.
      if (extension->GetKind() == TTLSExtensionKind::ekGrease &&
          ExtensionPlacement(*extension, in, nullptr) == TExtensionPlacement::epIgnored) {
        message.Skip(message.Remaining());
      } else {
        extension->ReadData(message);
      }
      // RFC 8446 6, RFC 5246 7.2.2: a body longer than what it holds does
      // not parse.
      message.ExpectEnd();
    }
    // A repeated extension raises here, except a second GREASE, which is dropped without an error.
    Add(std::move(extension));
  }
}

// --- tickets with extensions -----------------------------------------------

std::unique_ptr<TScNewSessionTicket> TScNewSessionTicketExt::Clone() const {
  auto copy = std::make_unique<TScNewSessionTicketExt>();
  copy->Assign(*this);
  return copy;
}

void TScNewSessionTicketExt::Assign(const TScNewSessionTicket& source) {
  // Must come before the cast below, which is valid only for a source of this class.
  CheckSameClass(source);
  if (&source == this) return;
  Extensions.Assign(static_cast<const TScNewSessionTicketExt&>(source).Extensions);
  AssignFields(source);
}

}  // namespace orvelle
