#include "tests/support/signing.h"

#include <stdexcept>

#include "package/format/package_format.h"
#include "package/format/package_span.h"
#include "tests/support/command_run.h"
#include "tests/support/temp_dir.h"

namespace {

bool Runs(const std::vector<std::string>& argv) {
    return RunCommand(argv).exitCode == 0;
}

const std::string& Keys() {
    static TempDir dir;
    static bool made = Runs({TRAWLIX_OPENSSL, "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                             "-keyout", dir.path() + "/key.pem", "-out", dir.path() + "/cert.pem",
                             "-subj", "/CN=Trawlix test", "-days", "2"});
    if (!made)
        throw std::runtime_error("openssl could not make a throw-away certificate");
    return dir.path();
}

// osslsigncode with args, the input written to a file of its own and the output read back.
Bytes Osslsigncode(std::vector<std::string> args, const Bytes& input) {
    TempDir dir;
    WriteBytes(dir.path() + "/in.exe", input);
    args.insert(args.begin(), TRAWLIX_OSSLSIGNCODE);
    args.insert(args.end(), {"-in", dir.path() + "/in.exe", "-out", dir.path() + "/out.exe"});
    CommandResult result = RunCommand(args);
    if (result.exitCode != 0)
        throw std::runtime_error("osslsigncode failed: " + result.output + result.errors);
    return ReadBytes(dir.path() + "/out.exe");
}

std::vector<std::string> SignArguments(const char* command) {
    return {command, "-certs", Keys() + "/cert.pem", "-key", Keys() + "/key.pem", "-n", "Trawlix"};
}

} // namespace

std::string SigningUnavailable() {
    if (!PathExists(TRAWLIX_PE_STUB))
        return "no PE stub: the build found no i686-w64-mingw32-gcc";
    if (!PathExists(TRAWLIX_OSSLSIGNCODE) || !PathExists(TRAWLIX_OPENSSL))
        return "osslsigncode or openssl is not installed (scripts/install-deps.sh)";
    return std::string();
}

Bytes PeStub() {
    Bytes stub = ReadBytes(TRAWLIX_PE_STUB);
    SignatureFields fields = FindSignatureFields(stub.data(), stub.size());
    if (!fields.found)
        throw std::runtime_error(std::string(TRAWLIX_PE_STUB) + " has no certificate-table entry");
    WriteLE32(&stub[fields.checkSumAt], 0);
    return stub;
}

Bytes Sign(const Bytes& installer) {
    std::vector<std::string> args = SignArguments("sign");
    return Osslsigncode(args, installer);
}

Bytes AddSignature(const Bytes& signedInstaller) {
    std::vector<std::string> args = SignArguments("sign");
    args.push_back("-nest");
    return Osslsigncode(args, signedInstaller);
}

Bytes RemoveSignature(const Bytes& signedInstaller) {
    return Osslsigncode({"remove-signature"}, signedInstaller);
}

bool SignatureVerifies(const Bytes& signedInstaller) {
    TempDir dir;
    WriteBytes(dir.path() + "/in.exe", signedInstaller);
    return Runs({TRAWLIX_OSSLSIGNCODE, "verify", "-CAfile", Keys() + "/cert.pem", "-in",
                 dir.path() + "/in.exe"});
}
