// zelto-host over HTTPS with a certificate made as the README says, and the rule that only a
// password file and TLS together open an address outside loopback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/command_output.h"
#include "tests/e2e/host_process.h"
#include "tests/e2e/http_client.h"

namespace zelto::testing {
namespace {

// A self-signed certificate for localhost and its key, by the README's command.
struct Certificate {
  std::string certificate;
  std::string key;
};

// Both file names come from name, so "server" and "other" give two unrelated pairs in one
// directory, while the same name twice would write over the first pair. EXPECT does not stop the
// test when openssl fails: the paths are returned even then, and the files may be absent.
Certificate MakeCertificate(const std::filesystem::path& directory, const std::string& name) {
  Certificate made{(directory / (name + "-cert.pem")).string(),
                   (directory / (name + "-key.pem")).string()};
  // The certificate names localhost alone, so a client that checks names has to connect by that
  // name. The paths stand in single quotes for the shell and must not contain one themselves. 2>&1
  // puts what openssl says into the output that a failed check prints.
  const CommandRun run = RunCommand(
      "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost "
      "-addext subjectAltName=DNS:localhost -keyout '" +
      made.key + "' -out '" + made.certificate + "' 2>&1");
  EXPECT_EQ(run.exit, 0) << run.output;
  return made;
}

TEST(Tls, ServesHttpsOnlyWithTheCertificateItWasGiven) {
  TemporaryDirectory state;
  const Certificate certificate = MakeCertificate(state.Path(), "server");
  HostProcess host({"--listen", "127.0.0.1:0", "--state-dir", state.Path().string(), "--tls-cert",
                    certificate.certificate, "--tls-key", certificate.key});
  ASSERT_TRUE(host.WaitUntilListening()) << host.ErrorOutput();
  EXPECT_NE(host.StartLine().find("https://127.0.0.1:"), std::string::npos) << host.StartLine();
  const std::string base = "https://localhost:" + std::to_string(host.Port());

  // The third tab-separated field, "over TLS", is what the listing below has to show in z:status,
  // so one entry checks both writing and reading through TLS.
  EXPECT_EQ(Curl({"--cacert", certificate.certificate, "--data-binary", "3\tbilling\tover TLS\n",
                  base + "/entries"}),
            "0x00000000\n");
  const std::string listing = Curl({"--cacert", certificate.certificate, base + "/zelto-log"});
  EXPECT_NE(listing.find("<z:status>over TLS</z:status>"), std::string::npos) << listing;
  // Another certificate authority's client does not trust it, and TLS 1.1 is not offered.
  const Certificate other = MakeCertificate(state.Path(), "other");
  // curl prints 000 as the code when no HTTP answer came at all, which tells a failed handshake
  // from a refusal such as 403.
  EXPECT_EQ(Curl({"--cacert", other.certificate, "-o", "/dev/null", "-w", "%{http_code}",
                  base + "/zelto-log"}),
            "000");
  // TLS 1.3, and TLS 1.2 with forward-secret AEAD suites only; nothing older.
  const auto status = [&](std::vector<std::string> words) {
    words.insert(words.begin(),
                 {"--cacert", certificate.certificate, "-o", "/dev/null", "-w", "%{http_code}"});
    words.push_back(base + "/zelto-log");
    return Curl(words);
  };
  struct Offer {
    const char* name;
    std::vector<std::string> words;
    const char* status;
  };
  // The TLS 1.2 rows need --tls-max, because --ciphers does not govern TLS 1.3: without the cap
  // both sides could settle on 1.3 and a row meant to fail would give 200. SECLEVEL=0 lets the
  // client itself offer TLS 1.1, so that the refusal is the server's.
  const Offer offers[] = {
      {"TLS 1.3", {"--tlsv1.3"}, "200"},
      {"TLS 1.2, ECDHE and AES-GCM",
       {"--tlsv1.2", "--tls-max", "1.2", "--ciphers", "ECDHE-RSA-AES128-GCM-SHA256"},
       "200"},
      {"TLS 1.2, ECDHE and ChaCha20",
       {"--tlsv1.2", "--tls-max", "1.2", "--ciphers", "ECDHE-RSA-CHACHA20-POLY1305"},
       "200"},
      {"TLS 1.2, RSA key exchange", {"--tls-max", "1.2", "--ciphers", "AES128-GCM-SHA256"}, "000"},
      {"TLS 1.2, CBC", {"--tls-max", "1.2", "--ciphers", "ECDHE-RSA-AES128-SHA"}, "000"},
      {"TLS 1.1", {"--tls-max", "1.1", "--ciphers", "DEFAULT@SECLEVEL=0"}, "000"},
  };
  for (const Offer& offer : offers) {
    SCOPED_TRACE(offer.name);
    EXPECT_EQ(status(offer.words), offer.status);
  }
  // The listener's own origin is https://; the same host and port over http:// is another.
  EXPECT_EQ(status({"-H", "Origin: " + base}), "200");
  EXPECT_EQ(status({"-H", "Origin: http://localhost:" + std::to_string(host.Port())}), "403");
  // TLS 1.2 without the extended master secret is refused once the handshake is done.
  const CommandRun without_ems = RunCommand(
      "printf 'GET /zelto-log HTTP/1.1\\r\\nHost: localhost\\r\\nConnection: close\\r\\n\\r\\n' | "
      "gnutls-cli --logfile=/dev/null --priority 'NORMAL:-VERS-ALL:+VERS-TLS1.2:%NO_SESSION_HASH' "
      "--x509cafile '" +
      certificate.certificate + "' -p " + std::to_string(host.Port()) + " localhost 2>&1");
  // gnutls-cli mixes its own report of the handshake with what the server sends, so the status
  // line is searched for in the whole output. The second check makes sure that no entry comes
  // along with the 400.
  EXPECT_NE(without_ems.output.find("HTTP/1.1 400"), std::string::npos) << without_ems.output;
  EXPECT_EQ(without_ems.output.find("z:entry"), std::string::npos) << without_ems.output;
  // Plain HTTP on the TLS port gets no answer of the log.
  HttpConnection plain(host.Port());
  plain.Send("GET /zelto-log HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  plain.ReadToEnd(std::chrono::seconds(10));
  // An error answer, a closed connection or silence for ten seconds would all pass; only an entry
  // of the log in the received bytes fails.
  EXPECT_EQ(plain.Received().find("z:entry"), std::string::npos) << plain.Received();
}

TEST(Tls, OutsideLoopbackOnlyAPasswordFileAndTlsTogetherOpenTheListener) {
  TemporaryDirectory state;
  const Certificate certificate = MakeCertificate(state.Path(), "server");
  const Certificate other = MakeCertificate(state.Path(), "other");
  const std::string passwords = (state.Path() / "passwords").string();
  const CommandRun made = MakePasswordFile(passwords, "admin", "secret");
  ASSERT_EQ(made.exit, 0) << made.output;
  const std::string missing = (state.Path() / "missing.pem").string();
  const std::string encrypted = (state.Path() / "encrypted-key.pem").string();
  // This is the working key again under a password, so the encryption is the only reason left to
  // refuse it.
  const CommandRun locked =
      RunCommand("openssl pkey -in '" + certificate.key + "' -aes256 -passout pass:secret -out '" +
                 encrypted + "' 2>&1");
  ASSERT_EQ(locked.exit, 0) << locked.output;
  const std::string readable = (state.Path() / "readable-key.pem").string();
  std::filesystem::copy_file(certificate.key, readable);
  // Replaces the whole mode, so the copy has 0644 whatever the umask was, the number the expected
  // message quotes.
  std::filesystem::permissions(
      readable, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                    std::filesystem::perms::group_read | std::filesystem::perms::others_read);
  struct Refused {
    const char* name;
    std::vector<std::string> arguments;
    int exit_code;
    // A bare pointer: one row points into missing, which must outlive the table and stay
    // unchanged.
    const char* message_part;
  };
  // Exit 1 stands for options that are sound but do not suffice for this address. The certificate
  // without its key also lacks a password file, yet expects 2, so the pairing of the two TLS
  // options has to be judged before the rule about the address.
  const Refused cases[] = {
      {"neither", {}, 1, "without a password file"},
      {"a password file alone", {"--password-file", passwords}, 1, "without TLS"},
      {"a password file alone: how to make a certificate",
       {"--password-file", passwords},
       1,
       "openssl req -x509"},
      {"TLS alone",
       {"--tls-cert", certificate.certificate, "--tls-key", certificate.key},
       1,
       "without a password file"},
      {"a certificate without its key",
       {"--tls-cert", certificate.certificate},
       2,
       "--tls-cert and --tls-key go together"},
      // What the files hold is what the operator wrote, as with a wrong option: exit 2.
      {"the key of another certificate",
       {"--password-file", passwords, "--tls-cert", certificate.certificate, "--tls-key",
        other.key},
       2,
       "does not belong to the certificate"},
      {"a key that is no key",
       {"--password-file", passwords, "--tls-cert", certificate.certificate, "--tls-key",
        passwords},
       2,
       "as the TLS key"},
      {"a certificate that is no certificate",
       {"--password-file", passwords, "--tls-cert", certificate.key, "--tls-key", certificate.key},
       2,
       "as the TLS certificate"},
      {"a certificate that is not there",
       {"--password-file", passwords, "--tls-cert", missing, "--tls-key", certificate.key},
       2,
       missing.c_str()},
      {"an encrypted key",
       {"--password-file", passwords, "--tls-cert", certificate.certificate, "--tls-key",
        encrypted},
       2,
       "it is encrypted; zelto-host starts unattended, so it needs the key without a password: "
       "(umask 077; openssl pkey -in "},
      {"a key others may read",
       {"--password-file", passwords, "--tls-cert", certificate.certificate, "--tls-key", readable},
       2,
       "is readable by group or others (mode 0644); expected mode 0600: chmod 600 "},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments = {"--listen", "0.0.0.0:0", "--state-dir",
                                          (state.Path() / "refused").string()};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const EndedRun run = RunToEnd(arguments);
    EXPECT_EQ(run.exit_code, c.exit_code);
    // Several rows share an exit code, so only the text shows that the intended rule refused and
    // not another one.
    EXPECT_NE(run.errors.find(c.message_part), std::string::npos) << run.errors;
  }

  HostProcess host({"--listen", "0.0.0.0:0", "--state-dir", (state.Path() / "open").string(),
                    "--password-file", passwords, "--tls-cert", certificate.certificate,
                    "--tls-key", certificate.key});
  ASSERT_TRUE(host.WaitUntilListening()) << host.ErrorOutput();
  const std::string target = "https://localhost:" + std::to_string(host.Port()) + "/zelto-log";
  const auto status = [&](std::vector<std::string> words) {
    words.insert(words.begin(),
                 {"--cacert", certificate.certificate, "-o", "/dev/null", "-w", "%{http_code}"});
    words.push_back(target);
    return Curl(words);
  };
  EXPECT_EQ(status({}), "401");
  // With --digest curl first gets the 401 and its challenge, then repeats the request with the
  // computed answer; %{http_code} reports the last status, hence 200. The name and password are
  // those given to MakePasswordFile.
  EXPECT_EQ(status({"--digest", "-u", "admin:secret"}), "200");
}

}  // namespace
}  // namespace zelto::testing
