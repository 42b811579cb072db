// Signed offers, in a build whose only publisher key is the test key
// (updater/tests/keys): the "c_so_sig" member's form, the statement's bytes
// against the documented layout, and which signatures verify.

#include <gtest/gtest.h>
#include <sodium.h>

#include <string.h>

#include <fstream>
#include <string>

#include "JsonFormatParse.h"
#include "OfferSignature.h"
#include "OfferVerify.h"

namespace {

// Each hex digit pair encodes one signature byte, so 128 digits fill the 64-byte signature; a run
// of 'a' gives 0xaa in every byte, which is what the parse test checks at the last byte.
std::string Hex128(char c) { return std::string(128, c); }

// The test key's seed, as halyard-publish.py keygen wrote it.
std::string TestSeed() {
  std::ifstream in(HALYARD_TEST_KEY_FILE);
  std::string hex;
  in >> hex;
  std::string seed(32, '\0');
  // n receives how many bytes sodium_hex2bin actually decoded, so a short or malformed key file
  // fails the test instead of quietly returning a partly filled seed.
  size_t n = 0;
  EXPECT_EQ(0, sodium_hex2bin(reinterpret_cast<unsigned char*>(&seed[0]), 32, hex.data(),
                              hex.size(), nullptr, &n, nullptr));
  EXPECT_EQ(32u, n);
  return seed;
}

OfferSignature Sign(const std::string& statement, const std::string& seed) {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  // The keypair is derived from the seed alone, so the same seed always gives the same key pair;
  // only the secret half is used to sign.
  crypto_sign_seed_keypair(pk, sk, reinterpret_cast<const unsigned char*>(seed.data()));
  OfferSignature sig;
  sig.sequence = 3;
  // A detached Ed25519 signature always has crypto_sign_BYTES bytes, so its length output can be
  // skipped with nullptr.
  crypto_sign_detached(sig.signature, nullptr,
                       reinterpret_cast<const unsigned char*>(statement.data()), statement.size(),
                       sk);
  return sig;
}

// The accepted form is lowercase "ed25519:", a positive decimal sequence with no sign or leading
// zero, one colon, then exactly 128 hex digits and nothing after.
TEST(SignedOfferTest, SignatureMemberTakesOnlyTheExactForm) {
  OfferSignature sig;
  std::string good = "ed25519:42:" + Hex128('a');
  ASSERT_TRUE(ParseSignatureMember(good.data(), good.size(), &sig));
  EXPECT_EQ(42u, sig.sequence);
  EXPECT_EQ(0xaa, sig.signature[63]);
  EXPECT_EQ(good, FormatSignatureMember(sig));
  // Upper-case hex digits are accepted, and 9223372036854775807 (2^63-1) is the largest sequence;
  // one more is in the rejected list below.
  std::string upper = "ed25519:9223372036854775807:" + Hex128('F');
  ASSERT_TRUE(ParseSignatureMember(upper.data(), upper.size(), &sig));
  EXPECT_EQ(9223372036854775807ull, sig.sequence);

  for (const std::string& bad :
       {std::string("ed25519:0:") + Hex128('a'), "ed25519:042:" + Hex128('a'),
        "ed25519:9223372036854775808:" + Hex128('a'), "ed25519:+1:" + Hex128('a'),
        "ed25519::" + Hex128('a'), "ed25519:1" + Hex128('a'), "ED25519:1:" + Hex128('a'),
        "ed25519:1:" + Hex128('a').substr(1), "ed25519:1:" + Hex128('a') + "a",
        "ed25519:1:" + Hex128('a') + " ", "ed25519:1:" + Hex128('g'), std::string("ed25519:"),
        std::string()}) {
    OfferSignature untouched;
    // Starting from sequence 7 shows that a rejected member leaves the output structure unchanged.
    untouched.sequence = 7;
    EXPECT_FALSE(ParseSignatureMember(bad.data(), bad.size(), &untouched)) << bad;
    EXPECT_EQ(7u, untouched.sequence) << bad;
  }
  // A NUL inside the value is not the end of it.
  std::string nul = good;
  // Index 12 lies inside the hex digits, after the 11 characters of "ed25519:42:", so the parser
  // has to read by the given length and sees the NUL as a bad digit.
  nul[12] = '\0';
  EXPECT_FALSE(ParseSignatureMember(nul.data(), nul.size(), &sig));
}

// The key must match "c_so_sig" exactly; "c_so_signature" does not count, and a "c_so_sig" placed
// after "ret" is ignored.
TEST(SignedOfferTest, ReplyMemberIsReadOnlyUnderItsOwnNameAndBeforeRet) {
  UpdateFileInfo a;
  ASSERT_EQ(0, JsonFormatParse::ParseJsonInfo(
                   &a, "{\"c_so_name\":\"x\",\"c_so_sig\":\"s1\",\"ret\":0}", 64));
  EXPECT_TRUE(a.hasSig);
  EXPECT_EQ("s1", a.soSig);
  UpdateFileInfo b;
  ASSERT_EQ(0, JsonFormatParse::ParseJsonInfo(
                   &b, "{\"c_so_signature\":\"s1\",\"ret\":0,\"c_so_sig\":\"s2\"}", 64));
  EXPECT_FALSE(b.hasSig);
}

TEST(SignedOfferTest, StatementBytesFollowTheDocumentedLayout) {
  unsigned char digest[kPayloadDigestBytes];
  for (size_t i = 0; i < sizeof(digest); ++i) digest[i] = static_cast<unsigned char>(i);
  std::string got;
  ASSERT_TRUE(BuildOfferStatement("2.0", "liba.so", "1.1", 0x0102030405060708ull, 300, digest,
                                  &got));
  // The tag is 24 bytes including its NUL, each text is a 4-byte big-endian length followed by its
  // bytes, and both integers are 8 bytes big-endian, so 300 ends in 01 2c.
  std::string want("halyard signed offer v1\0", 24);
  want += std::string("\0\0\0\x03" "2.0", 7);
  want += std::string("\0\0\0\x07" "liba.so", 11);
  want += std::string("\0\0\0\x03" "1.1", 7);
  want += std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
  want += std::string("\0\0\0\0\0\0\x01\x2c", 8);
  want += std::string(reinterpret_cast<const char*>(digest), sizeof(digest));
  EXPECT_EQ(want, got);
  // Fields cannot run into each other: moving a byte between two texts
  // changes the statement.
  std::string shifted;
  // Both calls join their texts into the same "2.0liba.so" characters; only the length prefixes
  // tell them apart.
  ASSERT_TRUE(BuildOfferStatement("2.0l", "iba.so", "1.1", 0x0102030405060708ull, 300, digest,
                                  &shifted));
  EXPECT_NE(got, shifted);
  // A 256-character text makes the build fail.
  EXPECT_FALSE(BuildOfferStatement(std::string(256, 'v'), "a", "1", 1, 1, digest, &got));
}

TEST(SignedOfferTest, OnlyTheBuiltInKeyOverTheSameStatementVerifies) {
  ASSERT_TRUE(OffersMustBeSigned());
  // libsodium must be initialised before its hashing and signing calls, and sodium_init reports
  // failure with a negative result.
  ASSERT_EQ(0, sodium_init() < 0 ? -1 : 0);
  PayloadDigest d;
  // Feeding "pay" and then "load" must give the same digest as one unkeyed crypto_generichash over
  // "payload", so streamed and whole-buffer hashing agree.
  d.Update("pay", 3);
  d.Update("load", 4);
  unsigned char digest[kPayloadDigestBytes];
  d.Final(digest);
  unsigned char whole[kPayloadDigestBytes];
  crypto_generichash(whole, sizeof(whole), reinterpret_cast<const unsigned char*>("payload"), 7,
                     nullptr, 0);
  EXPECT_EQ(0, memcmp(digest, whole, sizeof(whole)));

  std::string statement;
  ASSERT_TRUE(BuildOfferStatement("2.0", "liba.so", "1.1", 3, 7, digest, &statement));
  const std::string seed = TestSeed();
  OfferSignature sig = Sign(statement, seed);
  EXPECT_TRUE(VerifyOfferStatement(statement, sig));

  std::string other = statement;
  // Flipping the last statement byte changes the digest part of the statement.
  other[other.size() - 1] ^= 1;
  EXPECT_FALSE(VerifyOfferStatement(other, sig));
  OfferSignature flipped = sig;
  flipped.signature[10] ^= 0x40;
  EXPECT_FALSE(VerifyOfferStatement(statement, flipped));
  std::string otherSeed = seed;
  // A different seed yields a different key, so its otherwise valid signature must be rejected
  // because it is not the built-in key.
  otherSeed[0] ^= 1;
  EXPECT_FALSE(VerifyOfferStatement(statement, Sign(statement, otherSeed)));
}

// The worked example of docs/updater.md, which an independent signer
// checks its output against: the module builds the same bytes and takes
// the signature.
TEST(SignedOfferTest, TheDocumentedExampleVerifies) {
  // Decodes the hex text of the expected values so they can be compared byte for byte.
  auto bin = [](const char* hex) {
    std::string out(strlen(hex) / 2, '\0');
    size_t n = 0;
    sodium_hex2bin(reinterpret_cast<unsigned char*>(&out[0]), out.size(), hex, strlen(hex),
                   nullptr, &n, nullptr);
    return out;
  };
  PayloadDigest d;
  d.Update("hello\n", 6);
  unsigned char digest[kPayloadDigestBytes];
  d.Final(digest);
  EXPECT_EQ(bin("93becc6e9882211c3ec3708c95bcd69baab7bb59c7f4bc84ce637b88a534b783"),
            std::string(reinterpret_cast<const char*>(digest), sizeof(digest)));
  std::string statement;
  ASSERT_TRUE(BuildOfferStatement("2.0", "liba.so", "1.1", 1, 6, digest, &statement));
  EXPECT_EQ(bin("68616c79617264207369676e6564206f666665722076310000000003322e3000000007"
                "6c6962612e736f00000003312e3100000000000000010000000000000006"
                "93becc6e9882211c3ec3708c95bcd69baab7bb59c7f4bc84ce637b88a534b783"),
            statement);
  std::string member =
      "ed25519:1:3b0679ac594726c424248802946b0336054b8d631aae114f327b0d3dc774a4ff08a1bf121bd1"
      "1e4f0d1751cc11ab8b1d79f3206c05c50fc29ee8b194236e7904";
  OfferSignature sig;
  // The member text must parse first; verification then uses the sequence and signature that came
  // from it.
  ASSERT_TRUE(ParseSignatureMember(member.data(), member.size(), &sig));
  EXPECT_TRUE(VerifyOfferStatement(statement, sig));
}

}  // namespace
