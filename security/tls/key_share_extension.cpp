// The key_share and pre_shared_key extensions: the two whose bodies carry
// key material.

#include <algorithm>

#include "security/crypto/random/random.h"
#include "security/runtime/bytes.h"
#include "security/runtime/date_time.h"
#include "security/runtime/exceptions.h"
#include "security/tls/hello_extensions.h"

namespace orvelle {

namespace {

// Relies on the finite-field groups being consecutive enumerators from kex_ffDHE2048, which itself
// gives index 0. Call it only once IsFiniteFieldGroup holds.
int FiniteFieldIndex(TScKExNamedGroupType group) {
  return static_cast<int>(group) - static_cast<int>(TScKExNamedGroupType::kex_ffDHE2048);
}

TScECName CurveOf(TScKExNamedGroupType group) {
  // The curve groups follow TScECName order.
  return static_cast<TScECName>(group);
}

void MakeFiniteFieldShare(TTLSKeyShareEntry& entry) {
  const TBigInteger& p = GetFFDHEPrime(FiniteFieldIndex(entry.Group));
  auto random = GlobalRandom();
  if (!random) throw Exception("Internal Error");
  // The exponent gets half the prime's length: a 2048-bit p gives 2048 / 16 = 128 bytes, so 1024
  // random bits.
  TBytes x(static_cast<size_t>(p.BitCount() / 16));
  random->Random(x.data(), x.size());
  entry.PrivateValue = TBigInteger::CreateFromBytes(x);
  // The raw exponent bytes are wiped as soon as PrivateValue holds them, so no second copy stays
  // behind in freed memory.
  SecureZero(x.data(), x.size());
  entry.PublicValue = GetFFDHEGenerator().ModPow(entry.PrivateValue, p);
}

}  // namespace

// --- key_share -------------------------------------------------------------

const TTLSKeyShareEntry& TTLSKeyShareExtension::Entry(int index) const {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  return entries_[static_cast<size_t>(index)];
}

// AddKeyShare and ReadData both call this before they append, which keeps each group in the list
// at most once.
void TTLSKeyShareExtension::CheckNoDuplicate(TScKExNamedGroupType group) const {
  for (const TTLSKeyShareEntry& e : entries_) {
    if (e.Group == group) throw EScError(TScErrorCode::seDuplicateKExNamedGroup);
  }
}

void TTLSKeyShareExtension::AddKeyShare(TScKExNamedGroupType group) {
  CheckNoDuplicate(group);
  // Both checks come before any key is generated, so a refused group costs no key pair and leaves
  // the list as it was.
  if (Count() >= kRoom) throw EScError(TScErrorCode::seInvalidInputArgs);
  TTLSKeyShareEntry entry;
  entry.Group = group;
  if (IsFiniteFieldGroup(group)) {
    MakeFiniteFieldShare(entry);
  } else {
    entry.Key = TKeyShareKey::Generate(CurveOf(group));
  }
  entries_.push_back(std::move(entry));
}

void TTLSKeyShareExtension::ClearShares() {
  entries_.clear();
  GreaseIndex = 0;
}

// Key pairs and peer points are cloned, so the two extensions share neither. The copies are
// complete before entries_ is replaced, so an exception from Clone leaves this object unchanged.
// ServerRole is not copied.
void TTLSKeyShareExtension::CopyFrom(const TTLSKeyShareExtension& s) {
  std::vector<TTLSKeyShareEntry> copies;
  for (const TTLSKeyShareEntry& e : s.entries_) {
    TTLSKeyShareEntry c;
    c.Group = e.Group;
    if (e.Key) c.Key = e.Key->Clone();
    if (e.PeerPoint) c.PeerPoint = e.PeerPoint->Clone();
    c.PrivateValue = e.PrivateValue;
    c.PublicValue = e.PublicValue;
    copies.push_back(std::move(c));
  }
  entries_ = std::move(copies);
  RetryForm = s.RetryForm;
  GreaseIndex = s.GreaseIndex;
}

// Makes a missing key pair on demand and keeps it in the entry, so a later call returns the same
// share. A zero PublicValue marks a finite-field entry without one, since g^x mod p is not zero.
TBytes TTLSKeyShareExtension::KeyExchangeBytes(TTLSKeyShareEntry& entry) {
  if (IsFiniteFieldGroup(entry.Group)) {
    const TBigInteger& p = GetFFDHEPrime(FiniteFieldIndex(entry.Group));
    if (entry.PublicValue.IsZero()) MakeFiniteFieldShare(entry);
    // The share has the prime's full width, 256 bytes for a 2048-bit p, even when the value has
    // leading zeros. ReadData refuses any other length.
    return entry.PublicValue.GetBytesPadded(p.BitCount() / 8);
  }
  if (!entry.Key) entry.Key = TKeyShareKey::Generate(CurveOf(entry.Group));
  return entry.Key->EncodedPublicKey();
}

void TTLSKeyShareExtension::WriteData(THandshakeMessage& message) {
  // A server answers with one share at most, the first entry; a client offers them all.
  const size_t written = ServerRole ? std::min<size_t>(1, entries_.size()) : entries_.size();
  // The retry form names the group alone, with neither a length nor a key, so no key pair is
  // generated for it.
  if (RetryForm) {
    for (size_t i = 0; i < written; ++i) message.WriteWord(NamedGroupCode(entries_[i].Group));
    return;
  }
  // The shares are collected first because the list length goes out ahead of them. Each costs 4
  // bytes of group code and length plus its body; the GREASE entry costs 2 + 2 + 1 = 5. One
  // 32-byte share with GREASE makes 41.
  std::vector<TBytes> shares;
  size_t total = GreaseIndex != 0 ? 5 : 0;
  for (size_t i = 0; i < written; ++i) {
    shares.push_back(KeyExchangeBytes(entries_[i]));
    total += 4 + shares.back().size();
  }
  if (!ServerRole) {
    message.WriteLength(total, 2);
    if (GreaseIndex != 0) {
      message.WriteWord(GreaseValue(GreaseIndex));
      message.WriteWord(1);
      message.WriteByte(0);
    }
  }
  for (size_t i = 0; i < written; ++i) {
    message.WriteWord(NamedGroupCode(entries_[i].Group));
    message.WriteVector16(shares[i]);
  }
}

void TTLSKeyShareExtension::ReadData(THandshakeMessage& message) {
  TScKExNamedGroupType group;
  if (!CodeToNamedGroup(message.ReadWord(), group)) {
    throw EScError(TScErrorCode::seInvalidEllipticCurveName);
  }
  CheckNoDuplicate(group);
  TTLSKeyShareEntry entry;
  entry.Group = group;
  // A group code with nothing behind it is the retry form; the entry then holds only its group.
  if (message.Remaining() > 0) {
    const int length = message.ReadWord();
    if (length > message.Remaining()) throw EScError(TScErrorCode::seWrongExtensionData);
    const TBytes share = message.ReadBytes(length);
    if (IsFiniteFieldGroup(group)) {
      const TBigInteger& p = GetFFDHEPrime(FiniteFieldIndex(group));
      if (length != p.BitCount() / 8) throw EScError(TScErrorCode::seWrongExtensionData);
      // 1 < Y < p - 1: Y = p - 1 (like 0 and 1) would force the shared
      // secret to one of two values (RFC 7919 section 5.1).
      TBigInteger y = TBigInteger::CreateFromBytes(share);
      // The values 0 and 1 have fewer than two bits, so 2 is the smallest that passes; p - 2 is
      // the largest.
      if (y.BitCount() < 2 || !y.LessThan(p.AddInt64(-1))) {
        throw EScError(TScErrorCode::seWrongExtensionData);
      }
      entry.PublicValue = std::move(y);
    } else {
      // The peer's point has a field of its own, so Key stays empty and KeyExchangeBytes can still
      // generate this side's pair.
      entry.PeerPoint = DecodeKeySharePoint(CurveOf(group), share);
    }
  }
  entries_.push_back(std::move(entry));
  // A client accepts a single share in reply, so its list must be empty before the call: shares it
  // offered would count too.
  if (!ServerRole && Count() != 1) throw EScError(TScErrorCode::seInvalidEllipticCurveName);
}

// --- pre_shared_key --------------------------------------------------------

void TTLSPreSharedKeyExtension::CopyFrom(const TTLSPreSharedKeyExtension& s) {
  TScNewSessionTicketList copies;
  for (const auto& ticket : s.Identities) copies.Add(ticket->Clone());
  Identities = std::move(copies);
  SelectedIdentity = s.SelectedIdentity;
  BinderHash = s.BinderHash;
}

void TTLSPreSharedKeyExtension::WriteData(THandshakeMessage& message) {
  if (ServerRole) {
    message.WriteWord(SelectedIdentity);
    return;
  }
  const int64_t now = CurrentUnixTime();
  // The tickets vary in size, so the length of the identity list is patched in after the last one
  // is written.
  const int identitiesAt = message.Reserve(2);
  for (const auto& ticket : Identities) {
    // A clock that was set back would give a negative age; it counts as 0.
    const int64_t age = std::max<int64_t>(0, now - ticket->ReceivedTime);
    // One expired ticket fails the whole extension and is not skipped. An age equal to Lifetime
    // still passes.
    if (age > ticket->Lifetime) throw EScError(TScErrorCode::seSesionTicketTimeExpired);
    message.WriteVector16(ticket->Ticket);
    // RFC 8446 section 4.2.11: milliseconds plus the server's offset,
    // modulo 2^32.
    message.WriteInt32(static_cast<uint32_t>(age * 1000) + ticket->AgeAdd);
  }
  message.PatchLength(identitiesAt, 2);
  // One hash serves every ticket, so all binders have the same size: with a 32-byte hash each
  // takes 33 bytes with its length byte, and two identities take 66.
  const int binderSize = CipherFactory::GetHashSize(BinderHash);
  message.WriteLength(static_cast<size_t>(IdentityCount()) * static_cast<size_t>(binderSize + 1),
                      2);
  for (int i = 0; i < IdentityCount(); ++i) {
    message.WriteByte(static_cast<uint8_t>(binderSize));
    // Only room is made here, because a binder is computed over the hello that precedes the binder
    // list and must be filled in once that is final.
    message.Reserve(binderSize);
  }
}

void TTLSPreSharedKeyExtension::ReadData(THandshakeMessage& message) {
  SelectedIdentity = message.ReadWord();
}

}  // namespace orvelle
