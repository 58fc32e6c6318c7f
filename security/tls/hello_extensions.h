#pragma once

// Hello extensions: one class per extension type, kept in an owning list
// whose order is the order of writing. The same classes write the local
// side and read the peer's; ServerRole says which side is local (always
// false in the client's use, which is the only side built here: the writers
// a server needs are left out where they are not simply the mirror image).

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "security/crypto/bigint/big_integer.h"
#include "security/crypto/ec/elliptic_curve.h"
#include "security/crypto/registry/cipher_factory.h"
#include "security/runtime/enum_set.h"
#include "security/runtime/persistent.h"
#include "security/tls/handshake_message.h"
#include "security/tls/key_share_key.h"
#include "security/tls/session_info.h"
#include "security/tls/ssl_types.h"

namespace orvelle {

class TTLSHelloExtension;
class TTLSHelloExtensions;

// Internal kind numbers of the extension classes.
enum class TTLSExtensionKind : uint8_t {
  ekUnknown,
  ekServerName,
  ekMaxFragmentLength,
  ekRecordSizeLimit,
  ekExtendedMasterSecret,
  ekSessionTicket,
  ekSignatureAlgorithms,
  ekCertificateStatusRequest,
  ekSignedCertificateTimestamp,
  ekApplicationLayerProtocolNegotiation,
  ekChannelId,
  ekSupportedGroups,
  ekEllipticCurvePointFormats,
  ekRenegotiationIndication,
  ekClientHelloPadding,
  ekSupportedVersions,
  ekPskKeyExchangeModes,
  ekPreSharedKey,
  ekEarlyData,
  ekCookie,
  ekSignatureAlgorithmsCert,
  ekKeyShare,
  ekPostHandshakeAuth,
  ekGrease,
};
inline constexpr int kExtensionKindCount = 24;

// The wire code of a kind (0x7A7A for GREASE, 0 for an unknown extension,
// whose own code is its Code).
uint16_t ExtensionKindCode(TTLSExtensionKind kind);

// The messages an extension block comes in: the ClientHello; under TLS 1.3
// the ServerHello, the HelloRetryRequest, EncryptedExtensions, the entries
// of a Certificate, CertificateRequest and NewSessionTicket; and the
// ServerHello of TLS 1.0 to 1.2.
enum class TExtensionMessage : uint8_t {
  emClientHello,
  emServerHello,
  emHelloRetryRequest,
  emEncryptedExtensions,
  emCertificate,
  emCertificateRequest,
  emNewSessionTicket,
  emLegacyServerHello,
};
using TExtensionMessages = TEnumSet<TExtensionMessage>;

// The messages an extension of Kind may come in; none for an unknown
// extension or GREASE, which this client knows no place for.
TExtensionMessages ExtensionMessages(TTLSExtensionKind kind);

// What a received extension's place says about it.
enum class TExtensionPlacement : uint8_t {
  epAllowed,
  // Unknown (or GREASE) in a message that asks rather than answers
  // (CertificateRequest, NewSessionTicket): passed over.
  epIgnored,
  // Unknown (or GREASE) in a message that answers the ClientHello.
  epUnknown,
  // An answer to an extension the ClientHello did not carry.
  epNotOffered,
  // A known extension in a message it has no place in.
  epMisplaced,
};

// Where Received stands in a Message whose answers Offered asked for (the
// client's list; only read for the messages that answer the ClientHello).
// RFC 8446 4.2: an extension this client does not know, or one it did not
// send (but the cookie of a HelloRetryRequest, which no ClientHello asks
// for), has no business in an answer; one of its list that it left off the
// wire (GoesOnWire) was not sent; CertificateRequest and
// NewSessionTicket pass over the ones they do not know (4.3.2, 4.6.1); and a
// known extension outside the messages of its row is misplaced.
TExtensionPlacement ExtensionPlacement(const TTLSHelloExtension& received,
                                       TExtensionMessage message,
                                       const TTLSHelloExtensions* offered);

// The message's name as error texts give it ("EncryptedExtensions").
const char* ExtensionMessageName(TExtensionMessage message);

// GREASE values (RFC 8701) numbered 1 to 16: 0x0A0A, 0x1A1A, ... 0xFAFA.
uint16_t GreaseValue(int index);
bool IsGreaseValue(uint16_t code);

class TTLSHelloExtension {
 public:
  virtual ~TTLSHelloExtension() = default;
  TTLSHelloExtension(const TTLSHelloExtension&) = delete;
  TTLSHelloExtension& operator=(const TTLSHelloExtension&) = delete;

