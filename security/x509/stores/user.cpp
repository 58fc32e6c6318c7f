/*
 * Keeps a user's password and key and converts them to and from a small line-based text. Both
 * fields are guarded by the item's lock, and every change of the key goes through SetKeyLocked,
 * which keeps this user registered as a dependent of exactly the key it holds. The setters and
 * KeyChanged pass the new state on to the storage, whereas LoadFromText, AssignData and FreeData
 * only change the object. The key is written as its SubjectPublicKeyInfo, so the text carries no
 * private key.
 */
#include "security/x509/stores/user.h"

#include <mutex>
#include <string>

#include "security/runtime/base64.h"
#include "security/runtime/exceptions.h"

namespace orvelle {

namespace {

constexpr std::string_view kUserTextHeader = "orvelle-user 1";
constexpr std::string_view kPasswordField = "password:";
constexpr std::string_view kKeyField = "key:";

[[noreturn]] void RaiseDamaged(const std::string& what) {
  throw EScError("The user text is damaged: %s", {what}, TScErrorCode::seWrongDataFormat);
}

[[noreturn]] void RaiseDamagedLine(size_t line, const char* what) {
  RaiseDamaged("line " + std::to_string(line) + " " + what);
}

void AppendText(TSecureBytes& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
}

// The length is tested first, so the view never reaches past the end of a short line.
bool LineStartsWith(std::span<const uint8_t> line, std::string_view prefix) {
  return line.size() >= prefix.size() &&
         std::string_view(reinterpret_cast<const char*>(line.data()), prefix.size()) == prefix;
}

// The Base64 after a field's name, blanks around it passed over; the
// octets must be the one form Base64 gives them, so that a damaged value
// is not read as a shorter one.
TSecureBytes FieldValue(std::span<const uint8_t> line, std::string_view field, size_t number) {
  std::span<const uint8_t> value = line.subspan(field.size());
  while (!value.empty() && value.front() == ' ') value = value.subspan(1);
  while (!value.empty() && value.back() == ' ') value = value.first(value.size() - 1);
  TSecureBytes octets = TBase64::DecodeSecret(value);
  // Encoding the octets again exposes spare bits that decoding drops: "QR==" stands for the single
  // octet 0x41, whose proper form is "QQ==", so it is refused even if the decoder accepts it.
  const TSecureBytes again = TBase64::EncodeSecret(octets);
  // Compared in full whatever the octets: the value may be a password.
  if (again.size() != value.size() || CompareBytesConstantTime(again, value, value.size()) != 0) {
    RaiseDamagedLine(number, "is not Base64 on one line");
  }
  return octets;
}

}  // namespace

// The key is shared and may outlive this user, so it must not keep a pointer to it.
TScUser::~TScUser() {
  if (key_) key_->RemoveDependent(this);
}

TSecureBytes TScUser::Password() const {
  TCriticalSectionGuard guard(Lock());
  return password_;
}

void TScUser::SetPassword(std::string_view password) {
  {
    TCriticalSectionGuard guard(Lock());
    // Wiped first, because assigning a shorter password need not overwrite the tail of the old
    // one.
    WipeBytes(password_);
    password_.assign(password.begin(), password.end());
  }
  // Runs after the block above has ended, so the guard taken there is not held while the storage
  // works.
  SaveToStorage();
}

std::shared_ptr<TScKey> TScUser::Key() const {
  TCriticalSectionGuard guard(Lock());
  return key_;
}

void TScUser::SetKey(std::shared_ptr<TScKey> key) {
  {
    TCriticalSectionGuard guard(Lock());
    SetKeyLocked(std::move(key));
  }
  SaveToStorage();
}

// The caller holds the lock. The old key is left before the assignment, which may release its last
// reference; null is allowed and means no key.
void TScUser::SetKeyLocked(std::shared_ptr<TScKey> key) {
  if (key == key_) return;
  if (key_) key_->RemoveDependent(this);
  key_ = std::move(key);
  if (key_) key_->AddDependent(this);
}

void TScUser::KeyChanged(TScKey& /*key*/) {
  SaveToStorage();
}

TSecureBytes TScUser::SaveToText(bool withPassword) {
  TCriticalSectionGuard guard(Lock());
  TSecureBytes text;
  AppendText(text, kUserTextHeader);
  AppendText(text, "\n");
  // An empty password gets no line, so it reads back the same as one left out by withPassword.
  if (withPassword && !password_.empty()) {
    AppendText(text, kPasswordField);
    AppendText(text, " ");
    const TSecureBytes encoded = TBase64::EncodeSecret(password_);
    text.insert(text.end(), encoded.begin(), encoded.end());
    AppendText(text, "\n");
  }
  if (key_) {
    AppendText(text, kKeyField);
    AppendText(text, " ");
    AppendText(text, TBase64::EncodeToString(key_->EncodeSubjectPublicKeyInfo()));
    AppendText(text, "\n");
  }
  return text;
}

void TScUser::LoadFromText(std::span<const uint8_t> text) {
  TCriticalSectionGuard guard(Lock());
  // The old contents go before parsing starts, so a text that fails leaves the user empty and not
  // ready. FreeData takes the same lock again, which therefore has to be re-entrant.
  MarkReady(false);
  FreeData();
  if (text.size() > kMaxUserTextSize) {
    RaiseDamaged("it is longer than " + std::to_string(kMaxUserTextSize) + " octets");
  }
  TSecureBytes password;
  std::shared_ptr<TScKey> key;
  bool header = false;
  bool havePassword = false;
  size_t number = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = start;
    while (end < text.size() && text[end] != '\n') ++end;
    std::span<const uint8_t> line = text.subspan(start, end - start);
    // Steps over the line feed. A text ending in one puts start at its size and ends the loop, so
    // no extra empty line is seen.
    start = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line = line.first(line.size() - 1);
    // The header has to be the very first line; blank lines are passed over only after it.
    if (!header) {
      if (std::string_view(reinterpret_cast<const char*>(line.data()), line.size()) !=
          kUserTextHeader) {
        RaiseDamaged("it does not begin with \"" + std::string(kUserTextHeader) + "\"");
      }
      header = true;
    } else if (line.empty()) {
      continue;
    } else if (LineStartsWith(line, kPasswordField)) {
      // A flag is needed because an empty password would not show that the field was already read.
      if (havePassword) RaiseDamagedLine(number, "repeats the password");
      password = FieldValue(line, kPasswordField, number);
      havePassword = true;
    } else if (LineStartsWith(line, kKeyField)) {
      if (key) RaiseDamagedLine(number, "repeats the key");
      const TSecureBytes der = FieldValue(line, kKeyField, number);
      key = std::make_shared<TScKey>();
      key->DecodeSubjectPublicKeyInfo(TBytes(der.begin(), der.end()));
    } else {
      RaiseDamagedLine(number, "is no field of a user");
    }
  }
  // Reached without a header only when the text has no lines, since a wrong first line has already
  // raised.
  if (!header) RaiseDamaged("it is empty");
  // Both values are stored only after the whole text has passed, so no half-read user appears.
  password_ = std::move(password);
  SetKeyLocked(std::move(key));
  MarkReady(true);
}

