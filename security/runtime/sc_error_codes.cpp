/*
 * Keeps one program-wide table of message texts, indexed by error code, that can be read and
 * replaced at run time. The built-in texts are a constant array; the first call with a code in
 * range copies them into a table of strings, and reads and replacements then work on that copy.
 * The numeric value of a code is its index in both, so the order of the entries has to follow the
 * enum. A shared lock lets several threads read at once while a replacement waits for sole access.
 * Placeholders such as %s are stored and returned unfilled.
 */
#include "security/runtime/sc_error_codes.h"

#include <array>
#include <mutex>
#include <shared_mutex>

namespace orvelle {
namespace {

// Entries are matched to codes by position alone; the names on the right are comments that the
// compiler doesn't check. Counting from 0, seAssignError is entry 6, so code 6 reads "Cannot
// assign a %s to a %s". A new code needs its text at the same position as in the enum, because an
// entry put elsewhere shifts the messages after it. A lost comma does the same, as adjacent
// literals merge into one. Too many entries fail to compile, but too few leave null pointers at
// the end. Callers supply arguments in placeholder order, so rewording must keep their number,
// kind and order.
constexpr const char* kDefaultTexts[kScErrorCodeCount] = {
    "",                                                             // seSuccess
    "Internal Error",                                               // seInternalError
    "Invalid input arguments",                                      // seInvalidInputArgs
    "Invalid input arg",                                            // seInvalidInputArg
    "Method must be overridden in the inherited class",             // seNotOverriddenMethod
    "Invalid object class: %s expected instead of %s",              // seInvalidObjectClass
    "Cannot assign a %s to a %s",                                   // seAssignError
    "Encrypted data is corrupt",                                    // seInvalidEncData
    "Changing an option is not allowed when the client is open",    // seClientOpened
    "Server opened",                                                // seServerOpened
    "Changing an option is not allowed when the client is closed",  // seClientClosed
    "Server closed",                                                // seServerClosed
    "Invalid cipher algorithm",                                     // seInvalidCipherAlgorithm
    "Invalid hash algorithm",                                       // seInvalidHashAlgorithm
    "Invalid compression algorithm",                                // seInvalidCompressionAlgorithm
    "Invalid public key algorithm",                                 // seInvalidPublicKeyAlgorithm
    "Invalid key exchange algorithm",                               // seInvalidKeyExchangeAlgorithm
    "Invalid signature algorithm",                                  // seInvalidSignatureAlgorithm
    "Unknown hash algorithm",                                       // seUnknownHashAlgorithm
    "Unknown signature algorithm",                                  // seUnknownSignatureAlgorithm
    "Compression not supported",                                    // seCompressionNotSupported
    "Compressor not assigned",                                      // seCompressorNotAssigned
    "Accept timed out",                                             // seAcceptTimedOut
    "Connection not secure",                                        // seConnectionNotSecure
    "Source connection not secure",                                 // seSourceConnectionNotSecure
    "Invalid reply code",                                           // seInvalidReplyCode
    "Event handler not defined",                                    // seEventHandlerNotDefined
    "Connection not defined",                                       // seConnectionNotDefined
    "Channel not defined",                                          // seChannelNotDefined
    "Connection timeout",                                           // seConnectionTimeout
    "Cannot send data",                                             // seCannotSendData
    "Cannot send client data",                                      // seCannotSendClientData
    "Cannot listen PF",                                             // seCannotListenPF
    "Host keys not found",                                          // seHostKeysNotFound
    "Host key not verifed",                                         // seHostKeyNotVerifed
    "Unexpected end of data packet",                                // seUnexpectedEOP
    "No packet received",                                           // seNoPacketReceived
    "Authentication failed",                                        // seAuthenticationFailed
    "Timeout expired, session has not responded",                   // seTimeoutSession
    "The negotiation of key exchange algorithm is failed",          // seVerifyKeyExAlgFailed
    "Verify host key failed",                                       // seVerifyHostKeyFailed
    "The negotiation of encryption algorithm is failed",            // seVerifyEncAlgFailed
    "The negotiation of compression algorithm is failed",           // seVerifyCompressAlgFailed
    "Verify mac alg failed",                                        // seVerifyMacAlgFailed
    "Invalid server version",                                       // seInvalidServerVersion
    "Not compatible server version",                                // seNotCompatibleServerVersion
    "Invalid packet size",                                          // seInvalidPacketSize
    "Invalid padding size",                                         // seInvalidPaddingSize
    "Empty username",                                               // seEmptyUsername
    "Client not defined",                                           // seClientNotDefined
    "Open channel error",                                           // seOpenChannelError
    "Bad key algorithm",                                            // seBadKeyAlgorithm
    "Not direct channel",                                           // seNotDirectChannel
    "Private key not found",                                        // sePrivateKeyNotFound
    "Not enough data",                                              // seNotEnoughData
    "Unsupported session type",                                     // seUnsupportedSessionType
    "Unsupported request type",                                     // seUnsupportedRequestType
    "Server not support shell",                                     // seServerNotSupportShell
    "Client e out of range",                                        // seClientE_OutOfRange
    "Server f out of range",                                        // seServerF_OutOfRange
    "Remote and direct set",                                        // seRemoteAndDirectSet
    "Dynamic and direct set",                                       // seDynamicAndDirectSet
    "Remote and dynamic set",                                       // seRemoteAndDynamicSet
    "Channel failed administratively prohibited",  // seChannelFailedAdministrativelyProhibited
    "Passwd not supported",                        // sePasswdNotSupported
    "Unknown reply extension type",                // seUnknownReplyExtensionType
    "Unknown file type",                           // seUnknownFileType
    "Unknown text hint value",                     // seUnknownTextHintValue
    "Unsupported attribute",                       // seUnsupportedAttribute
    "Unsupported block mode",                      // seUnsupportedBlockMode
    "Unsupported extension name",                  // seUnsupportedExtensionName
    "Unsupported file attr data",                  // seUnsupportedFileAttrData
    "Server not support SFTP",                     // seServerNotSupportSFTP
    "Unsupported SFTP operation",                  // seUnsupportedSFTPOperation
    "Unknown SFTP client version",                 // seUnknownSFTPClientVersion
    "Unknown SFTP server version",                 // seUnknownSFTPServerVersion
    "SFTP client active",                          // seSFTPClientActive
    "Invalid file handle",                         // seInvalidFileHandle
    "Stream read error",                           // seStreamReadError
    "SFTP server error",                           // seSFTPServerError
    "Path not allowed",                            // sePathNotAllowed
    "Impersonation logon user fail",               // seImpersonationLogonUserFail
    "Impersonate user fail",                       // seImpersonateUserFail
    "SFTP initialization fail",                    // seSFTPInitializationFail
    "Operation not allowed when non blocking",     // seOperationNotAllowedWhenNonBlocking
    "File download interrupted",                   // seFileDownloadInterrupted
    "File upload interrupted",                     // seFileUploadInterrupted
    "Protocol error: unexpected packet type",      // seUnexpectedPacketType
    "Protocol error: unknown message type",        // seUnknownMessageType
    "Unexpected packet",                           // seUnexpectedPacket
    "Protocol error: message is invalid",          // seInvalidMessage
    "Protocol error: message length is invalid",   // seInvalidMessageLength
    "Protocol error: message is corrupt",          // seCorruptMessage
    "Socket closed",                               // seSocketClosed
    "Connection is closed",                        // seConnectionClosed
    "Connection closed with message",              // seConnectionClosedWithMessage
    "Wrong host name",                             // seWrongHostname
    "Wrong port number",                           // seWrongPort
    "The computed hash verification does not correspond to the recieved",  // seHashVerificationNotCorrespond
    "Cannot write data to socket",  // seCannotWriteSocketData
    "Socket not connected",         // seSocketNotConnected
    "Invalid Elliptic Curve name",  // seInvalidEllipticCurveName
    "Unknown protocol version",     // seUnknownProtocolVersion
    "Illegal random parameter was received in the ServerHello message",  // seIllegalRandomParameter
    "Illegal session ID parameter was received in the ServerHello message",  // seIllegalSessionIDParameter
    "Illegal Key Share parameters were received in the ServerHello message",  // seIllegalKeyShareParameters
    "The ServerKeyExchange message should not be sent for non-exportable ciphers",  // seErrorServerKeyExchangeNonExportable
    "The server public key from the ServerKeyExchange message is of non-exportable length",  // seErrorServerKeyExchangePublicKey
    "The peer certificate for authentication was not received from the other side",  // sePeerCertificateNotReceived
    "The server certificate for authentication was not received from server",  // seServerCertificateNotReceived
    "Elliptic Curve domain type is not supported",  // seECurveDomainTypeNotSupported
    "The handshake procedure was not completed successfully before application data was received",  // seErrorHandshakeProcedure
    "The pulic key length should be at least 1024 bits",          // seErrorPublicKeyLength
    "The Diffie-Helman key length should be at least 1024 bits",  // seErrorDiffieHelmanKeyLength
    "The other side has sent a failure alert: [%d]",              // seFailureAlert
    "The client and server could not agree on the protocol version to use",  // seNotAgreeOnProtocol
    "Required extension is missing",                                         // seMissingExtension
    "Only changing from a normal connection to a secure connection is supported",  // seNormalConnectionIsNotSupported
    "The server certificate is not specified",                    // seServerCertificateNotSpecified
    "If a certificate is specified, it must have a private key",  // seCertificateMustBePrivate
    "Ssl3 pseudo random error",                                   // seSsl3PseudoRandomError
    "Invalid operation",                                          // seInvalidOperation
    "Wrong extension data",                                       // seWrongExtensionData
    "Invalid renegotiation info",                                 // seInvalidRenegotiationInfo
    "Renegotiation is denied",                                    // seRenegotiationDenied
    "Unknown extension class type: %s",                           // seUnknownExtensionClass
    "Unsupported extension: %s",                                  // seUnsupportedExtension
    "Received extension duplicated",                              // seReceivedExtensionDuplicated
    "Invalid SSL server behaviour - data was sent after the shutdown alert",  // seDataSentAfterShutdown
    "Session Ticket extension is denied",  // seSessionTicketDenied
    "Source session ticket absent",        // seSourceSessionTicketAbsent
    "Extension class is duplicated: %s",   // seExtensionClassDuplicated
    "The certificate does not correspond to the received Certificate Request",  // seCertificateNotCorrespondToCertificateRequest
    "The certificate does not correspond to the required signature algorithms",  // seCertificateNotCorrespondToRequiredSignatureAlgorithms
    "Invalid Signature Scheme algorithm",                      // seInvalidSignatureSchemeAlgorithm
    "Client must not use cookies in its initial ClientHello",  // seCookiesInInitialClientHello
    "SSL negotiation command failed",                          // seSSLNegotiationCommandFailed
    "Extended master secret mode required",                    // seExtendedMasterSecretModeRequired
    "KEx named group is duplicated",                           // seDuplicateKExNamedGroup
    "Sesion ticket time expired",                              // seSesionTicketTimeExpired
    "TScCryptoAPIStorage does not support the Users list",     // seCryptoAPIStorageNotSupportUsers
    "TScCryptoAPIStorage does not support the CRLs list",      // seCryptoAPIStorageNotSupportCRLs
    "%s is not ready",                                         // seObjNotReady
    "Key is not ready",                                        // seKeyNotReady
    "Key is broken",                                           // seBrokenKey
    "Storage is no set",                                       // seStorageNoSet
    "Invalid PKCS1 padding, data is corrupt",                  // seIPCorruptData
    "Hash changed after write",                                // seHashChangedAfterWrite
    "Value positive overflow",                                 // sePositiveOverflow
    "Value negative underflow",                                // seNegativeUnderflow
    "The BigInteger value has no inverse",                     // seValueHasNoInverse
    "Radix must be in following range: [2..36]",               // seInvalidBigIntegerRadix
    "Bit count multiple",                                      // seBitCountMultiple
    "Use generate EC method",                                  // seUseGenerateECMethod
    "Only positive exponent is allowed",                       // seNotPositiveExponents
    "CSP error",                                               // seCSPError
    "Not compatible format with public key only",  // seNotCompatibleFormatWithPublicKeyOnly
    "Key format is not compatible with the Elliptic Curve key",  // seNotCompatibleFormatWithECKey
    "Not compatible format with passphrase",               // seNotCompatibleFormatWithPassphrase
    "Not compatible format with comment",                  // seNotCompatibleFormatWithComment
    "Name cannot be empty",                                // seNullName
    "The data can not be signed by a non private key",     // seCannotSignData
    "The data can not be decrypted by a non private key",  // seCannotDecryptData
    "The data can not be encrypted by a DSA key",          // seDSACannotEncrypt
    "The data can not be encrypted by a EC key",           // seECCannotEncrypt
    "This cipher algorithm is not supported",              // seCipherNotSupported
    "Key auth not supported",                              // seKeyAuthNotSupported
    "Wrong data format",                                   // seWrongDataFormat
    "Object not found",                                    // seObjectNotFound
    "Key path not found",                                  // seKeyPathNotFound
    "Object already exists",                               // seObjectAlreadyExists
    "Key not private",                                     // seKeyNotPrivate
    "Object name missing",                                 // seObjNameMissing
    "Object name is duplicated",                           // seDuplicateObjName
    "User name missing",                                   // seUserNameMissing
    "Duplicate user name",                                 // seDuplicateUserName
    "Certificate name missing",                            // seCertificateNameMissing
    "Duplicate certificate name",                          // seDuplicateCertificateName
    "Certificate not exists",                              // seCertificateNotExists
    "Certificate is not ready",                            // seCertificateNotReady
    "CRL is not ready",                                    // seCRLNotReady
    "Exponent length is too large",                        // seLargeExpLength
    "The certificate is not valid",                        // seCertificateNotValid
    "The certificate is not within its validity period",   // seCertNotValidityPeriod
    "The basic constraints of the certificate are not valid, or they are missing",  // seCertCANotValid
    "The certificate key usage extension is not valid",  // seCertKeyUsageNotValid
    "The certificate issuer is not equal to the parent certificate subject",  // seIssuerNotEqualSubject
    "The certificate subject name is not complies the server DNS name",  // seInvalidSubjectName
    "The certificate is not trusted by the trust provider",              // seCertNotTrusted
    "The certificate signature is not valid",                            // seCertSignatureNotValid
    "The certificate has insecure signature",                            // seInsecureSignature
    "The certificate has forbidden signature",                           // seForbiddenSignature
    "The certificate policies extension is not valid",                   // seInvalidPolicies
    "The certificate contains unknown critical extension",  // seUnknownCriticalExtension
    "The CRL is not found",                                 // seCRLNotFound
    "The CRL is not valid",                                 // seCRLIsNotValid
    "The certificate is revoked",                           // seCertificateIsRevoked
    "Data does not contain a certificate",                  // seNonCertificate
    "The storage name cannot be empty",                     // seEmptyStorageName
    "Error requesting issuer",                              // seErrorRequestingIssuer
    "An error occurred when requesting the subject name",   // seErrorRequestingSubject
    "The certificate could not be found in the storage",    // seCannotFindCertificate
    "Bad key data",                                         // seBadKeyData
    "An error occurred when signing data: %s",              // seErrorSigningData
    "Error verifying data",                                 // seErrorVerifyingData
    "An error occurred when encrypting data: %s",           // seErrorEncryptingData
    "Unable find CERT chain",                               // seUnableFindCertChain
    "Unable verify CERT",                                   // seUnableVerifyCert
    "Distinguished name %s not found",                      // seDistinguishedNameNotFound
    "Ceritificate's storage cannot be changed",             // seCertStorageCannotBeChanged
    "Wrong certificate context",                            // seWrongCertContext
    "Wrong CRL context",                                    // seWrongCRLContext
    "Certificate key cannot be changed",                    // seCertKeyCannotBeChanged
    "Cannot access a registry key",                         // seCannotOpenRegistry
    "Cannot find specified provider name",                  // seCannotFindProviderName
    "Cannot change read-only storage",                      // seChangingReadOnlyStorage
    "Unknown algorithm",                                    // seUnknownAlgorithm
    "Unknown mask generation function identifier",          // seUnknownMGFId
    "Padding mode is improper",                             // seImproperPaddingMode
    "Object is read-only and cannot be changed",            // seChangingReadOnlyObject
    "Error on Non-Adjacent Form comptuting",                // sewNAFError
    "Point is Infinitive",                                  // sePointInfinitive
    "Unknown EC parameters format",                         // seUnknownECParametersFormat
    "Unsupported EC parameters",                            // seUnsupportedECParameters
    "Unknown Elliptic Curve identifier",                    // seUnknownEllipticCurveId
    "ECCryptography is not initialized",                    // seECCryptographyNotInitialized
    "Wrong Elliptic Curve point format",                    // seWrongECPointFormat
    "Wrong Elliptic Curves parameters",                     // seWrongEllipticCurvesParameters
    "This PreHash type is not supported",                   // sePreHashTypeNotSupported
    "Data is not a PKCS #12 file",                          // seWrongPKCS12Context
    "PKCS #12 data is broken: %s",                          // sePKCS12DataBroken
    "Certificate sign not set",                             // seCertificateSignNotSet
    "Certificate enc not set",                              // seCertificateEncNotSet
    "Wrong PKCS #12 password, or the file was changed",     // sePasswordNotSpecified
    "Not supported in a PKCS #12 file: %s",                 // seUnsupportedKeyEncryption
    "Unsupported b crypt parameters",                       // seUnsupportedBCryptParameters
    "Unexpected end of storage item content",               // seUnexpectedEndStorageContent
    "Empty file extension",                                 // seEmptyFileExtension
    "Value cannot be converted to specified data type",     // seCannotConvert
    "Choice lexem is not defined",                          // seChoiceLexemNotDefined
    "Data type is already set",                             // seDataTypeIsSet
    "Lexem '%s' not found",                                 // seLexemNotFound
    "Certificate not correspond to recipient",              // seCertificateNotCorrespondToRecipient
    "Null subject key identifier",                          // seNullSubjectKeyIdentifier
    "Storage and CERT no set",                              // seStorageAndCertNoSet
    "Certificate not defined",                              // seCertificateNotDefined
    "Unknown CERT format",                                  // seUnknownCertFormat
    "Content data not found",                               // seContentDataNotFound
    "Signature not found",                                  // seSignatureNotFound
    "Invalid identifier type",                              // seInvalidIdentifierType
    "Invalid recipient info",                               // seInvalidRecipientInfo
    "Recipient info not supported",                         // seRecipientInfoNotSupported
    "Encryption algorithm read only",                       // seEncryptionAlgorithmReadOnly
    "Data not encrypted",                                   // seDataNotEncrypted
    "Data not signed",                                      // seDataNotSigned
    "Small certificate key length",                         // seSmallCertificateKeyLength
    "Recipient info not found",                             // seRecipientInfoNotFound
    "Invalid signature",                                    // seInvalidSignature
    "Message digest not exists",                            // seMessageDigestNotExists
    "Invalid message digest",                               // seInvalidMessageDigest
    "Attribute cannot be included",                         // seAttributeCannotBeIncluded
    "Not signed data",                                      // seNotSignedData
    "Not enveloped data",                                   // seNotEnvelopedData
    "FTP client active",                                    // seFTPClientActive
    "FTP client not connected",                             // seFTPClientNotConnected
    "FTP server error",                                     // seFTPServerError
    "FTP invalid port format",                              // seFTPInvalidPortFormat
    "FTP operation cancelled",                              // seFTPOperationCancelled
    "FTP set no passive mode with use NAT fast connection",  // seFTPSetNoPassiveModeWithUseNATFastConnection
    "FTP set use extended data address with i pv6",  // seFTPSetUseExtendedDataAddressWithIPv6
    "FTP set use extended data address with use NAT fast connection",  // seFTPSetUseExtendedDataAddressWithUseNATFastConnection
    "FTP set use clearing control channel with no TLS",  // seFTPSetUseClearingControlChannelWithNoTLS
    "FTP set encrypt data channel with no TLS",          // seFTPSetEncryptDataChannelWithNoTLS
    "FTP set encrypt data channel after CCC",            // seFTPSetEncryptDataChannelAfterCCC
    "FTP encryption no compatibility",                   // seFTPEncryptionNoCompatibility
    "FTP site to site when NAT fast connection",         // seFTPSiteToSiteWhenNATFastConnection
    "Ftpip versions different",                          // seFTPIPVersionsDifferent
    "FTP transfer modes different",                      // seFTPTransferModesDifferent
    "FTP data protection different",                     // seFTPDataProtectionDifferent
    "Ftpsscn not supported",                             // seFTPSSCNNotSupported
    "Start position more size",                          // seStartPositionMoreSize
    "Start position more end",                           // seStartPositionMoreEnd
    "Start position more position",                      // seStartPositionMorePosition
    "Position more size",                                // sePositionMoreSize
    "Consumed position less position",                   // seConsumedPositionLessPosition
    "Examined position less consumed",                   // seExaminedPositionLessConsumed
    "Position changed",                                  // sePositionChanged
    "Size can not be changed",                           // seSizeCanNotBeChanged
    "SMTP server error",                                 // seSMTPServerError
    "SMTP client active",                                // seSMTPClientActive
    "SMTP client not connected",                         // seSMTPClientNotConnected
    "Attach cannot be encoded when transfer encoding set",  // seAttachCannotBeEncodedWhenTransferEncodingSet
    "SASL not ready",                                       // seSASLNotReady
    "SASL not supported",                                   // seSASLNotSupported
    "SASL mechanism required",                              // seSASLMechanismRequired
    "Unknown OTP method",                                   // seUnknownOTPMethod
    "Client ID not defined",                                // seClientIdNotDefined
    "Client secret not defined",                            // seClientSecretNotDefined
    "Malformed auth response",                              // seMalformedAuthResponse
    "OAUTH2 authorization error",                           // seOAUTH2AuthorizationError
    "Timeout without receiving message",                    // seTimeoutWithoutReceivingMessage
    "Property not defined",                                 // sePropertyNotDefined
    "Illegal parameter: the %s extension was received in the %s message",  // seMisplacedExtension
};

// The changeable copy of the texts, together with the lock that guards it. The constant array
// can't serve for this, since SetScErrorText has to store strings whose lifetime the table
// controls. The mutex member also makes the type impossible to copy, so it has to be passed around
// by reference.
struct TextTable {
  // Guards every access to the texts after construction. Reading is expected to be shared and
  // writing exclusive: a string may reallocate its buffer when it's assigned, and a reader copying
  // it at that moment would read freed memory. One lock covers the whole table, so replacing one
  // text briefly holds up readers of the others too.
  std::shared_mutex lock;
  // Owned strings, so a replacement doesn't depend on the caller's buffer staying alive. The size
  // is the same constant that sizes the default array and bounds the checks in ScErrorText and
  // SetScErrorText; the three have to stay equal for an index that passes the check to be valid
  // here.
  std::array<std::string, kScErrorCodeCount> texts;
  // Takes no lock, because no other thread can reach the table until the static in Table() has
  // finished construction. Each default is copied once; after that the constant array isn't read
  // again, so a replaced text can't be brought back from it through the functions here.
  TextTable() {
    // Each entry must point to a string, since assigning a null pointer to std::string is
    // undefined. This is what a default array with too few entries would run into, on the first
    // use of the table and whichever code was asked for.
    for (int i = 0; i < kScErrorCodeCount; ++i) texts[i] = kDefaultTexts[i];
  }
};

// The single access point to the table. It returns a reference without locking, so each caller
// must take the lock in the mode it needs before touching the texts, and must not let a reference
// to a text outlive that lock.
TextTable& Table() {
  // Built on the first call rather than at program start, so the table is ready even when the
  // constructor of a global object in another source file asks for a text. The language makes this
  // initialisation thread-safe: threads that arrive together wait until one has finished the copy.
  // If the copy throws for lack of memory, the next call tries again. The table is destroyed at
  // program exit, so code that runs after that point must not ask for texts.
  static TextTable table;
  return table;
}

}  // namespace

// Returns a copy of the current text, which is the default until SetScErrorText replaces it. The
// copy belongs to the caller: a later replacement doesn't alter it, and it can be kept for as long
// as needed. Placeholders come back as they stand, so the text for seFailureAlert still holds its
// %d and the caller has to format it.
std::string ScErrorText(TScErrorCode code) {
  // The conversion to an unsigned type lets one comparison reject both ends of the range. A code
  // of -1 cast into the enum becomes the largest size_t value, which is far above the count, so no
  // separate test for negative values is needed.
  auto i = static_cast<size_t>(code);
  // An unknown code gives an empty string instead of an exception. A caller that must tell this
  // from an entry that was replaced by an empty text has to check the range itself. The test comes
  // before Table(), so such a call neither builds the table nor takes the lock. The last valid
  // index is one below the count, hence >= and not >.
  if (i >= kScErrorCodeCount) return {};
  // Bound by reference: a plain auto would ask for a copy of the table, which its mutex doesn't
  // allow.
  auto& t = Table();
  // Shared mode lets several threads fetch messages at the same time and excludes only a
  // replacement in progress.
  std::shared_lock guard(t.lock);
  // The returned string is copied before the guard is destroyed, so the copy is made entirely
  // under the lock. Returning a reference or a string_view instead would let the caller read the
  // text while another thread replaces it.
  return t.texts[i];
}

// Replaces the text for the whole program, for example with a translation. Only later calls of
// ScErrorText see it; strings already handed out keep the old wording. An empty text is stored
// like any other and doesn't bring back the default. To undo a replacement, fetch the current text
// with ScErrorText first and set it again afterwards. Those are two separate locked steps, so
// another thread's replacement can fall between them.
void SetScErrorText(TScErrorCode code, std::string_view text) {
  // Uses the same index rule as ScErrorText, so a text set for a code is the one read back for it.
  auto i = static_cast<size_t>(code);
  // A code out of range is ignored without any sign to the caller, where writing would land beyond
  // the end of the array. The view isn't looked at in that case.
  if (i >= kScErrorCodeCount) return;
  // May be the first use of the table. The defaults are then copied in before the replacement is
  // stored, so a text set early in the program isn't overwritten by them later.
  auto& t = Table();
  // Exclusive mode: waits until current readers have finished their copies and keeps out new
  // readers and other writers until the function returns. Two threads setting the same code
  // therefore run one after the other, and the later one's text stays.
  std::unique_lock guard(t.lock);
  // The view is copied into a string of its own before the entry changes. The caller may release
  // its buffer after the call, and the text needs no terminating zero. If the copy throws for lack
  // of memory, the entry still holds its old text and the guard releases the lock on the way out.
  t.texts[i] = std::string(text);
}

}  // namespace orvelle