  virtual const char* ClassName() const = 0;
  virtual TTLSExtensionKind GetKind() const = 0;
  // The wire code; the kind's code unless the class says otherwise.
  virtual uint16_t GetType() const { return ExtensionKindCode(GetKind()); }
  // The extension body.
  virtual void WriteData(THandshakeMessage& message) = 0;
  // Reads the body; the message's read limit is the body's end.
  virtual void ReadData(THandshakeMessage& message) = 0;
  // False when the local side has nothing to send in it: WriteTo leaves
  // it out, and an answer to it was not asked for (ExtensionPlacement).
  virtual bool GoesOnWire() const { return true; }
  // A new extension of this one's own class with the same content.
  virtual std::unique_ptr<TTLSHelloExtension> Clone() const = 0;
  // Copies an extension of exactly this class; any other raises
  // EConvertError "Cannot assign a %s to a %s".
  void Assign(const TTLSHelloExtension& source);

  bool ServerRole = false;

 protected:
  TTLSHelloExtension() = default;
  // Copies the class's own fields from Source, which is of this class.
  virtual void AssignFields(const TTLSHelloExtension& source) = 0;
};

// The clone-and-assign plumbing every extension class shares.
template <class Self, TTLSExtensionKind Kind>
class TTLSHelloExtensionOf : public TTLSHelloExtension {
 public:
  TTLSExtensionKind GetKind() const override { return Kind; }
  std::unique_ptr<TTLSHelloExtension> Clone() const override {
    auto copy = std::make_unique<Self>();
    copy->Assign(*this);
    return copy;
  }

 protected:
  void AssignFields(const TTLSHelloExtension& source) override {
    static_cast<Self&>(*this).CopyFrom(static_cast<const Self&>(source));
  }
};

class TTLSUnknownExtension final
    : public TTLSHelloExtensionOf<TTLSUnknownExtension, TTLSExtensionKind::ekUnknown> {
 public:
  const char* ClassName() const override { return "TTLSUnknownExtension"; }
  uint16_t GetType() const override { return Code; }
  void WriteData(THandshakeMessage& message) override;
  void ReadData(THandshakeMessage& message) override;
  void CopyFrom(const TTLSUnknownExtension& s);

  uint16_t Code = 0;
  TBytes Data;
};

class TTLSServerNameExtension final
    : public TTLSHelloExtensionOf<TTLSServerNameExtension, TTLSExtensionKind::ekServerName> {
 public:
  const char* ClassName() const override { return "TTLSServerNameExtension"; }
  // Host names that are IP literals are left out: RFC 6066 allows only DNS
  // names here.
  void WriteData(THandshakeMessage& message) override;
  void ReadData(THandshakeMessage& message) override;
  // A client whose every host name is an IP literal sends no server-name
  // extension at all.
  bool GoesOnWire() const override { return ServerRole || HasDnsName(); }
  void CopyFrom(const TTLSServerNameExtension& s) { HostNames = s.HostNames; }
  // False when every host name is an IP literal.
  bool HasDnsName() const;

  std::vector<std::string> HostNames;
};

// True for an IPv4 or IPv6 address literal (an IPv6 one with or without
// brackets).
bool IsIPAddressLiteral(const std::string& host);

class TTLSMaxFragmentLengthExtension final
    : public TTLSHelloExtensionOf<TTLSMaxFragmentLengthExtension,
                                  TTLSExtensionKind::ekMaxFragmentLength> {
 public:
  const char* ClassName() const override { return "TTLSMaxFragmentLengthExtension"; }
  void WriteData(THandshakeMessage& message) override;
  void ReadData(THandshakeMessage& message) override;
  void CopyFrom(const TTLSMaxFragmentLengthExtension& s) { Value = s.Value; }
  // 512, 1024, 2048 or 4096 for the values 0 to 3, else 16384.
  int FragmentSize() const;

  uint8_t Value = 0;
};

class TTLSRecordSizeLimitExtension final
    : public TTLSHelloExtensionOf<TTLSRecordSizeLimitExtension,
                                  TTLSExtensionKind::ekRecordSizeLimit> {
 public:
  static constexpr int kMinLimit = 64;
  static constexpr int kMaxLimit = 16385;

  const char* ClassName() const override { return "TTLSRecordSizeLimitExtension"; }
  void WriteData(THandshakeMessage& message) override;
  void ReadData(THandshakeMessage& message) override;
  void CopyFrom(const TTLSRecordSizeLimitExtension& s) { limit_ = s.limit_; }

  uint16_t Limit() const { return limit_; }
  // 64 to 16385, else EScError seWrongExtensionData.
  void SetLimit(int value);

 private:
  uint16_t limit_ = 16384;
};

class TTLSExtendedMasterSecretExtension final
    : public TTLSHelloExtensionOf<TTLSExtendedMasterSecretExtension,
                                  TTLSExtensionKind::ekExtendedMasterSecret> {
 public:
  const char* ClassName() const override { return "TTLSExtendedMasterSecretExtension"; }
  void WriteData(THandshakeMessage&) override {}
  void ReadData(THandshakeMessage& message) override;
  void CopyFrom(const TTLSExtendedMasterSecretExtension&) {}
};

class TTLSSessionTicketExtension final
    : public TTLSHelloExtensionOf<TTLSSessionTicketExtension, TTLSExtensionKind::ekSessionTicket> {
 public:
  const char* ClassName() const override { return "TTLSSessionTicketExtension"; }
  void WriteData(THandshakeMessage& message) override { message.WriteBytes(Ticket); }
  void ReadData(THandshakeMessage& message) override;
  void CopyFrom(const TTLSSessionTicketExtension& s) { Ticket = s.Ticket; }

  TBytes Ticket;
};

// The body shared by signature_algorithms and signature_algorithms_cert.
class TTLSSignatureSchemeList {
 public:
  static constexpr int kRoom = 15;

