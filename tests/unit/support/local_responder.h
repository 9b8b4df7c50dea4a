/*
 * Gives tests an HTTP server whose every answer byte they choose. A LocalResponder loads the key
 * and certificate of a TestCertificate when it is to speak TLS. Its one thread accepts a
 * connection, stores the request, hands a ResponderExchange to the answer function and then
 * collects what else the client sends. Connections are therefore served one after the other, and
 * the mutex lets the test read the records meanwhile.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace cva::test {

// A key and a self-signed certificate for the given DNS names, made afresh for each test.
class TestCertificate {
 public:
  explicit TestCertificate(const std::string& dns_names) {
    key_ = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    cert_ = X509_new();
    // Versions count from zero, so 2 means X.509 v3, which extensions need.
    X509_set_version(cert_, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert_), 1);
    // The times are seconds relative to now: valid from an hour ago until an hour ahead.
    X509_gmtime_adj(X509_getm_notBefore(cert_), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert_), 3600);
    X509_set_pubkey(cert_, key_);
    X509_NAME* name = X509_get_subject_name(cert_);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("responder"),
                               -1, -1, 0);
    X509_set_issuer_name(cert_, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert_, cert_, nullptr, nullptr, 0);
    add_extension(ctx, NID_basic_constraints, "critical,CA:TRUE");
    // The names are in OpenSSL's configuration syntax, such as "DNS:localhost".
    add_extension(ctx, NID_subject_alt_name, dns_names);
    // Signing comes last, because the signature covers all the fields and extensions set above.
    X509_sign(cert_, key_, EVP_sha256());
  }
  TestCertificate(const TestCertificate&) = delete;
  TestCertificate& operator=(const TestCertificate&) = delete;
  ~TestCertificate() {
    X509_free(cert_);
    EVP_PKEY_free(key_);
  }

  void write_pem(const std::filesystem::path& path) const {
    FILE* file = std::fopen(path.c_str(), "w");
    PEM_write_X509(file, cert_);
    std::fclose(file);
  }
  X509* cert() const { return cert_; }
  EVP_PKEY* key() const { return key_; }

 private:
  void add_extension(X509V3_CTX& ctx, int nid, const std::string& value) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    // The certificate takes a copy, so the extension is still ours to free.
    X509_add_ext(cert_, ext, -1);
    X509_EXTENSION_free(ext);
  }

  EVP_PKEY* key_ = nullptr;
  X509* cert_ = nullptr;
};

// One accepted connection of a LocalResponder, as its answer function sees it.
class ResponderExchange {
 public:
  ResponderExchange(int fd, SSL* ssl, const std::atomic<bool>& stopping)
      : fd_(fd), ssl_(ssl), stopping_(stopping) {}

  // Whether everything was written; false once the peer has gone.
  bool write(std::string_view bytes) {
    // One write may take only part of the bytes, so the rest is sent in further rounds. The cap of
    // 65536 keeps the length within the int that SSL_write takes.
    while (!bytes.empty()) {
      const int n =
          ssl_ ? SSL_write(ssl_, bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 16)))
               : static_cast<int>(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL));
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  // Some bytes, or empty at the end of the stream, an error or a quiet spell of `quiet_ms`.
  std::string read(int quiet_ms) {
    // Bytes OpenSSL has already decrypted no longer show on the socket, so polling while some are
    // pending could wait for data that is already here.
    if (!ssl_ || SSL_pending(ssl_) == 0) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, quiet_ms) <= 0) return {};
    }
    char buffer[16384];
    const int n = ssl_ ? SSL_read(ssl_, buffer, sizeof buffer)
                       : static_cast<int>(::recv(fd_, buffer, sizeof buffer, 0));
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
  }
  // Lets an answer hold its connection open; it ends soon after stop() sets the flag, which stop()
  // needs to join the thread.
  void wait_until_stopped() const {
    while (!stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

 private:
  // Both handles are borrowed from serve(), which releases them; ssl_ is null over plain TCP.
  int fd_;
  SSL* ssl_;
  const std::atomic<bool>& stopping_;
};

// A raw HTTP/1.1 responder on 127.0.0.1, over TLS with a test certificate or over plain TCP. Each connection
// carries one request, answered by `answer`; whatever the client sends after that answer is kept as `extra`.
class LocalResponder {
 public:
  struct Seen {
    std::string request;  // head and body
    std::string extra;
  };
  using Answer = std::function<void(ResponderExchange&, const std::string& request)>;

  LocalResponder(const TestCertificate* certificate, Answer answer) : answer_(std::move(answer)) {
    // SSL_write cannot be told to suppress SIGPIPE as send can, so a vanished client could end the
    // process. The setting is process-wide.
    std::signal(SIGPIPE, SIG_IGN);
    // Without a certificate ctx_ stays null, which is how serve() knows to use plain TCP.
    if (certificate) {
      ctx_ = SSL_CTX_new(TLS_server_method());
      SSL_CTX_use_certificate(ctx_, certificate->cert());
      SSL_CTX_use_PrivateKey(ctx_, certificate->key());
    }
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, so the system picks a free one and getsockname reads it back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 16);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  LocalResponder(const LocalResponder&) = delete;
  LocalResponder& operator=(const LocalResponder&) = delete;
  ~LocalResponder() { stop(); }

  // Ends serving; what was seen stays readable.
  void stop() {
    // The flag comes before the join because serve() ends only on seeing it, and the join comes
    // before the releases because serve() uses both handles. Resetting them lets the destructor
    // call this again.
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
    listener_ = -1;
    if (ctx_) SSL_CTX_free(ctx_);
    ctx_ = nullptr;
  }

  int port() const { return port_; }
  std::vector<Seen> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  void serve() {
    while (!stopping_) {
      pollfd p{listener_, POLLIN, 0};
      // The short wait lets an idle loop notice stopping_ instead of blocking in accept.
      if (::poll(&p, 1, 20) <= 0) continue;
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      SSL* ssl = nullptr;
      if (ctx_) {
        ssl = SSL_new(ctx_);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) != 1) {
          SSL_free(ssl);
          ::close(fd);
          // A failed handshake leaves an empty entry, so a test can tell it from no connection at
          // all.
          record({});
          continue;
        }
      }
      ResponderExchange exchange(fd, ssl, stopping_);
      const std::size_t index = record(read_request(exchange));
      // seen() gives a temporary copy that lives until answer_ returns, so the request stays valid
      // without the mutex being held.
      answer_(exchange, seen()[index].request);
      std::string extra;
      // Ends when the client closes, stays quiet for 300 ms or the responder stops; until then the
      // stored extra is empty.
      for (std::string piece; !stopping_ && !(piece = exchange.read(300)).empty();) extra += piece;
      {
        std::lock_guard lock(mutex_);
        seen_[index].extra = extra;
      }
      if (ssl) {
        SSL_shutdown(ssl);
        SSL_free(ssl);
      }
      ::close(fd);
    }
  }

  static std::string read_request(ResponderExchange& exchange) {
    std::string request;
    std::size_t head_end;
    while ((head_end = request.find("\r\n\r\n")) == std::string::npos) {
      const std::string piece = exchange.read(5000);
      if (piece.empty()) return request;
      request += piece;
    }
    std::size_t body_length = 0;
    const std::size_t at = request.find("\r\nContent-Length: ");
    // 18 is the length of the searched text, so the number starts right after it; a match beyond
    // the head is body text and is ignored.
    if (at != std::string::npos && at < head_end) body_length = std::stoul(request.substr(at + 18));
    // The 4 covers the blank line: a head ending at 100 with a length of 20 is complete at 124
    // bytes.
    while (request.size() < head_end + 4 + body_length) {
      const std::string piece = exchange.read(5000);
      if (piece.empty()) break;
      request += piece;
    }
    return request;
  }

  std::size_t record(std::string request) {
    std::lock_guard lock(mutex_);
    seen_.push_back({std::move(request), {}});
    // Entries are only ever appended, so the index stays good for adding the extra later.
    return seen_.size() - 1;
  }

  Answer answer_;
  SSL_CTX* ctx_ = nullptr;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<Seen> seen_;
  std::thread thread_;
};

}  // namespace cva::test
