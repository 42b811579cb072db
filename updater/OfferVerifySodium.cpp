// Offer checks over libsodium: BLAKE2b (crypto_generichash) for payloads,
// Ed25519 (crypto_sign_verify_detached) for signatures.

#include <sodium.h>

#include "OfferVerify.h"
#include "PublisherKeys.h"

static_assert(crypto_sign_PUBLICKEYBYTES == 32, "Ed25519 public keys are 32 bytes");
static_assert(crypto_sign_BYTES == kSignatureBytes, "Ed25519 signatures are 64 bytes");
static_assert(kPayloadDigestBytes >= crypto_generichash_BYTES_MIN &&
              kPayloadDigestBytes <= crypto_generichash_BYTES_MAX, "digest size");

struct PayloadDigest::State {
  crypto_generichash_state hash;
};

bool OffersMustBeSigned() { return g_PublisherKeyCount > 0; }

PayloadDigest::PayloadDigest() : state_(new State) {
  // Picks the library's implementations; safe from any thread, any number
  // of times.
  if (sodium_init() < 0) {}
  crypto_generichash_init(&state_->hash, nullptr, 0, kPayloadDigestBytes);
}

PayloadDigest::~PayloadDigest() {
  sodium_memzero(state_, sizeof(*state_));
  delete state_;
}

void PayloadDigest::Update(const void* data, size_t length) {
  crypto_generichash_update(&state_->hash, static_cast<const unsigned char*>(data), length);
}

void PayloadDigest::Final(unsigned char out[kPayloadDigestBytes]) {
  crypto_generichash_final(&state_->hash, out, kPayloadDigestBytes);
}

bool VerifyOfferStatement(const std::string& statement, const OfferSignature& sig) {
  // Safe to call from any thread, any number of times.
  if (sodium_init() < 0) return false;
  const unsigned char* m = reinterpret_cast<const unsigned char*>(statement.data());
  for (int i = 0; i < g_PublisherKeyCount; ++i) {
    if (crypto_sign_verify_detached(sig.signature, m, statement.size(), g_PublisherKeys[i]) == 0) {
      return true;
    }
  }
  return false;
}
