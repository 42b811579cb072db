#ifndef HALYARD_OFFERVERIFY_H
#define HALYARD_OFFERVERIFY_H

// Checking offers against the publisher keys built in (PublisherKeys.h).
// A build with keys links libsodium (OfferVerifySodium.cpp); a build
// without gets OfferVerifyNone.cpp, which never checks anything and is
// never asked to: with no key the update flow is the unsigned one.

#include <stddef.h>

#include <string>

#include "OfferSignature.h"

// True when at least one publisher key is built in: every offer must then
// carry a valid signature.
bool OffersMustBeSigned();

// BLAKE2b with a 32-byte output over a payload as it arrives.
class PayloadDigest {
 public:
  PayloadDigest();
  ~PayloadDigest();
  PayloadDigest(const PayloadDigest&) = delete;
  PayloadDigest& operator=(const PayloadDigest&) = delete;

  void Update(const void* data, size_t length);
  // Once only.
  void Final(unsigned char out[kPayloadDigestBytes]);

 private:
  struct State;
  State* state_;
};

// True when `sig` is a valid signature of `statement` under one of the
// built-in keys. False without keys, and when the crypto library cannot
// start.
bool VerifyOfferStatement(const std::string& statement, const OfferSignature& sig);

#endif
