/*
 * Runs a TLS server on a loopback port, with a certificate chain made afresh by the constructor.
 * The CA certificate goes to a temporary file, which Trust hands to HttpClient so that its
 * connections verify. Server threads enter Dispatch, which records the request, picks the route,
 * runs its handler and counts the reply. Tests set routes and read the records meanwhile, so one
 * mutex guards the routes, the records, the count and the stop flag. The destructor wakes sleeping
 * handlers before it stops the server and joins its thread.
 */
#include "support/HttpsTestServer.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <strings.h>

#include "types/Config.hpp"
#include "http/Http.hpp"

namespace skewer::testing {
namespace {

struct KeyDeleter {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertDeleter {
    void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Cert = std::unique_ptr<X509, CertDeleter>;

void Check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

Key MakeKey() {
    Key key(EVP_EC_gen("P-256"));
    Check(key != nullptr, "EC key generation");
    return key;
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The values "hash" and "keyid" are computed from these certificates: the first from the
    // subject's public key, the second from the issuer's key identifier. Both must be in place
    // before the extension is made.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    Check(ext != nullptr, "extension");
    // X509_add_ext stores a copy, so the extension made here is still ours to free.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// Certificates of one issuer must differ in serial number; the atomic keeps the numbers distinct
// across threads.
std::atomic<long> serialCounter{1};

// Without an issuer the certificate names itself as issuer, and the caller passes its own key as
// `issuerKey`, which makes it self-signed.
Cert MakeCert(EVP_PKEY* subjectKey, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, bool ca) {
    Cert cert(X509_new());
    Check(cert != nullptr, "X509_new");
    // Versions count from zero, so 2 means X.509 v3, which extensions require.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serialCounter++);
    // Starting an hour in the past tolerates small clock differences.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), subjectKey);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509* signer = issuer ? issuer : cert.get();
    // For a self-signed certificate this copies its own subject, so the name must be filled in
    // before.
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    if (ca) {
        AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    } else {
        AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
        AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        // Clients connect by address, which is matched against the IP entry here.
        AddExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid");
    }
    // The signature covers all fields and extensions, so it comes last.
    Check(X509_sign(cert.get(), issuerKey, EVP_sha256()) > 0, "signing");
    return cert;
}

std::string WriteTempPem(X509* cert) {
    // mkstemp replaces the X's in place, so this has to be a writable array.
    char path[] = "/tmp/skewer-test-ca-XXXXXX";
    const int fd = mkstemp(path);
    Check(fd >= 0, "temporary file");
    FILE* f = fdopen(fd, "w");
    Check(f != nullptr, "temporary file");
    // The result is kept until the file is closed, because Check may throw.
    const bool ok = PEM_write_X509(f, cert) == 1;
    fclose(f);
    Check(ok, "writing the CA");
    return path;
}

} // namespace

std::size_t HttpsTestServer::SeenRequest::HeaderCount(const std::string& name) const {
    std::size_t n = 0;
    // Header names are compared without regard to case, and a repeated header counts each time.
    for (const auto& [k, v] : headers) n += strcasecmp(k.c_str(), name.c_str()) == 0 ? 1 : 0;
    return n;
}

std::string HttpsTestServer::SeenRequest::Header(const std::string& name) const {
    for (const auto& [k, v] : headers)
        if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
    // An absent header looks like an empty one here; HeaderCount tells them apart.
    return {};
}

HttpsTestServer::HttpsTestServer() {
    Key caKey = MakeKey();
    Cert ca = MakeCert(caKey.get(), "Skewer Dash test CA", nullptr, caKey.get(), true);
    Key serverKey = MakeKey();
    Cert cert = MakeCert(serverKey.get(), "127.0.0.1", ca.get(), caKey.get(), false);
    caFile_ = WriteTempPem(ca.get());

    // The server takes its own references to the certificate and key.
    server_ = std::make_unique<httplib::SSLServer>(cert.get(), serverKey.get());
    Check(server_->is_valid(), "server context");
    // Each connection serves a single request.
    server_->set_keep_alive_max_count(1);
    // Every request goes through one dispatcher, which reads the routes set by the test.
    auto dispatch = [this](const httplib::Request& req, httplib::Response& res) { Dispatch(req, res); };
    server_->Get(".*", dispatch);
    server_->Post(".*", dispatch);
    server_->Put(".*", dispatch);
    server_->Delete(".*", dispatch);
    server_->Patch(".*", dispatch);
    // Binding before the thread starts makes the port known, and a failure can still be thrown
    // from here.
    port_ = server_->bind_to_any_port("127.0.0.1");
    Check(port_ > 0, "binding a loopback port");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() only works on a running server.
    for (int i = 0; i < 5000 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Check(server_->is_running(), "starting the server");
}

HttpsTestServer::~HttpsTestServer() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so a handler about to wait cannot miss it; without the wake-up,
        // join would last until the handler's sleep ends.
        stopRequested_ = true;
    }
    stopping_.notify_all();
    server_->stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
    std::remove(caFile_.c_str());
}

std::string HttpsTestServer::BaseUrl() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }

void HttpsTestServer::Trust() const { HttpClient::SetCaFile(caFile_); }

void HttpsTestServer::UseAsGameServer() const {
    Trust();
    Config::Set("server_url", BaseUrl());
    // Requests to this address arrive with paths that begin with /dev/, so routes and records can
    // tell the two apart.
    Config::Set("dev_server_url", BaseUrl() + "dev/");
}

void HttpsTestServer::On(const std::string& method, const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    // An earlier route for the same method and path is replaced, also while the server is running.
    std::erase_if(routes_, [&](const Route& r) { return r.method == method && r.path == path; });
    routes_.push_back({method, path, std::move(handler)});
}

std::vector<HttpsTestServer::SeenRequest> HttpsTestServer::Requests() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

std::size_t HttpsTestServer::RequestCount() const {
    std::lock_guard lock(mutex_);
    return seen_.size();
}

std::size_t HttpsTestServer::ReplyCount() const {
    std::lock_guard lock(mutex_);
    return replies_;
}

bool HttpsTestServer::SleepUnlessStopping(double seconds) {
    std::unique_lock lock(mutex_);
    // True when the full time passed, false as soon as the server stops. The wait releases the
    // mutex, so other requests go on.
    return !stopping_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopRequested_; });
}

void HttpsTestServer::Dispatch(const httplib::Request& req, httplib::Response& res) {
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        // Recorded before the handler runs, so a test can see a request whose reply is still held
        // back.
        seen_.push_back({req.method, req.path, req.target, req.body, req.headers});
        for (const Route& r : routes_)
            if (r.method == req.method && r.path == req.path) handler = r.handler;
    }
    // The handler is a copy and runs without the lock: one that calls SleepUnlessStopping takes
    // the mutex itself and would otherwise deadlock.
    if (handler) {
        handler(req, res);
    } else {
        res.status = 404;
    }
    {
        std::lock_guard lock(mutex_);
        // Counted when the handler has returned, which is before the library sends the response,
        // so the client may not have it yet.
        ++replies_;
    }
}

// Makes a well-formed CA that did not sign the test server's certificate, for a client that trusts
// the wrong one.
ForeignCaFile::ForeignCaFile() {
    Key key = MakeKey();
    Cert ca = MakeCert(key.get(), "Some other CA", nullptr, key.get(), true);
    path_ = WriteTempPem(ca.get());
}

ForeignCaFile::~ForeignCaFile() { std::remove(path_.c_str()); }

} // namespace skewer::testing
