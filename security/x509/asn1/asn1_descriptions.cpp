#include "security/x509/asn1/asn1_descriptions.h"

#include <array>
#include <cctype>
#include <string_view>

namespace orvelle {

namespace {

struct TFragment {
  std::string_view Name;
  std::string_view Text;
};

// Shared pieces of the schema texts. A fragment may refer to the ones above it.
// In a GeneralName, an x400Address and an ediPartyName are framed but not
// read: no check uses them, and their bodies are ones that clients pass over
// (an ediPartyName's text comes from asn1_EDI_PARTY_NAME_DESC where it reads).
constexpr TFragment kFragments[] = {
    {"AlgId", R"asn(SEQ {"Algorithm" OID, "Parameters" OPTIONAL ANY})asn"},
    {"Name", R"asn(SEQ[] {"Attrs" SET[] {"Attr" SEQ {"AttrType" OID, "AttrValue" ANY}}})asn"},
    {"Time", R"asn(CHOICE {UTCTIME, GENTIME})asn"},
    {"Exts", R"asn(SEQ[] {SEQ {"ExtnID" OID, "Critical" OPTIONAL BOOL, "ExtnValue" OCTSTR}})asn"},
    {"RsaPriv",
     R"asn(SEQ {"Version" INT, "PubMod" INT, "PubExp" INT, "D" INT, "P" INT, "Q" INT, "DP" INT, "DQ" INT, "U" INT})asn"},
    {"EcParams",
     R"asn(CHOICE {"Named" OID,"Specified" SEQ {"Version" INT,"FieldID" SEQ {"FieldType" OID,"Params" CHOICE {"PrimeP" INT, "CharacteristicTwo" SEQ {"M" INT,"Basis" OID,"Params" CHOICE {"NULL" NULL,"Trinomial" INT,"Pentanomial" SEQ {"k1" INT,"k2" INT,"k3" INT},"Other" ANY}}}},"Curve" SEQ {"A" OCTSTR,"B" OCTSTR,"Seed" OPTIONAL BIT,},"Base" OCTSTR,"Order" INT,"Cofactor" OPTIONAL INT,"Hash" OPTIONAL $AlgId},"ImplicitCA" NULL})asn"},
    {"GenName",
     R"asn(CHOICE {"OtherName" [0] IMPLICIT SEQ {"TypeId" OID, "Value" [0] ANY},"Rfc822Name" [1] IMPLICIT IA5STR,"DNSName" [2] IMPLICIT IA5STR,"X400Address" [3] ANY,"DirectoryName" [4] $Name,"EdiPartyName" [5] ANY,"URL" [6] IMPLICIT IA5STR,"IPAddress" [7] IMPLICIT OCTSTR,"RegisteredID" [8] IMPLICIT OID})asn"},
    {"Subtrees",
     R"asn(SEQ[] {"Subtree" SEQ {"Base" $GenName,"Minimum" OPTIONAL [0] IMPLICIT INT,"Maximum" OPTIONAL [1] IMPLICIT INT}})asn"},
    // A PKCS #7 ContentInfo whose content is either an OCTET STRING (data)
    // or a SEQUENCE framed field by field (encrypted, signed or enveloped
    // data, read further by its type).
    {"ContentInfo",
     R"asn(SEQ {"ContentType" OID,"Content" OPTIONAL [0] CHOICE {"Data" OCTSTR,"Structure" SEQ[] {"Field" ANY}}})asn"},
};

// Indexed by TScASN1Description. The CMS and S/MIME structures are listed
// for completeness of the numbering only: nothing here reads or writes them,
// so their texts are empty and loading one fails. (One text a line,
// however long: the layout stays as it is when a description is added.)
// clang-format off
constexpr std::array<std::string_view, kASN1DescriptionCount>
    kDescriptions =
        {
            // asn1_CERTIFICATE_DESC
            R"asn(SEQ {"TBSCertificate" SEQ {"Version" OPTIONAL [0] INT,"SerialNumber" INT,"Signature" $AlgId,"Issuer" $Name,"Validity" SEQ {"NotBefore" $Time, "NotAfter" $Time},"Subject" $Name,"SubjectPublicKeyInfo" SEQ {"Algorithm" $AlgId, "SubjectPublicKey" BIT},"IssuerUniqueID" OPTIONAL [1] IMPLICIT BIT,"SubjectUniqueID" OPTIONAL [2] IMPLICIT BIT,"Extensions" OPTIONAL [3] $Exts},"SignatureAlgorithm" $AlgId,"SignatureValue" BIT})asn",
            // asn1_EC_SIGN_DESC
            R"asn(SEQ {"R" INT, "S" INT})asn",
            // asn1_X25519_PUBLIC_KEY_PARAMS_DESC
            R"asn("Parameters" ENUM)asn",
            // asn1_EC_DOMAIN_PARAMS_DESC
            R"asn($EcParams)asn",
            // asn1_RSA_PUBLIC_KEY_PKCS1_DESC
            R"asn(SEQ {"PubMod" INT, "PubExp" INT})asn",
            // asn1_RSA_PRIVATE_KEY_PKCS1_DESC
            R"asn($RsaPriv)asn",
            // asn1_DSA_PUBLIC_KEY_PKCS1_DESC
            R"asn(SEQ {"P" INT, "Q" INT, "G" INT, "Y" INT})asn",
            // asn1_DSA_PRIVATE_KEY_PKCS1_DESC
            R"asn(SEQ {"Version" INT, "P" INT, "Q" INT, "G" INT, "Y" INT, "X" INT})asn",
            // asn1_EC_PUBLIC_KEY_DESC
            R"asn(SEQ {"Algorithm" $AlgId,"SubjectPublicKey" BIT})asn",
            // asn1_EC_POINT_DESC
            R"asn(OCTSTR)asn",
            // asn1_EC_PRIVATE_KEY_DESC
            R"asn(SEQ {"Version" INT,"PrivateKey" OCTSTR,"Params" OPTIONAL [0] $EcParams,"PublicKey" OPTIONAL [1] BIT})asn",
            // asn1_RSA_PKCS8_KEY_DESC
            R"asn(SEQ {"Version" INT,"PrivateKeyAlgorithm" SEQ {"Algorithm" OID(1.2.840.113549.1.1.1), "Parameters" NULL},"PrivateKey" OCTSTR {$RsaPriv}})asn",
            // asn1_DSA_PKCS8_KEY_DESC
            R"asn(SEQ {"Version" INT,"PrivateKeyAlgorithm" SEQ {"Algorithm" OID(1.2.840.10040.4.1), "Parameters" SEQ {"P" INT, "Q" INT, "G" INT}},"PrivateKey" OCTSTR {"X" INT}})asn",
            // asn1_Ed25519_PKCS8_KEY_DESC
            R"asn(SEQ {"Version" INT,"PrivateKeyAlgorithm" SEQ {"Algorithm" OID(1.3.101.112), "Parameters" ANY},"PrivateKey" OCTSTR {"PrivateKeyPoint" OCTSTR}})asn",
            // asn1_EC_PKCS8_KEY_DESC
            R"asn(SEQ {"Version" INT,"PrivateKeyAlgorithm" SEQ {"Algorithm" OID(1.2.840.10045.2.1), "Parameters" ANY},"PrivateKey" OCTSTR {SEQ {"Version" INT,"PrivateKey" OCTSTR,"Params" OPTIONAL [0] $EcParams,"PublicKey" OPTIONAL [1] BIT}}})asn",
            // asn1_PRIVATE_KEY_PKCS8_PBES2ENC_DESC
            R"asn(SEQ {"EncryptionAlgorithm" SEQ {"Algorithm" OID(1.2.840.113549.1.5.13),"Parameters" SEQ {"KeyDerivationFunc"  SEQ {OID(1.2.840.113549.1.5.12), SEQ {"Salt" OCTSTR, "Iters" INT}},"EncryptionScheme" SEQ {"Algo" OID, "IV" OCTSTR}}},"EncryptedData" OCTSTR})asn",
            // asn1_RSAES_OAEP_PARAMS_DESC: not used by this program; loading it raises.
            "",
            // asn1_RSASSA_PSS_PARAMS_DESC
            R"asn(SEQ {"HashAlgorithm" OPTIONAL [0] $AlgId,"MaskGenAlgorithm" OPTIONAL [1] SEQ {"Algorithm" OID, "Parameters" OPTIONAL $AlgId},"SaltLength" OPTIONAL [2] INT,"TrailerField" OPTIONAL [3] INT})asn",
            // asn1_ATTR_AND_VALUE_DESC
            R"asn("AttrType" OID, "AttrValue" ANY)asn",
            // asn1_ATTRIBUTE_DESC: not used by this program; loading it raises.
            "",
            // asn1_RDN_FORMAT
            R"asn(SET[] {"Attr" SEQ {"AttrType" OID, "AttrValue" ANY}})asn",
            // asn1_DISTINGUISHED_NAME_FORMAT
            R"asn($Name)asn",
            // asn1_ISSUER_AND_SERIAL_NUMBER_DESC: not used by this program; loading it raises.
            "",
            // asn1_SUBJECT_KEY_IDENTIFIER_DESC: not used by this program; loading it raises.
            "",
            // asn1_RECIPIENT_KEY_IDENTIFIER_DESC: not used by this program; loading it raises.
            "",
            // asn1_PUBLIC_KEY_DESC: not used by this program; loading it raises.
            "",
            // asn1_SMIME_ATTRIBUTE_DESC: not used by this program; loading it raises.
            "",
            // asn1_SIGNER_INFO_DESC: not used by this program; loading it raises.
            "",
            // asn1_SIGNED_DATA_DESC: not used by this program; loading it raises.
            "",
            // asn1_KEY_TRANS_RECIPIENT_INFO_DESC: not used by this program; loading it raises.
            "",
            // asn1_KEY_AGREE_RECIPIENT_INFO_DESC: not used by this program; loading it raises.
            "",
            // asn1_KEK_RECIPIENT_INFO_DESC: not used by this program; loading it raises.
            "",
            // asn1_PASSWORD_RECIPIENT_INFO_DESC: not used by this program; loading it raises.
            "",
            // asn1_ENVELOPED_DATA_DESC: not used by this program; loading it raises.
            "",
            // asn1_DISTINGUISHED_NAMES
            R"asn("Names" $Name)asn",
            // asn1_EC_PK_RESTRICTIONS_DESC
            R"asn(SEQ {"EcDomain" $EcParams,"EccAlgorithms" SEQ[] {$AlgId}})asn",
            // asn1_RSA_PUBLIC_KEY_OPENSSL_DESC
            R"asn(SEQ {SEQ {OID(1.2.840.113549.1.1.1), NULL},OCTSTR {SEQ {"Version" INT, "PubMod" INT, "PubExp" INT}}})asn",
            // asn1_RSA_PUBLIC_KEY_OPENSSL_DESC2
            R"asn(SEQ {SEQ {OID(1.2.840.113549.1.1.1), NULL},BIT {SEQ {"PubMod" INT, "PubExp" INT}}})asn",
            // asn1_DSA_PUBLIC_KEY_OPENSSL_DESC
            R"asn(SEQ {SEQ {OID(1.2.840.10040.4.1), SEQ {"P" INT, "Q" INT, "G" INT}}BIT {"Y" INT}})asn",
            // asn1_RSA_PRIVATE_KEY_OPENSSL_DESC
            R"asn(SEQ {SEQ {OID(1.2.840.113549.1.1.1), NULL},OCTSTR {$RsaPriv}})asn",
            // asn1_DSA_PRIVATE_KEY_OPENSSL_DESC
            R"asn(SEQ {SEQ {OID(1.2.840.10040.4.1), SEQ {"P" INT, "Q" INT, "G" INT}},OCTSTR {"X" INT}})asn",
            // asn1_DSA_CERT_PUBLIC_KEY_DESC
            R"asn("Y" INT)asn",
            // asn1_DSA_TRUNC_PUBLIC_KEY_PKCS1_DESC
            R"asn(SEQ {"P" INT, "Q" INT, "G" INT})asn",
            // asn1_PKCS8_KEY_DESC
            R"asn(SEQ {"Version" INT,"PrivateKeyAlgorithm" $AlgId,"PrivateKey" OCTSTR })asn",
            // asn1_DSA_PRIVATE_KEY_PKCS8_DESC
            R"asn("X" INT)asn",
            // asn1_PRIVATE_KEY_PKCS8ENC_DESC
            R"asn(SEQ {"EncryptionAlgorithm" $AlgId,"EncryptedData" OCTSTR})asn",
            // asn1_PBES2_PARAMS_DESC
            R"asn(SEQ {"KeyDerivationFunc"  SEQ {OID(1.2.840.113549.1.5.12), SEQ {"Salt" OCTSTR, "Iters" INT}},"EncryptionScheme" SEQ {"Algo" OID, "IV" OCTSTR}})asn",
            // asn1_PBES1_PARAMS_DESC
            R"asn(SEQ {"Salt" OCTSTR,"Iters" INT})asn",
            // asn1_PKCS12_PBE_PARAMS_DESC
            R"asn(SEQ {"Salt" OCTSTR,"Iters" INT})asn",
            // asn1_BASIC_CONSTRAINTS_EXTENSION_DESC
            R"asn("Info" SEQ {"SubjectType" OPTIONAL BIT, "Len" OPTIONAL INT})asn",
            // asn1_BASIC_CONSTRAINTS2_EXTENSION_DESC
            R"asn("Info" SEQ {"CA" OPTIONAL BOOL, "Len" OPTIONAL INT})asn",
            // asn1_KEY_USAGE_EXTENSION_DESC
            R"asn("Data" BIT)asn",
            // asn1_EXTENDED_KEY_USAGE_EXTENSION_DESC
            R"asn("Usage" SEQ[] {"ID" OID})asn",
            // asn1_SUBJECT_KEY_ID_EXTENSION_DESC
            R"asn("Data" OCTSTR)asn",
            // asn1_CERTIFICATE_POLICIES_EXTENSION_DESC: a qualifier's body is read by its kind.
            R"asn("Policies" SEQ[] {SEQ {"Identifier" OID,"Qualifiers" OPTIONAL SEQ[] {SEQ {"QualifierId" OID, "Qualifier" ANY}}}})asn",
            // asn1_POLICY_MAPPINGS_EXTENSION_DESC
            R"asn("PolicyMappings" SEQ[] {SEQ {"IssuerDomainPolicy" OID,"SubjectDomainPolicy" OID}})asn",
            // asn1_ALTERNATIVE_NAME_EXTENSION_DESC
            R"asn("GeneralNames" SEQ[] {"Name" $GenName})asn",
            // asn1_SUBJECT_DIRECTORY_ATTRIBUTES_EXTENSION_DESC
            R"asn("Attributes" SET[] {SEQ {"Type" OID, "Values" SET[] {"Value" ANY}}})asn",
            // asn1_CRL_DISTRIBUTION_POINTS_EXTENSION_DESC
            R"asn("CRLDistributionPoints" SEQ[] {SEQ {"DistributionPoint" OPTIONAL [0] CHOICE {"FullName" [0] IMPLICIT SEQ[] {"Name" $GenName},"NameRelativeToCRLIssuer" [1] IMPLICIT SET[] {"Attr" SEQ {"AttrType" OID, "AttrValue" ANY}}},"Reasons" OPTIONAL [1] IMPLICIT BIT,"CRLIssuer" OPTIONAL [2] IMPLICIT SEQ[] {"Name" $GenName}}})asn",
            // asn1_AUTHORITY_INFO_ACCESS_EXTENSION_DESC
            R"asn("AuthorityInfoAccess" SEQ[] { "AccessDescription" SEQ {"AccessMethod" OID,"AccessLocation" $GenName}})asn",
            // asn1_SUBJECT_INFO_ACCESS_EXTENSION_DESC
            R"asn("SubjectInfoAccess" SEQ[] { "AccessDescription" SEQ {"AccessMethod" OID,"AccessLocation" $GenName}})asn",
            // asn1_CRL_NUMBER_EXTENSION_DESC
            R"asn("CRLNumber" INT)asn",
            // asn1_CRL_ISSUING_DISTRIBUTION_POINT_EXTENSION_DESC
            R"asn("IssuingDistributionPoint" SEQ {"DistributionPoint" OPTIONAL [0] CHOICE {"FullName" [0] IMPLICIT SEQ[] {"Name" $GenName},"NameRelativeToCRLIssuer" [1] IMPLICIT SET[] {"Attr" SEQ {"AttrType" OID, "AttrValue" ANY}}},"OnlyContainsUserCerts" OPTIONAL [1] IMPLICIT BOOL,"OnlyContainsCACerts" OPTIONAL [2] IMPLICIT BOOL,"OnlySomeReasons" OPTIONAL [3] IMPLICIT BIT,"IndirectCRL" OPTIONAL [4] IMPLICIT BOOL,"OnlyContainsAttributeCerts" OPTIONAL [5] IMPLICIT BOOL,}})asn",
            // asn1_CRL_REASON_EXTENSION_DESC
            R"asn("CRLReason" ENUM)asn",
            // asn1_CRL_INVALIDITY_DATE_EXTENSION_DESC
            R"asn("InvalidityDate" $Time)asn",
            // asn1_CRL_CERTIFICATE_ISSUER_EXTENSION_DESC
            R"asn("CertificateIssuer" SEQ[] {"Name" $GenName})asn",
            // asn1_SIGNED_CERTIFICATE_TIMESTAMP_LIST_DESC
            R"asn(OCTSTR)asn",
            // asn1_CERTIFICATE_LIST_DESC
            R"asn(SEQ {"TBSCertList" SEQ {"Version" OPTIONAL INT,"Signature" $AlgId,"Issuer" $Name,"ThisUpdate" $Time,"NextUpdate" OPTIONAL $Time,"RevokedCertificates" OPTIONAL SEQ[] {SEQ {"UserCertificate" INT,"RevocationDate" $Time,"CrlEntryExtensions" OPTIONAL ANY}},"CrlExtensions" OPTIONAL [0] $Exts},"SignatureAlgorithm" $AlgId,"SignatureValue" BIT})asn",
            // asn1_PARTIAL_CERTIFICATE_LIST_DESC
            R"asn(SEQ {"TBSCertList" SEQ {"Version" OPTIONAL INT,"Signature" $AlgId,"Issuer" $Name,"ThisUpdate" $Time,"NextUpdate" OPTIONAL $Time,"RevokedCertificates" OPTIONAL ANY,"CrlExtensions" OPTIONAL [0] $Exts},"SignatureAlgorithm" $AlgId,"SignatureValue" BIT})asn",
            // asn1_EXTENSIONS_DESC
            R"asn($Exts)asn",
            // asn1_AUTHORITY_KEY_ID_EXTENSION_DESC
            R"asn(SEQ {"KeyID" OPTIONAL [0] IMPLICIT OCTSTR,"Issuer" OPTIONAL [1] IMPLICIT SEQ[] {"Name" $GenName},"SerialNumber" OPTIONAL [2] IMPLICIT INT})asn",
            // asn1_AUTHORITY_KEY_ID_EXTENSION_DESC2
            R"asn(SEQ {"KeyID" OPTIONAL [0] IMPLICIT OCTSTR,"Issuer" OPTIONAL [1] IMPLICIT SEQ[] {"DirectoryName" $Name},"SerialNumber" OPTIONAL [2] IMPLICIT INT})asn",
            // asn1_ATTRIBUTES_DESC: not used by this program; loading it raises.
            "",
            // asn1_SIGNED_ATTRS_DESC: not used by this program; loading it raises.
            "",
            // asn1_UNSIGNED_ATTRS_DESC: not used by this program; loading it raises.
            "",
            // asn1_PFX_DESC: a PKCS #12 file; the MAC's iteration count defaults to 1.
            R"asn(SEQ {"Version" INT,"AuthSafe" $ContentInfo,"MacData" OPTIONAL SEQ {"Mac" SEQ {"DigestAlgorithm" $AlgId,"Digest" OCTSTR},"MacSalt" OCTSTR,"Iterations" OPTIONAL INT}})asn",
            // asn1_AUTH_SAFE_DESC_EX: the authenticated safe, read from the file's data content.
            R"asn("ContentInfos" SEQ[] {"ContentInfo" $ContentInfo})asn",
            // asn1_ENCRYPTED_DATA_DESC: the fields of an EncryptedData, read from its SEQUENCE's content.
            R"asn("Version" INT,"EncryptedContentInfo" SEQ {"ContentType" OID,"ContentEncryptionAlgorithm" $AlgId,"EncryptedContent" OPTIONAL [0] IMPLICIT OCTSTR},"UnprotectedAttrs" OPTIONAL [1] IMPLICIT SET[] {"Attribute" ANY})asn",
            // asn1_SAFE_CONTENTS_DESC_EX: PKCS #12 safe contents; a bag's value is read by its kind.
            R"asn("SafeBags" SEQ[] {"SafeBag" SEQ {"BagId" OID,"BagValue" [0] ANY,"BagAttributes" OPTIONAL SET[] {"Attribute" SEQ {"AttrId" OID,"AttrValues" SET[] {"AttrValue" ANY}}}}})asn",
            // asn1_SAFE_BAG_VALUE_DESC: the value of a certificate bag.
            R"asn(SEQ {"CertId" OID,"CertValue" [0] CHOICE {"X509" OCTSTR,"SDSI" IA5STR}})asn",
            // asn1_NAME_CONSTRAINTS_EXTENSION_DESC
            R"asn(SEQ {"Permitted" OPTIONAL [0] IMPLICIT $Subtrees,"Excluded" OPTIONAL [1] IMPLICIT $Subtrees})asn",
            // asn1_POLICY_QUALIFIER_DESC: the body of a CPS pointer or a user notice.
            R"asn("Qualifier" CHOICE {"CPSuri" IA5STR,"UserNotice" SEQ {"NoticeRef" OPTIONAL SEQ {"Organization" CHOICE {IA5STR, VISIBLESTR, BMPSTR, UTF8STR},"NoticeNumbers" SEQ[] {INT}}, "ExplicitText" OPTIONAL CHOICE {IA5STR, VISIBLESTR, BMPSTR, UTF8STR}}})asn",
            // asn1_EDI_PARTY_NAME_DESC: the content of an ediPartyName.
            R"asn("NameAssigner" OPTIONAL [0] CHOICE {TELETEXSTR, PRINTABLESTR, UNIVERSALSTR, UTF8STR, BMPSTR},"PartyName" [1] CHOICE {TELETEXSTR, PRINTABLESTR, UNIVERSALSTR, UTF8STR, BMPSTR})asn",
            // asn1_PBES2_ALGORITHMS_DESC: PBES2 parameters, each algorithm read by its identifier.
            R"asn(SEQ {"KeyDerivationFunc" $AlgId,"EncryptionScheme" $AlgId})asn",
            // asn1_PBKDF2_PARAMS_DESC: PBKDF2 parameters; without "Prf" the function is HMAC-SHA-1.
            R"asn(SEQ {"Salt" CHOICE {"Specified" OCTSTR,"OtherSource" $AlgId},"Iters" INT,"KeyLength" OPTIONAL INT,"Prf" OPTIONAL $AlgId})asn",
};
// clang-format on

void Expand(std::string_view text, std::string& out, int depth) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '$') {
      out += text[i];
      continue;
    }
    size_t end = i + 1;
    while (end < text.size() && std::isalnum(static_cast<unsigned char>(text[end]))) ++end;
    std::string_view name = text.substr(i + 1, end - i - 1);
    bool found = false;
    for (const auto& f : kFragments) {
      if (f.Name == name) {
        // Fragments nest two levels at most; the bound only guards typing errors.
        if (depth < 8) Expand(f.Text, out, depth + 1);
        found = true;
        break;
      }
    }
    if (!found) out.append(text.substr(i, end - i));  // left for the compiler to reject
    i = end - 1;
  }
}

}  // namespace

std::string GetASN1DescriptionText(TScASN1Description description) {
  size_t index = static_cast<size_t>(description);
  if (index >= kDescriptions.size()) return {};
  std::string out;
  Expand(kDescriptions[index], out, 0);
  return out;
}

}  // namespace orvelle
