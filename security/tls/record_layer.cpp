/*
 * Turns outgoing bytes into TLS records and incoming records into plaintext for the handshake
 * layer or an application sink. SendRecord cuts data into fragments and ProtectFragment builds
 * each one directly in pipe memory. ProcessData walks the buffered records, has DecodeRecord
 * decrypt them in place and dispatches them by content type. Each direction has its own TDirection
 * and a sequence number that restarts at zero with new keys; both peers must count alike, since
 * the number enters the MAC, nonce or additional data. Senders serialize on writeLock_, while
 * reading takes no lock itself and belongs to one thread at a time.
 */
#include "security/tls/record_layer.h"

#include <cstring>

#include "security/crypto/cipher/chacha20.h"
#include "security/runtime/bytes.h"
#include "security/runtime/exceptions.h"
#include "security/tls/fuzzing_mode.h"

namespace orvelle {

namespace {

constexpr int kTagSize = 16;
constexpr int kNonceSize = 12;

// Constant-time masks: all ones when the condition holds, else zero.
// Operands stay below 2^31.
uint32_t MaskLessOrEqual(uint32_t a, uint32_t b) {
  // When a exceeds b the 64-bit difference wraps and its top bit is set: a = 5, b = 3 gives 2^64 -
  // 2, so the result is 0 - 0 = 0. For a = 3, b = 5 the top bit is clear and 0 - 1 gives all ones.
  const uint64_t d = uint64_t{b} - uint64_t{a};
  return uint32_t{0} - static_cast<uint32_t>(1 ^ (d >> 63));
}
uint32_t MaskEqual(uint32_t a, uint32_t b) {
  // Equal operands make x zero, and x - 1 then wraps and sets the top bit. Any other 32-bit x
  // leaves that bit clear.
  const uint64_t x = a ^ b;
  return uint32_t{0} - static_cast<uint32_t>((x - 1) >> 63);
}

void StoreBE64(uint8_t* out, uint64_t v) {
  for (int i = 7; i >= 0; --i) {
    out[i] = static_cast<uint8_t>(v);
    v >>= 8;
  }
}

// Nonce with bytes 4 to 11 XORed with the sequence number (RFC 8446 section
// 5.3, RFC 7905).
void SequenceNonce(const TBytes& base, uint64_t sequence, uint8_t out[kNonceSize]) {
  // The base must hold at least 12 bytes. It is copied first, so the stored nonce stays the same
  // for every record; sequence 1 changes only the last byte of the copy.
  std::memcpy(out, base.data(), kNonceSize);
  uint8_t seq[8];
  StoreBE64(seq, sequence);
  for (int i = 0; i < 8; ++i) out[4 + i] ^= seq[i];
}

}  // namespace

TRecordLayer::TRecordLayer(TScSecurityOptions& options, THandshakeLayerFactory handshakeLayerClass)
    : options_(options),
      random_(GlobalRandom()),
      pipe_(TScPipeOptions{4096, 0, 0}),
      handshakeLayerClass_(std::move(handshakeLayerClass)) {
  if (!random_) throw Exception("Internal Error");
  // Created last, when all members are initialised, because the factory gets a reference to this
  // object.
  handshakeLayer_ = handshakeLayerClass_(*this, options_);
}

TRecordLayer::~TRecordLayer() = default;

// Returns the object to its state before any keys, for a new connection. The old handshake layer
// goes first and its successor is created last, so the factory meets cleared keys and counters.
void TRecordLayer::Reset() {
  TCriticalSectionGuard writeGuard(writeLock_);
  TCriticalSectionGuard outputGuard(outputLock_);
  handshakeLayer_.reset();
  readSequence_ = writeSequence_ = 0;
  emptyFragmentPending_ = false;
  write_ = TDirection{};
  read_ = TDirection{};
  maxExpansion_ = kExpansionBeforeKeys;
  handshakeLayer_ = handshakeLayerClass_(*this, options_);
}

bool TRecordLayer::IsTls13() const {
  return handshakeLayer_->GetProtocol() == TScSSLProtocol::spTls13;
}

// From TLS 1.1 on, each CBC record carries its own IV in front. Earlier versions chain from the
// previous record instead, so the cipher object must keep its state between records.
bool TRecordLayer::ExplicitCBCIV() const {
  const TScSSLProtocol p = handshakeLayer_->GetProtocol();
  return p == TScSSLProtocol::spTls11 || p == TScSSLProtocol::spTls12;
}

void TRecordLayer::Fail(TScAlertDescription alert, TScErrorCode code) {
  handshakeLayer_->SendAlertAndRaise(alert, code);
  // A handshake layer that returned has broken its contract; the failure
  // still must not pass as success.
  throw EScError(code);
}

void TRecordLayer::SendAlert(const TScAlert& alert) {
  SendRecord(alert.ToWire(), TScContentType::ctAlert);
}

bool TRecordLayer::HandshakeInProgress() const {
  return handshakeLayer_->HandshakeActive();
}

void TRecordLayer::SetHandshakeInProgress(bool flag) {
  // The flag changes before the event is set, so a thread woken by the event finds the handshake
  // already marked as over.
  handshakeLayer_->SetHandshakeInProgress(flag);
  if (flag) {
    handshakeDoneEvent_.ResetEvent();
  } else {
    handshakeDoneEvent_.SetEvent();
  }
}

void TRecordLayer::StartHandshake() {
  TCriticalSectionGuard guard(writeLock_);
  handshakeLayer_->SendClientHello();
}

void TRecordLayer::SendCloseNotify() {
  TCriticalSectionGuard guard(writeLock_);
  handshakeLayer_->SendCloseNotify();
}

// --- keys --------------------------------------------------------------------

void TRecordLayer::InstallCipher(TDirection& d, std::unique_ptr<TSymmetricAlgorithm> cipher,
                                 const TBytes& iv, std::unique_ptr<THMAC> hmac, bool write) {
  // Checked before d is cleared, so a null cipher leaves the current keys in place.
  if (!cipher) throw EScError(TScErrorCode::seInvalidInputArgs);
  d = TDirection{};
  // cmGCM stands for every AEAD cipher here, ChaCha20-Poly1305 included; the ChaCha flag below
  // separates the two where their nonces differ.
  if (cipher->Mode() == TCipherMode::cmGCM) {
    if (iv.size() < 4 || iv.size() > kNonceSize) {
      Fail(TScAlertDescription::adDecodeError, TScErrorCode::seInvalidInputArgs);
    }
    d.Nonce.assign(kNonceSize, 0);
    // A 12-byte IV fills the whole nonce. A 4-byte one fills only the fixed front; on the read
    // side the other eight bytes stay zero until DecodeAEAD copies them from a record.
    std::memcpy(d.Nonce.data(), iv.data(), iv.size());
    // The explicit part of an AES-GCM nonce below TLS 1.3 starts from a
    // random value and counts up per record.
    if (write && iv.size() < kNonceSize) {
      random_->Random(d.Nonce.data() + iv.size(), kNonceSize - iv.size());
    }
    d.AAD.assign(IsTls13() ? 5 : 13, 0);
    d.ChaCha = dynamic_cast<const TCipher_Chacha20Poly1305*>(cipher.get()) != nullptr;
  } else if (cipher->GetBlockSize() > 1) {
    d.Nonce.assign(static_cast<size_t>(cipher->BlockSize()), 0);
    // The key block's IV starts the CBC chain where records carry none.
    if (iv.size() == static_cast<size_t>(cipher->BlockSize())) cipher->SetIV(iv);
  }
  // Everything that looks at the cipher through the local pointer has to come before this move.
  d.Cipher = std::move(cipher);
  d.HMAC = std::move(hmac);
  d.MacSize = d.HMAC ? d.HMAC->GetHashSize() : 0;
  d.MAC.assign(static_cast<size_t>(d.MacSize), 0);
  if (handshakeLayer_->GetCompression() == TScCompression::csRequired) {
    d.Compressor = std::make_unique<TScZCompression>();
  }
}

void TRecordLayer::SetWriteCipher(std::unique_ptr<TSymmetricAlgorithm> cipher, const TBytes& iv,
                                  std::unique_ptr<THMAC> hmac) {
  TCriticalSectionGuard guard(writeLock_);
  InstallCipher(write_, std::move(cipher), iv, std::move(hmac), true);
  // The count restarts with the keys, under the lock, so no record can mix new keys with an old
  // number.
  writeSequence_ = 0;
  emptyFragmentPending_ = false;
}

// Call this after SetWriteCipher, which clears the flag. It stays set through other record types
// until application data is sent.
void TRecordLayer::InsertEmptyFragmentBeforeNextData() {
  TCriticalSectionGuard guard(writeLock_);
  emptyFragmentPending_ = true;
}

void TRecordLayer::SetReadCipher(std::unique_ptr<TSymmetricAlgorithm> cipher, const TBytes& iv,
                                 std::unique_ptr<THMAC> hmac) {
  InstallCipher(read_, std::move(cipher), iv, std::move(hmac), false);
  readSequence_ = 0;
  // Must follow InstallCipher, which decides whether read_ has a compressor. headerCheck applies
  // this limit to the next record header.
  maxExpansion_ = IsTls13()          ? kExpansionTls13
                  : read_.Compressor ? kExpansionCompressed
                                     : kExpansion;
}

// Hashes sequence number, header and plaintext in that order. The header must carry the plaintext
// length, not the length on the wire. DecodeCBC feeds more bytes into the finished state, which is
// harmless because each computation starts with Initialize.
void TRecordLayer::ComputeMAC(THMAC& hmac, uint64_t sequence, const uint8_t header[5],
                              const uint8_t* plain, int plainLength, uint8_t* out) const {
  uint8_t seq[8];
  StoreBE64(seq, sequence);
  hmac.Initialize();
  hmac.TransformBlock(seq, sizeof seq);
  hmac.TransformBlock(header, 5);
  hmac.TransformBlock(plain, static_cast<size_t>(plainLength));
  hmac.TransformFinalInto(nullptr, 0, out);
}

// --- sending -----------------------------------------------------------------

void TRecordLayer::SendRecord(const uint8_t* buffer, int count, TScContentType type) {
  if (count < 0 || (count > 0 && buffer == nullptr)) {
    throw EScError(TScErrorCode::seInvalidInputArgs);
  }
  // Held across all fragments, so records from another thread cannot land in the middle of this
  // buffer.
  TCriticalSectionGuard guard(writeLock_);
  const auto wire = TScSSLVersionHelper::ProtocolToWire(handshakeLayer_->GetProtocol());
  recordInfo_.ContentType = type;
  recordInfo_.VersionMajor = wire[0];
  recordInfo_.VersionMinor = wire[1];
  // The flag is cleared before the empty record is sent, so one request yields one empty record,
  // directly ahead of the data.
  if (emptyFragmentPending_ && type == TScContentType::ctApplicationData && count > 0) {
    emptyFragmentPending_ = false;
    ProtectFragment(nullptr, 0, type);
  }
  int offset = 0;
  // The body runs at least once, so a count of 0 still sends one empty record. A count of
  // kMaxFragment + 1 sends two, the second with a single byte.
  do {
    const int n = std::min(count - offset, kMaxFragment);
    ProtectFragment(buffer + offset, n, type);
    offset += n;
  } while (offset < count);
  // Asks for new keys once this many records have gone out under the current ones. The lock is
  // still held, so anything the handshake layer sends through SendRecord takes it again on the
  // same thread.
  if (writeSequence_ > kRekeySequence &&
      (options_.IsServer || options_.UseClientInitiatedRenegotiation)) {
    handshakeLayer_->StartKeyUpdate();
  }
}

// Lays the record out in place: 5 header bytes, explicit IV or nonce, plaintext, then MAC and
// padding or the inner type, then the tag. The header is written last because the length is known
// only then. The caller must hold writeLock_.
void TRecordLayer::ProtectFragment(const uint8_t* payload, int n, TScContentType type) {
  // kRecordOverhead must cover whatever is added around the n payload bytes: header, explicit IV,
  // MAC, padding, type byte and tag.
  TScMemoryRef memory = pipe_.Writer().GetMemory(n + kRecordOverhead);
  uint8_t* record = memory.Begin();
  uint8_t* body = record + 5;
  uint8_t outerType = TScLayersHelper::ContentTypeToWire(type);
  const uint8_t major = recordInfo_.VersionMajor;
  const uint8_t minor = recordInfo_.VersionMinor;
  const bool tls13 = IsTls13();
  TSymmetricAlgorithm* cipher = write_.Cipher.get();
  int fragment;
  int plainLength = n;

  // Without keys, or for a TLS 1.3 change_cipher_spec during the handshake, the bytes go out
  // unprotected and writeSequence_ does not move. DecodeRecord makes the same exception, which
  // keeps both counts in step.
  if (cipher == nullptr ||
      (tls13 && type == TScContentType::ctChangeCipherSpec && HandshakeInProgress())) {
    if (n > 0) std::memcpy(body, payload, static_cast<size_t>(n));
    fragment = n;
  } else {
    const bool stream = cipher->GetBlockSize() == 1;
    const bool aead = cipher->Mode() == TCipherMode::cmGCM;
    const int blockSize = cipher->BlockSize();
    int explicitLength = 0;
    if (aead && !write_.ChaCha && !tls13) {
      cipher->SetIVCore(std::span<const uint8_t>(write_.Nonce.data(), kNonceSize));
      std::memcpy(body, write_.Nonce.data() + 4, 8);
      explicitLength = 8;
      // Adds one to the big-endian counter in bytes 4 to 11 and moves left only when a byte wraps
      // to 0: 00 FF becomes 01 00. Bytes 0 to 3 are never touched.
      for (int i = 11; i >= 4 && ++write_.Nonce[static_cast<size_t>(i)] == 0; --i) {
      }
    } else if (aead) {
      uint8_t nonce[kNonceSize];
      // Nothing of this nonce is sent; the receiver rebuilds it from its own count.
      SequenceNonce(write_.Nonce, writeSequence_, nonce);
      cipher->SetIVCore(std::span<const uint8_t>(nonce, kNonceSize));
    } else if (!stream && ExplicitCBCIV()) {
      // A fresh random IV for each record, sent unencrypted ahead of the ciphertext.
      random_->Random(body, static_cast<size_t>(blockSize));
      cipher->SetIVCore(std::span<const uint8_t>(body, static_cast<size_t>(blockSize)));
      explicitLength = blockSize;
    }
    uint8_t* plain = body + explicitLength;
    if (write_.Compressor && n > 0) {
      const TBytes compressed =
          write_.Compressor->Compress(std::span<const uint8_t>(payload, static_cast<size_t>(n)));
      plainLength = static_cast<int>(compressed.size());
      if (plainLength > kMaxFragment + 1024) throw EScError(TScErrorCode::seInvalidMessageLength);
      std::memcpy(plain, compressed.data(), compressed.size());
    } else if (n > 0) {
      std::memcpy(plain, payload, static_cast<size_t>(n));
    }
    int protectedLength = plainLength;
    if (write_.HMAC) {
      const uint8_t header[5] = {outerType, major, minor, static_cast<uint8_t>(plainLength >> 8),
                                 static_cast<uint8_t>(plainLength)};
      // The MAC goes directly behind the plaintext and is encrypted with it; it covers the
      // compressed bytes when there is a compressor.
      ComputeMAC(*write_.HMAC, writeSequence_, header, plain, plainLength, plain + plainLength);
      protectedLength += write_.MacSize;
    }
    if (aead && tls13) {
      // The real type goes inside; the record claims application data.
      plain[plainLength] = outerType;
      outerType = TScLayersHelper::ContentTypeToWire(TScContentType::ctApplicationData);
      protectedLength = plainLength + 1;
      // The additional data must equal the header written at the end, so its length counts the
      // type byte and the tag: 100 bytes of content give 101 protected bytes and a wire length of
      // 117.
      const int wireLength = protectedLength + kTagSize;
      const uint8_t aad[5] = {outerType, major, minor, static_cast<uint8_t>(wireLength >> 8),
                              static_cast<uint8_t>(wireLength)};
      cipher->SetAuthData(std::span<const uint8_t>(aad, sizeof aad));
    } else if (aead) {
      uint8_t aad[13];
      // Before TLS 1.3 the additional data holds the sequence number and the plaintext length,
      // without explicit nonce or tag.
      StoreBE64(aad, writeSequence_);
      aad[8] = outerType;
      aad[9] = major;
      aad[10] = minor;
      aad[11] = static_cast<uint8_t>(plainLength >> 8);
      aad[12] = static_cast<uint8_t>(plainLength);
      cipher->SetAuthData(std::span<const uint8_t>(aad, sizeof aad));
    } else if (!stream) {
      // Fills up to a whole block, counting the length byte. With 16-byte blocks, 52 bytes give
      // pad = 16 - 53 % 16 = 11, so twelve bytes of value 11 make 64. For 47 bytes the outer
      // modulo turns 16 into 0, and a single zero byte is added.
      const int pad = (blockSize - (protectedLength + 1) % blockSize) % blockSize;
      std::memset(plain + protectedLength, pad, static_cast<size_t>(pad) + 1);
      protectedLength += pad + 1;
    }
    // The fuzzing build's lenient mode sends the plaintext as it stands.
    const bool encrypt = !FuzzingLenient();
    if (encrypt) cipher->EncryptInPlace(plain, static_cast<size_t>(protectedLength));
    fragment = protectedLength;
    if (aead) {
      if (encrypt) {
        std::memcpy(plain + protectedLength, cipher->Tag().data(), kTagSize);
      } else {
        std::memset(plain + protectedLength, 0, kTagSize);
      }
      fragment += kTagSize;
    }
    fragment += explicitLength;
    // Advanced only after the MAC, nonce and additional data have used the current number.
    ++writeSequence_;
  }

  record[0] = outerType;
  record[1] = major;
  record[2] = minor;
  record[3] = static_cast<uint8_t>(fragment >> 8);
  record[4] = static_cast<uint8_t>(fragment);
  recordInfo_.FragmentLength = fragment;
  recordInfo_.PlainLength = plainLength;
  // Commits just the bytes used; the rest of the memory asked for goes back to the pipe.
  pipe_.Writer().Advance(5 + fragment);
  const TScFlushResult flushed = pipe_.Writer().FlushAsync(-1, nullptr);
  // A cancelled or completed flush means the record may not reach the reader, so the send must not
  // pass as done.
  if (flushed.IsCanceled || flushed.IsCompleted) {
    Fail(TScAlertDescription::adUnexpectedMessage, TScErrorCode::seErrorHandshakeProcedure);
  }
}

// --- receiving ---------------------------------------------------------------

TRecordResult TRecordLayer::ProcessData(TRecordMessage& incoming,
                                        IApplicationDataSink* receiveBuffer, int& needed) {
  // True when a whole record (header and body) is buffered.
  auto headerCheck = [&] {
    // Example: 3 buffered bytes leave 2 missing from the header, so needed is 2. An empty buffer
    // sets needed to 0, which also makes the early return below not apply.
    const int unread = incoming.Filled - incoming.RecordStart;
    if (unread < 5) {
      incoming.FragmentLength = 0;
      needed = unread == 0 ? 0 : 5 - unread;
      return false;
    }
    const uint8_t* h = incoming.Data.data() + incoming.RecordStart;
    incoming.FragmentLength = h[3] << 8 | h[4];
    // RFC 5246 6.2.3, RFC 8446 5.2: a protected record grows by at most
    // 2048 bytes (256 under TLS 1.3); a longer one gets record_overflow,
    // before its body is waited for.
    if (incoming.FragmentLength > kMaxFragment + maxExpansion_) {
      Fail(TScAlertDescription::adRecordOverflow, TScErrorCode::seInvalidMessageLength);
    }
    // Zero or negative means the record is complete. With RecordStart 0, a length of 100 and 60
    // bytes filled, 45 are missing; bytes of a following record make the result negative.
    needed = incoming.RecordStart + 5 + incoming.FragmentLength - incoming.Filled;
    return needed <= 0;
  };

  TRecordResult result = TRecordResult::rrNothingToDeliver;
  bool complete = headerCheck();
  if (needed > 0) return TRecordResult::rrNothingToDeliver;
  // A record of length 0 is complete too: it is dispatched, and the rules
  // of its type accept or refuse it, so input never stalls on it.
  while (complete) {
    const uint8_t* h = incoming.Data.data() + incoming.RecordStart;
    incoming.ContentType = TScLayersHelper::WireToContentType(h[0]);
    incoming.VersionMajor = h[1];
    incoming.VersionMinor = h[2];
    // Worked out before decoding and dispatch, so the step to the next record does not depend on
    // what they change in incoming.
    const int recordEnd = incoming.RecordStart + 5 + incoming.FragmentLength;
    DecodeRecord(incoming);
#if defined(ORVELLE_FUZZING_BUILD)
    ObserveRecordForFuzzing(DecodedView(incoming, recordEnd));
#endif
    // RFC 5246 6.2.1, RFC 8446 5.1: a plaintext holds at most 2^14 bytes.
    if (incoming.PlainLength > kMaxFragment) {
      Fail(TScAlertDescription::adRecordOverflow, TScErrorCode::seInvalidMessageLength);
    }
    // ContentType is the one DecodeRecord left: under TLS 1.3 the inner type, not the one in the
    // record header.
    switch (incoming.ContentType) {
      case TScContentType::ctApplicationData:
        if (HandshakeInProgress()) {
          Fail(TScAlertDescription::adUnexpectedMessage, TScErrorCode::seErrorHandshakeProcedure);
        }
        // Without a sink the data is dropped, yet the record still counts as processed.
        if (receiveBuffer != nullptr) receiveBuffer->WriteApplicationData(incoming.Plaintext());
        result = TRecordResult::rrProcessed;
        break;
      case TScContentType::ctChangeCipherSpec:
        handshakeLayer_->ProcessChangeCipherSpec(incoming);
        result = TRecordResult::rrNothingToDeliver;
        break;
      case TScContentType::ctHandshake:
        handshakeLayer_->ProcessHandshakeRecord(incoming);
        result = TRecordResult::rrProcessed;
        break;
      case TScContentType::ctAlert:
        result = handshakeLayer_->ProcessAlert(incoming);
        break;
      default:
        // RFC 5246 6, RFC 8446 5: an unexpected record type gets
        // unexpected_message (this client negotiates no heartbeat).
        Fail(TScAlertDescription::adUnexpectedMessage, TScErrorCode::seUnknownMessageType);
    }
    incoming.RecordStart = recordEnd;
    // RecordStart is already past the alert; whatever follows close_notify stays undecoded.
    if (result == TRecordResult::rrCloseNotify) break;
    complete = headerCheck();
  }
  incoming.Compact();

  // A requested key update must bring new read keys, which reset readSequence_, before the count
  // passes kKeyUpdateGrace.
  if (handshakeLayer_->KeyUpdatePending() && readSequence_ > kKeyUpdateGrace) {
    Fail(TScAlertDescription::adUnexpectedMessage, TScErrorCode::seErrorHandshakeProcedure);
  } else if (readSequence_ > kRekeySequence &&
             (options_.IsServer || options_.UseClientInitiatedRenegotiation)) {
    handshakeLayer_->StartKeyUpdate();
  }
  return result;
}

void TRecordLayer::DecodeRecord(TRecordMessage& incoming) {
  uint8_t* record = incoming.Data.data() + incoming.RecordStart;
  uint8_t* body = record + 5;
  const int f = incoming.FragmentLength;
  TSymmetricAlgorithm* cipher = read_.Cipher.get();
  // Mirrors the exception in ProtectFragment: the body is the plaintext as it stands, and the
  // early return leaves readSequence_ alone.
  if (cipher == nullptr ||
      (IsTls13() && incoming.ContentType == TScContentType::ctChangeCipherSpec &&
       HandshakeInProgress())) {
    incoming.PlainStart = incoming.RecordStart + 5;
    incoming.PlainLength = f;
    return;
  }
  // A stream record of exactly a MAC is an empty plaintext, and valid; a
  // block record needs room for the padding length byte as well.
  const bool stream = cipher->GetBlockSize() == 1;
  if (read_.HMAC && (stream ? read_.MacSize > f : read_.MacSize >= f)) {
    Fail(TScAlertDescription::adBadRecordMac, TScErrorCode::seInvalidMessageLength);
  }

  bool bad = false;
  if (cipher->Mode() == TCipherMode::cmGCM) {
    DecodeAEAD(incoming, body, f);
  } else if (!stream) {
    DecodeCBC(incoming, body, f, bad);
  } else {
    if (!FuzzingLenient()) cipher->DecryptInPlace(body, static_cast<size_t>(f));
    // The last MacSize bytes are the MAC. The check above keeps this from going negative; 0 is an
    // empty plaintext.
    const int plainLength = f - read_.MacSize;
    incoming.PlainStart = incoming.RecordStart + 5;
    incoming.PlainLength = plainLength;
    if (read_.HMAC) {
      const uint8_t header[5] = {record[0], record[1], record[2],
                                 static_cast<uint8_t>(plainLength >> 8),
                                 static_cast<uint8_t>(plainLength)};
      ComputeMAC(*read_.HMAC, readSequence_, header, body, plainLength, read_.MAC.data());
      bad = CompareBytesConstantTime(
                read_.MAC, std::span<const uint8_t>(body + plainLength, size_t(read_.MacSize)),
                size_t(read_.MacSize)) != 0 &&
            !FuzzingLenient();
    }
  }
  // Stream and CBC failures meet here, so a bad MAC and bad padding end in the same alert and
  // error.
  if (bad) Fail(TScAlertDescription::adBadRecordMac, TScErrorCode::seCorruptMessage);
  if (read_.Compressor && incoming.PlainLength > 0) {
    // The only compressor raises here; a working one would hand back the
    // plaintext in an array of its own.
    (void)read_.Compressor->Decompress(incoming.Plaintext());
  }
  // Advanced after the record is accepted, because the checks above need the sender's number for
  // this very record.
  ++readSequence_;
}

// Strips the IV, decrypts, then checks padding and MAC without revealing which one failed. The
// verdict goes back through bad, and DecodeRecord raises the error.
void TRecordLayer::DecodeCBC(TRecordMessage& incoming, uint8_t* body, int f, bool& bad) {
  TSymmetricAlgorithm& cipher = *read_.Cipher;
  const int blockSize = cipher.BlockSize();
  // RFC 5246 7.2.2: a length that is not a multiple of the block, or bad
  // padding, gets bad_record_mac as a wrong MAC does; RFC 5246 6.2.3.2:
  // the time spent must not tell which.
  if (f % blockSize != 0) {
    Fail(TScAlertDescription::adBadRecordMac, TScErrorCode::seInvalidMessageLength);
  }
  uint8_t* p = body;
  int remaining = f;
  // The first block is the IV and holds no content, so it is taken off before decryption.
  if (ExplicitCBCIV()) {
    cipher.SetIVCore(std::span<const uint8_t>(body, static_cast<size_t>(blockSize)));
    p += blockSize;
    remaining -= blockSize;
  }
  if (!FuzzingLenient()) cipher.DecryptInPlace(p, static_cast<size_t>(remaining));
  incoming.PlainStart = static_cast<int>(p - incoming.Data.data());
  const uint8_t* record = body - 5;
  const int macSize = read_.MacSize;
  THMAC* hmac = read_.HMAC.get();

  if (remaining < macSize + 1) {
    // Too short for a MAC and the padding length (public lengths): the
    // MAC still runs, over an empty plaintext, and the record is refused
    // like any other bad one.
    incoming.PlainLength = 0;
    if (hmac != nullptr) {
      const uint8_t header[5] = {record[0], record[1], record[2], 0, 0};
      ComputeMAC(*hmac, readSequence_, header, p, 0, read_.MAC.data());
    }
    bad = true;
    return;
  }

  // From here the padding length is secret: no branch and no length
  // decision may depend on it.
  const uint32_t pad = p[remaining - 1];
  // The padding, its length byte and the MAC must fit in the record. With 64 bytes and a 20-byte
  // MAC, a pad of 11 needs 32 and fits; a pad of 60 needs 81 and does not.
  const uint32_t fits =
      MaskLessOrEqual(pad + 1 + static_cast<uint32_t>(macSize), static_cast<uint32_t>(remaining));
  uint32_t good = fits;
  // Every padding byte holds the padding length; the scan covers the
  // longest possible padding whatever this record's is.
  const int scan = std::min(256, remaining);
  // Runs from the end over a count that depends only on the public length. For pad = 2 the bytes
  // at i = 1 to 3 must equal 2; further ones are read too, but masked out.
  for (int i = 1; i <= scan; ++i) {
    const uint32_t inPadding = MaskLessOrEqual(static_cast<uint32_t>(i), pad + 1);
    good &= ~(inPadding & ~MaskEqual(p[remaining - i], pad));
  }
  // Padding that does not fit counts as one byte, so plainLength cannot go below zero: remaining
  // is at least macSize + 1 here. With 64 bytes, a 20-byte MAC and a pad of 11, 12 bytes go and 32
  // remain.
  const uint32_t removed = ((pad + 1) & fits) | (1u & ~fits);
  const int plainLength = remaining - static_cast<int>(removed) - macSize;
  incoming.PlainLength = plainLength;
  if (hmac != nullptr) {
    const uint8_t header[5] = {record[0], record[1], record[2],
                               static_cast<uint8_t>(plainLength >> 8),
                               static_cast<uint8_t>(plainLength)};
    // Runs even when the padding is already known to be bad; skipping it would make such records
    // measurably faster.
    ComputeMAC(*hmac, readSequence_, header, p, plainLength, read_.MAC.data());
    uint32_t macGood =
        MaskEqual(static_cast<uint32_t>(CompareBytesConstantTime(
                      read_.MAC, std::span<const uint8_t>(p + plainLength, size_t(macSize)),
                      size_t(macSize))),
                  0);
    if (FuzzingLenient()) macGood = ~uint32_t{0};
    good &= macGood;
    // The MAC above hashed Removed fewer bytes than with no padding; hash
    // them into the finished state too, so the time spent does not tell the
    // padding length (as Go's TLS stack does against Lucky Thirteen).
    hmac->TransformBlock(p + plainLength, removed);
    hmac->Initialize();
  }
  // The single decision on padding and MAC, taken after all the work is done.
  bad = good == 0;
}

void TRecordLayer::DecodeAEAD(TRecordMessage& incoming, uint8_t* body, int f) {
  TSymmetricAlgorithm& cipher = *read_.Cipher;
  const uint8_t* record = body - 5;
  const bool tls13 = IsTls13();
  uint8_t* p = body;
  int length = f;
  // These records carry no nonce, so the smallest valid body is a bare tag.
  if (tls13 || read_.ChaCha) {
    if (f < kTagSize) {
      Fail(TScAlertDescription::adBadRecordMac, TScErrorCode::seInvalidMessageLength);
    }
    uint8_t nonce[kNonceSize];
    SequenceNonce(read_.Nonce, readSequence_, nonce);
    cipher.SetIVCore(std::span<const uint8_t>(nonce, kNonceSize));
  } else {
    // The least possible body is 8 nonce bytes and a 16-byte tag, 24 in all, with an empty
    // plaintext.
    if (f < 8 + kTagSize) {
      Fail(TScAlertDescription::adBadRecordMac, TScErrorCode::seInvalidMessageLength);
    }
    // Only bytes 4 to 11 come from the record; the first four stay as InstallCipher set them.
    std::memcpy(read_.Nonce.data() + 4, body, 8);
    cipher.SetIVCore(std::span<const uint8_t>(read_.Nonce.data(), kNonceSize));
    p += 8;
    length -= 8;
  }
  // For a body of 50 bytes with an explicit nonce, length is 42 and 26 bytes of ciphertext remain.
  const int cipherLength = length - kTagSize;
  if (tls13) {
    // Uses the wire length f, tag included, as the sender did; the older form below uses the
    // length without nonce and tag.
    const uint8_t aad[5] = {record[0], record[1], record[2], static_cast<uint8_t>(f >> 8),
                            static_cast<uint8_t>(f)};
    cipher.SetAuthData(std::span<const uint8_t>(aad, sizeof aad));
  } else {
    uint8_t aad[13];
    StoreBE64(aad, readSequence_);
    aad[8] = record[0];
    aad[9] = record[1];
    aad[10] = record[2];
    aad[11] = static_cast<uint8_t>(cipherLength >> 8);
    aad[12] = static_cast<uint8_t>(cipherLength);
    cipher.SetAuthData(std::span<const uint8_t>(aad, sizeof aad));
  }
  // The tag and the additional data must be set before decryption, which verifies both.
  cipher.SetTag(std::span<const uint8_t>(p + cipherLength, kTagSize));
  if (!FuzzingLenient() && cipher.DecryptAndVerifyInPlace(p, static_cast<size_t>(cipherLength)) ==
                               TAuthenticity::auForged) {
    // The peer learns why the connection ends; the error is the cipher's
    // own.
    try {
      // Sending can itself throw; the empty handler keeps that error from replacing the one raised
      // below.
      SendAlert(TScAlert(TScAlertDescription::adBadRecordMac));
    } catch (...) {
    }
    throw Exception(sc_messages::kEncryptedDataIsCorrupt);
  }
  // An offset into Data that already skips an explicit nonce; Plaintext() is used with it after
  // this returns.
  incoming.PlainStart = static_cast<int>(p - incoming.Data.data());
  if (!tls13) {
    incoming.PlainLength = cipherLength;
    return;
  }
  // RFC 8446 5.4: the inner plaintext is content, real type, zero padding;
  // the real type is the last non-zero byte, and a record without one ends
  // the connection.
  int end = cipherLength;
  while (end > 0 && p[end - 1] == 0) --end;
  // end is 0 when the plaintext is nothing but zeros. A change_cipher_spec is refused as an inner
  // type, since TLS 1.3 sends it only unprotected.
  if (end == 0 ||
      p[end - 1] == TScLayersHelper::ContentTypeToWire(TScContentType::ctChangeCipherSpec)) {
    Fail(TScAlertDescription::adBadRecordMac, TScErrorCode::seCorruptMessage);
  }
  incoming.ContentType = TScLayersHelper::WireToContentType(p[end - 1]);
  // Leaves out the type byte and the padding: 5 content bytes, the type and 3 zeros make 9, end
  // stops at 6, and the length is 5.
  incoming.PlainLength = end - 1;
}

#if defined(ORVELLE_FUZZING_BUILD)
// Describes a decoded record with offsets counted from its own start. The span points into
// incoming.Data, so the view holds only while that buffer stays unchanged.
TFuzzingRecordView TRecordLayer::DecodedView(const TRecordMessage& incoming, int recordEnd) const {
  TFuzzingRecordView view;
  const int start = incoming.RecordStart;
  view.Record = std::span<const uint8_t>(incoming.Data.data() + start,
                                         static_cast<size_t>(recordEnd - start));
  view.PlainStart = incoming.PlainStart - start;
  view.PlainLength = incoming.PlainLength;
  // Protected as DecodeRecord found it: with keys, except a TLS 1.3
  // change_cipher_spec during the handshake.
  const TSymmetricAlgorithm* cipher = read_.Cipher.get();
  const bool tls13 = IsTls13();
  // Looks at the type byte in the header, because incoming.ContentType may already hold the inner
  // type.
  const bool plainChangeCipherSpec =
      tls13 &&
      view.Record[0] == TScLayersHelper::ContentTypeToWire(TScContentType::ctChangeCipherSpec) &&
      HandshakeInProgress();
  if (cipher != nullptr && !plainChangeCipherSpec) {
    view.InnerType = tls13;
    // Block and MAC sizes are filled in for CBC records only; for other ciphers the view keeps its
    // defaults.
    if (cipher->Mode() != TCipherMode::cmGCM && cipher->GetBlockSize() > 1) {
      view.BlockSize = cipher->BlockSize();
      view.MacSize = read_.MacSize;
    }
  }
  return view;
}
#endif

}  // namespace orvelle