  // The 15 schemes the client offers, in its order of preference.
  void CreateDefault();
  // Index outside 0..Count-1 raises "List index out of bounds (%d)".
  TScSSLSignatureScheme GetScheme(int index) const;
  void WriteSchemes(THandshakeMessage& message) const;
  // Unknown codes and codes beyond the room are dropped.
  void ReadSchemes(THandshakeMessage& message);

  std::array<TScSSLSignatureScheme, kRoom> Schemes{};
  int Count = 0;
};

class TTLSSignatureAlgorithmsExtension final
    : public TTLSHelloExtensionOf<TTLSSignatureAlgorithmsExtension,
                                  TTLSExtensionKind::ekSignatureAlgorithms>,
      public TTLSSignatureSchemeList {
 public:
  const char* ClassName() const override { return "TTLSSignatureAlgorithmsExtension"; }
  void WriteData(THandshakeMessage& message) override { WriteSchemes(message); }
  void ReadData(THandshakeMessage& message) override { ReadSchemes(message); }
  void CopyFrom(const TTLSSignatureAlgorithmsExtension& s) {
    Schemes = s.Schemes;
    Count = s.Count;
  }
};

class TTLSSignatureAlgorithmsCertExtension final
    : public TTLSHelloExtensionOf<TTLSSignatureAlgorithmsCertExtension,
                                  TTLSExtensionKind::ekSignatureAlgorithmsCert>,
      public TTLSSignatureSchemeList {
 public:
  const char* ClassName() const override { return "TTLSSignatureAlgorithmsCertExtension"; }
  void WriteData(THandshakeMessage& message) override { WriteSchemes(message); }
  void ReadData(THandshakeMessage& message) override { ReadSchemes(message); }
  void CopyFrom(const TTLSSignatureAlgorithmsCertExtension& s) {
    Schemes = s.Schemes;
    Count = s.Count;
  }
};

class TTLSCertificateStatusRequestExtension final
    : public TTLSHelloExtensionOf<TTLSCertificateStatusRequestExtension,
                                  TTLSExtensionKind::ekCertificateStatusRequest> {
 public:
  const char* ClassName() const override { return "TTLSCertificateStatusRequestExtension"; }
  void WriteData(THandshakeMessage& message) override;
  void ReadData(THandshakeMessage& message) override;
  void CopyFrom(const TTLSCertificateStatusRequestExtension&) {}
};

class TTLSSignedCertificateTimestampExtension final
    : public TTLSHelloExtensionOf<TTLSSignedCertificateTimestampExtension,
                                  TTLSExtensionKind::ekSignedCertificateTimestamp> {
 public:
  const char* ClassName() const override { return "TTLSSignedCertificateTimestampExtension"; }
  void WriteData(THandshakeMessage&) override {}
  void ReadData(THandshakeMessage& message) override { message.Skip(message.Remaining()); }
  void CopyFrom(const TTLSSignedCertificateTimestampExtension&) {}
};

class TTLSApplicationLayerProtocolNegotiationExtension final
    : public TTLSHelloExtensionOf<TTLSApplicationLayerProtocolNegotiationExtension,
                                  TTLSExtensionKind::ekApplicationLayerProtocolNegotiation> {
 public:
  const char* ClassName() const override {
    return "TTLSApplicationLayerProtocolNegotiationExtension";
  }
  void WriteData(THandshakeMessage& message) override;
  void ReadData(THandshakeMessage& message) override;
  void CopyFrom(const TTLSApplicationLayerProtocolNegotiationExtension& s) {
    ProtocolNames = s.ProtocolNames;
  }

  std::vector<std::string> ProtocolNames;
};

class TTLSChannelIdExtension final
    : public TTLSHelloExtensionOf<TTLSChannelIdExtension, TTLSExtensionKind::ekChannelId> {
 public:
  const char* ClassName() const override { return "TTLSChannelIdExtension"; }
  void WriteData(THandshakeMessage&) override {}
  void ReadData(THandshakeMessage& message) override { message.Skip(message.Remaining()); }
  void CopyFrom(const TTLSChannelIdExtension&) {}
};

class TTLSSupportedGroupsExtension final
    : public TTLSHelloExtensionOf<TTLSSupportedGroupsExtension,
                                  TTLSExtensionKind::ekSupportedGroups> {
 public:
  static constexpr int kRoom = kNamedGroupCount;

  const char* ClassName() const override { return "TTLSSupportedGroupsExtension"; }
  void WriteData(THandshakeMessage& message) override;
  // Unknown codes, repeated groups and codes beyond the room are dropped.
  void ReadData(THandshakeMessage& message) override;
  void CopyFrom(const TTLSSupportedGroupsExtension& s);

  // A group already present raises EScError seDuplicateKExNamedGroup.
  void AddGroup(TScKExNamedGroupType group);
  // Index 0 to 4: kex_ffDHE2048 + Index.
  void AddFiniteFieldGroup(int index);
  void Clear() { Count = 0; }
  bool Contains(TScKExNamedGroupType group) const;
  // Index outside 0..Count-1 raises "List index out of bounds (%d)".
  TScKExNamedGroupType GetGroup(int index) const;

  std::array<TScKExNamedGroupType, kRoom> Groups{};
  int Count = 0;
  int GreaseIndex = 0;  // 0 none, 1 to 16
};

enum class TScECPointFormat : uint8_t {
  uncompressed,
  ansiX962_compressed_prime,
  ansiX962_compressed_char2
};
using TScECPointFormats = TEnumSet<TScECPointFormat>;

class TTLSEllipticCurvePointFormatsExtension final
    : public TTLSHelloExtensionOf<TTLSEllipticCurvePointFormatsExtension,
                                  TTLSExtensionKind::ekEllipticCurvePointFormats> {
 public:
  const char* ClassName() const override { return "TTLSEllipticCurvePointFormatsExtension"; }
  // Always only the uncompressed format: it is the one the client reads.
  void WriteData(THandshakeMessage& message) override;
  void ReadData(THandshakeMessage& message) override;
  void CopyFrom(const TTLSEllipticCurvePointFormatsExtension& s) { Formats = s.Formats; }

  TScECPointFormats Formats{TScECPointFormat::uncompressed};
};

class TTLSRenegotiationIndicationExtension final
    : public TTLSHelloExtensionOf<TTLSRenegotiationIndicationExtension,
                                  TTLSExtensionKind::ekRenegotiationIndication> {
 public:
  const char* ClassName() const override { return "TTLSRenegotiationIndicationExtension"; }
  void WriteData(THandshakeMessage& message) override;
  // One length byte L: the first L/2 bytes are the client's part, the next
  // L/2 the server's.
  void ReadData(THandshakeMessage& message) override;
  void CopyFrom(const TTLSRenegotiationIndicationExtension& s);

  // Checks the server's extension (Received) against this, the client's.
  void CheckReceived(const TTLSRenegotiationIndicationExtension& received);
  void StoreClientVerifyData(const TBytes& data);
  void StoreServerVerifyData(const TBytes& data);

  bool Renegotiating = false;
  TBytes ClientVerifyData;
  TBytes ServerVerifyData;
  TBytes ReceivedClientData;
  TBytes ReceivedServerData;
  bool SecureRenegotiation = false;
};

class TTLSClientHelloPaddingExtension final
    : public TTLSHelloExtensionOf<TTLSClientHelloPaddingExtension,
                                  TTLSExtensionKind::ekClientHelloPadding> {
 public:
  const char* ClassName() const override { return "TTLSClientHelloPaddingExtension"; }
  void WriteData(THandshakeMessage& message) override;
  void ReadData(THandshakeMessage& message) override { message.Skip(message.Remaining()); }
  void CopyFrom(const TTLSClientHelloPaddingExtension& s) { PadLength = s.PadLength; }

  uint32_t PadLength = 0;
};

class TTLSSupportedVersionsExtension final
    : public TTLSHelloExtensionOf<TTLSSupportedVersionsExtension,
                                  TTLSExtensionKind::ekSupportedVersions> {
 public:
  const char* ClassName() const override { return "TTLSSupportedVersionsExtension"; }
  // Client: 03 04 and 7F 1C (draft 28) for TLS 1.3, then 03 03, 03 02 and
  // 03 01 for the older versions in Versions.
  // Server: the selected version.
  void WriteData(THandshakeMessage& message) override;
  // Client: exactly 03 04 or 7F 1C, selecting TLS 1.3; anything else
  // raises EScError seWrongExtensionData.
  void ReadData(THandshakeMessage& message) override;
  void CopyFrom(const TTLSSupportedVersionsExtension& s) {
    Selected = s.Selected;
    Versions = s.Versions;
  }

  TScSSLProtocol Selected = TScSSLProtocol::spSsl3;
  TScSSLProtocols Versions;
};

enum class TScPskKeyExchangeMode : uint8_t { psk_ke, psk_dhe_ke };
using TScPskKeyExchangeModes = TEnumSet<TScPskKeyExchangeMode>;

class TTLSPskKeyExchangeModesExtension final
    : public TTLSHelloExtensionOf<TTLSPskKeyExchangeModesExtension,
                                  TTLSExtensionKind::ekPskKeyExchangeModes> {
 public:
  const char* ClassName() const override { return "TTLSPskKeyExchangeModesExtension"; }
  void WriteData(THandshakeMessage& message) override;
  void ReadData(THandshakeMessage& message) override;
  void CopyFrom(const TTLSPskKeyExchangeModesExtension& s) { Modes = s.Modes; }

  TScPskKeyExchangeModes Modes{TScPskKeyExchangeMode::psk_ke, TScPskKeyExchangeMode::psk_dhe_ke};
};

class TTLSPreSharedKeyExtension final
    : public TTLSHelloExtensionOf<TTLSPreSharedKeyExtension, TTLSExtensionKind::ekPreSharedKey> {
 public:
  const char* ClassName() const override { return "TTLSPreSharedKeyExtension"; }
  // Client: the identities with their obfuscated ages, then zero binders
  // of BinderHash's size, filled in once the message is complete. A ticket
  // past its lifetime raises EScError seSesionTicketTimeExpired.
  void WriteData(THandshakeMessage& message) override;
  // Client: the server's 16-bit selected identity.
  void ReadData(THandshakeMessage& message) override;
  void CopyFrom(const TTLSPreSharedKeyExtension& s);

  void AddIdentity(std::unique_ptr<TScNewSessionTicket> ticket) {
    Identities.Add(std::move(ticket));
  }
  TScNewSessionTicket* GetIdentity(int index) const { return Identities.Items(index); }
  int IdentityCount() const { return Identities.Count(); }

  TScNewSessionTicketList Identities;
  uint16_t SelectedIdentity = 0;
  TScHashAlgorithm BinderHash = TScHashAlgorithm::haSHA2_256;
};

class TTLSEarlyDataExtension final
    : public TTLSHelloExtensionOf<TTLSEarlyDataExtension, TTLSExtensionKind::ekEarlyData> {
 public:
  const char* ClassName() const override { return "TTLSEarlyDataExtension"; }
  void WriteData(THandshakeMessage& message) override;
  void ReadData(THandshakeMessage& message) override;
  void CopyFrom(const TTLSEarlyDataExtension& s) { MaxEarlyData = s.MaxEarlyData; }

  uint32_t MaxEarlyData = 0;
};

class TTLSCookieExtension final
    : public TTLSHelloExtensionOf<TTLSCookieExtension, TTLSExtensionKind::ekCookie> {
 public:
  const char* ClassName() const override { return "TTLSCookieExtension"; }
  void WriteData(THandshakeMessage& message) override { message.WriteVector16(Cookie); }
  void ReadData(THandshakeMessage& message) override;
  void CopyFrom(const TTLSCookieExtension& s) { Cookie = s.Cookie; }

  TBytes Cookie;
};

// One key share: the group and its key material. X25519 and curve groups
// keep a key pair (own share) or a decoded point (the peer's share);
// finite-field groups keep the exponent and the public value.
struct TTLSKeyShareEntry {
  TScKExNamedGroupType Group = TScKExNamedGroupType::kex_x25519;
  std::unique_ptr<TKeyShareKey> Key;
  std::unique_ptr<TScCustomECPoint> PeerPoint;
  TBigInteger PrivateValue;
  TBigInteger PublicValue;
};

class TTLSKeyShareExtension final
    : public TTLSHelloExtensionOf<TTLSKeyShareExtension, TTLSExtensionKind::ekKeyShare> {
 public:
  static constexpr int kRoom = kNamedGroupCount;

  const char* ClassName() const override { return "TTLSKeyShareExtension"; }
  void WriteData(THandshakeMessage& message) override;
  // Client: the server's one share, or only its group (a HelloRetryRequest).
  // A finite-field share must satisfy 1 < Y < p - 1; a curve share must be
  // a point of the curve other than infinity (and not all zero for
  // X25519).
  void ReadData(THandshakeMessage& message) override;
  void CopyFrom(const TTLSKeyShareExtension& s);

  // Makes the key material of a new share now. A group already present
  // raises EScError seDuplicateKExNamedGroup.
  void AddKeyShare(TScKExNamedGroupType group);
  void ClearShares();
  int Count() const { return static_cast<int>(entries_.size()); }
  // Index outside 0..Count-1 raises "List index out of bounds (%d)".
  TScKExNamedGroupType GetGroup(int index) const { return Entry(index).Group; }
  const TKeyShareKey* GetKey(int index) const { return Entry(index).Key.get(); }
  const TScCustomECPoint* GetPeerPoint(int index) const { return Entry(index).PeerPoint.get(); }
  const TBigInteger& GetPrivateValue(int index) const { return Entry(index).PrivateValue; }
  const TBigInteger& GetPublicValue(int index) const { return Entry(index).PublicValue; }

  // Only the group codes: the form of a HelloRetryRequest.
  bool RetryForm = false;
  int GreaseIndex = 0;  // 0 none, 1 to 16

 private:
  const TTLSKeyShareEntry& Entry(int index) const;
  // Creates what an entry lacks and returns its key-exchange bytes.
  TBytes KeyExchangeBytes(TTLSKeyShareEntry& entry);
  void CheckNoDuplicate(TScKExNamedGroupType group) const;

  std::vector<TTLSKeyShareEntry> entries_;
};

class TTLSPostHandshakeAuthExtension final
    : public TTLSHelloExtensionOf<TTLSPostHandshakeAuthExtension,
                                  TTLSExtensionKind::ekPostHandshakeAuth> {
 public:
  const char* ClassName() const override { return "TTLSPostHandshakeAuthExtension"; }
  void WriteData(THandshakeMessage&) override {}
  void ReadData(THandshakeMessage& message) override;
  void CopyFrom(const TTLSPostHandshakeAuthExtension&) {}
};

class TTLSGreaseExtension final
    : public TTLSHelloExtensionOf<TTLSGreaseExtension, TTLSExtensionKind::ekGrease> {
 public:
  // A random GREASE value.
  TTLSGreaseExtension();
  const char* ClassName() const override { return "TTLSGreaseExtension"; }
  uint16_t GetType() const override { return Code; }
  void WriteData(THandshakeMessage&) override {}
  // At most one byte, else EScError seWrongExtensionData.
  void ReadData(THandshakeMessage& message) override;
  void CopyFrom(const TTLSGreaseExtension& s) { Code = s.Code; }

  uint16_t Code;
};

// The extensions of one hello (or of a ticket), owned, in writing order.
class TTLSHelloExtensions {
 public:
  // Limits of a received block.
  static constexpr int kMaxExtensions = 64;

