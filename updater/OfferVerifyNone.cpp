// The build without publisher keys: offers are not signature-checked, and
// nothing here is ever asked to check one.

#include "OfferVerify.h"

struct PayloadDigest::State {};

bool OffersMustBeSigned() { return false; }

PayloadDigest::PayloadDigest() : state_(nullptr) {}
PayloadDigest::~PayloadDigest() { delete state_; }
void PayloadDigest::Update(const void*, size_t) {}
void PayloadDigest::Final(unsigned char out[kPayloadDigestBytes]) {
  for (size_t i = 0; i < kPayloadDigestBytes; ++i) out[i] = 0;
}

bool VerifyOfferStatement(const std::string&, const OfferSignature&) { return false; }
