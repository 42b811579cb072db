#ifndef HALYARD_PUBLISHERKEYS_H
#define HALYARD_PUBLISHERKEYS_H

// The Ed25519 public keys offers must be signed with, built in from the
// CMake cache variable HALYARD_PUBLISHER_KEYS (cmake/PublisherKeys.cmake).
// No key: offers are taken without a signature, as the protocol has it.

extern const unsigned char g_PublisherKeys[][32];
extern const int g_PublisherKeyCount;

#endif