  TTLSHelloExtensions() = default;
  TTLSHelloExtensions(const TTLSHelloExtensions&) = delete;
  TTLSHelloExtensions& operator=(const TTLSHelloExtensions&) = delete;

  int Count() const { return static_cast<int>(items_.size()); }
  // Index outside 0..Count-1 raises "List index out of bounds (%d)".
  TTLSHelloExtension* Items(int index) const;

  // The first extension of class T or a class derived from it.
  template <class T>
  T* Find() const {
    for (const auto& item : items_) {
      if (auto* p = dynamic_cast<T*>(item.get())) return p;
    }
    return nullptr;
  }
  template <class T>
  T* FindOrAdd() {
    if (T* found = Find<T>()) return found;
    auto item = std::make_unique<T>();
    T* p = item.get();
    Add(std::move(item));
    return p;
  }
  // Frees and removes the first extension of class T (or derived).
  template <class T>
  void Remove() {
    for (auto it = items_.begin(); it != items_.end(); ++it) {
      if (dynamic_cast<T*>(it->get()) != nullptr) {
        items_.erase(it);
        return;
      }
    }
  }

  // Appends, refusing a second extension of a kind already present (of a
  // code, for unknown extensions): a second GREASE extension is dropped
  // (returns null), any other raises EScError seExtensionClassDuplicated
  // "Extension class is duplicated: <class>".
  TTLSHelloExtension* Add(std::unique_ptr<TTLSHelloExtension> extension);
  void Clear() { items_.clear(); }
  // Clears, then adds a copy of every extension of Source.
  void Assign(const TTLSHelloExtensions& source);

