// What the certificate tests share: a test authority ("ca.pem", "ca.key") in a folder, server certificates it
// signs under a file name of their own, and their PKCS#12 export.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "family/certstore/CCertificateGenerator.h"
#include "family/certstore/tests/ShellRun.h"

namespace certtest {

class TestAuthority {
 public:
  // The authority's files go in `folder`, which must exist; ok() says whether they were made.
  explicit TestAuthority(std::string folder) : folder_(std::move(folder)) {
    CCertificateGenerator::Request ca;
    ca.commonName = "Test Authority";
    ca.certificateAuthority = true;
    ok_ = generator_.GenerateSelfSigned(ca, Path("ca.pem"), Path("ca.key"));
  }

  bool ok() const { return ok_; }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }

  // `<name>.pem` and `<name>.key`: a certificate for `commonName` signed by the authority (a year when notAfter is 0).
  bool Sign(const std::string& name, const std::string& commonName, time_t notAfter = 0) {
    CCertificateGenerator::Request server;
    server.commonName = commonName;
    server.notAfter = notAfter;
    return generator_.GenerateSigned(server, Path("ca.pem"), Path("ca.key"), Path(name + ".pem"),
                                     Path(name + ".key"));
  }

  // `<name>.p12` of a signed pair, under `friendlyName`, protected by `password`.
  bool ExportPkcs12(const std::string& name, const std::string& friendlyName, const std::string& password) const {
    return certstore_test::Shell("openssl pkcs12 -export -name '" + friendlyName + "' -in " + Path(name + ".pem") +
                                 " -inkey " + Path(name + ".key") + " -passout pass:" + password + " -out " +
                                 Path(name + ".p12")).status == 0;
  }

 private:
  std::string folder_;
  CCertificateGenerator generator_;
  bool ok_ = false;
};

}  // namespace certtest
