// Code signing as a vendor does it, for tests: osslsigncode with a throw-away key and certificate
// that openssl makes on first use, kept for the test process alone.
#pragma once

#include <string>

#include "tests/support/package_builder.h"

// Why signed installers can't be made here (a tool or the PE stub is missing), or empty.
std::string SigningUnavailable();

// A small PE image with its CheckSum written as zero, as the packer writes a stub.
Bytes PeStub();

Bytes Sign(const Bytes& installer);
// A second signature nested in the first, as osslsigncode sign -nest adds it.
Bytes AddSignature(const Bytes& signedInstaller);
Bytes RemoveSignature(const Bytes& signedInstaller);
// Whether osslsigncode finds the signature good against the throw-away certificate.
bool SignatureVerifies(const Bytes& signedInstaller);