  // Writes the block: nothing for an empty list; GREASE moved first and
  // pre_shared_key last; a client hello without pre_shared_key padded to
  // 512 bytes; in a TLS 1.3 ServerHello or EncryptedExtensions only the
  // kinds that belong there.
  void WriteTo(THandshakeMessage& message, bool serverRole, TScSSLProtocol protocol);
  // Reads a block of the message In into the list. Nothing left in the
  // message reads nothing. A failing extension is not kept and its error
  // passes on; an extension body longer than what its extension reads from
  // it raises EScError seInvalidMessage. GREASE in a message that passes
  // over what it does not know (ExtensionPlacement epIgnored) is kept
  // whatever its body.
  void ReadFrom(THandshakeMessage& message, bool serverRole, TExtensionMessage in);

 private:
  std::vector<std::unique_ptr<TTLSHelloExtension>> items_;
};

// A new extension object for a received wire code.
std::unique_ptr<TTLSHelloExtension> CreateExtensionForCode(uint16_t code);

// A received TLS 1.3 ticket with its own extensions.
class TScNewSessionTicketExt final : public TScNewSessionTicket {
 public:
  const char* ClassName() const override { return "TScNewSessionTicketExt"; }
  std::unique_ptr<TScNewSessionTicket> Clone() const override;
  // Copies the extensions, then the ticket's fields.
  void Assign(const TScNewSessionTicket& source) override;

  TTLSHelloExtensions Extensions;
};

}  // namespace orvelle