void TScUser::AssignData(const TScStorageItem& source) {
  const auto* src = dynamic_cast<const TScUser*>(&source);
  if (src == nullptr) {
    RaiseScError(TScErrorCode::seInvalidObjectClass,
                 {std::string(kClassName), std::string(source.ClassName())});
  }
  // Has to come before the wipe, which would otherwise destroy the very password being copied.
  if (src == this) return;
  // Takes both locks without deadlock, even when two threads assign the same two users in opposite
  // directions.
  std::scoped_lock guard(Lock(), src->Lock());
  WipeBytes(password_);
  password_ = src->password_;
  // The key object is shared, not copied: both users now depend on it.
  SetKeyLocked(src->key_);
  MarkReady(src->Ready());
}

void TScUser::FreeData() {
  TCriticalSectionGuard guard(Lock());
  WipeBytes(password_);
  SetKeyLocked(nullptr);
}

bool TScUser::IsEqual(TScStorageItem& item) {
  auto* other = dynamic_cast<TScUser*>(&item);
  if (other == nullptr) return false;
  if (other == this) return true;
  // Copies are taken one user at a time, so the two locks are never held together here.
  const TSecureBytes mine = Password();
  const TSecureBytes theirs = other->Password();
  if (mine.size() != theirs.size() || CompareBytesConstantTime(mine, theirs, mine.size()) != 0) {
    return false;
  }
  const std::shared_ptr<TScKey> a = Key();
  const std::shared_ptr<TScKey> b = other->Key();
  // With a key missing on either side, the users are equal only if both lack one.
  if (!a || !b) return !a && !b;
  return a->IsEqual(*b);
}

}  // namespace orvelle
