/*
 * Accepts connections, plain or TLS, and turns each HTTP request into an HttpRequest for the
 * handler, then writes its HttpResponse back. Sockets are served asynchronously by a few I/O
 * threads, while the handler, which may block, runs on a separate worker pool. A session loops
 * through reading, handing over, writing and waiting until an error, a deadline or a response
 * without keep-alive ends it. Bind must come before Start, and Stop is final.
 */
#include "server/transport/HttpTransport.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <openssl/ssl.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <thread>
#include <type_traits>

namespace skewer::backend {

namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

int HexValue(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// Turns "%41+b" into "A b" when plusIsSpace is set: 4 * 16 + 1 = 65 is 'A'. A '%' without two hex
// digits after it, as in "%4" or "%zz", is copied as it stands rather than refused.
std::string Decode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else if (ch == '+' && plusIsSpace) {
            out += ' ';
        } else {
            out += ch;
        }
    }
    return out;
}

// Adds to what `into` already holds. "a=1&&b&a=2" gives a=1, b with an empty value and a=2: empty
// fields are skipped and repeated names are kept. Splitting comes before decoding, so an encoded
// '&' or '=' stays part of its value.
void ParseFields(std::string_view text, std::multimap<std::string, std::string>& into) {
    while (!text.empty()) {
        const std::size_t amp = text.find('&');
        const std::string_view field = text.substr(0, amp);
        if (!field.empty()) {
            const std::size_t eq = field.find('=');
            into.emplace(Decode(field.substr(0, eq), true), eq == std::string_view::npos ? "" : Decode(field.substr(eq + 1), true));
        }
        if (amp == std::string_view::npos) break;
        text.remove_prefix(amp + 1);
    }
}

std::string_view View(beast::string_view v) { return {v.data(), v.size()}; }

// The size test comes first because std::equal reads as many characters of b as a has. The casts
// are needed since tolower is undefined for negative char values.
bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

// The first header of that name wins, whatever its case. An absent header and an empty one look
// the same to the caller.
std::string HttpRequest::Header(std::string_view name) const {
    for (const auto& [k, v] : headers)
        if (SameText(k, name)) return v;
    return {};
}

std::string HttpRequest::Param(const std::string& name) const {
    auto it = params.find(name);
    return it == params.end() ? std::string() : it->second;
}

// Falls back to the compiled-in maximum where the kernel's setting cannot be read or is not
// positive.
int HttpTransport::SystemBacklog() {
    std::ifstream in("/proc/sys/net/core/somaxconn");
    int n = 0;
    if (in >> n && n > 0) return n;
    return net::socket_base::max_listen_connections;
}

// What the sessions and the acceptor share. The io_context is declared before the acceptor and
// timer built on it, so it is also destroyed after them. The worker pool is optional because its
// threads begin on construction, which has to wait for Start.
struct HttpTransport::Impl {
    Impl(HttpOptions o, HttpHandler h) : options(std::move(o)), handler(std::move(h)) {}

    HttpOptions options;
    HttpHandler handler;
    net::io_context ioc;
    std::optional<net::ssl::context> tls;
    tcp::acceptor acceptor{ioc};
    net::steady_timer acceptPause{ioc};
    std::optional<net::thread_pool> workers;
    std::vector<std::thread> threads;
    bool started = false;
    bool stopped = false;

    void Accept();
};

namespace {

// One connection. It lives in the handlers of its pending operation; every operation of a
// connection runs on its strand, and the handler runs on a worker, whose answer is posted back.
template <class Stream> class Session : public std::enable_shared_from_this<Session<Stream>> {
public:
    template <class... Extra>
    Session(HttpTransport::Impl& transport, tcp::socket&& socket, Extra&... extra)
        : t_(transport), stream_(std::move(socket), extra...) {
        boost::system::error_code ec;
        const tcp::endpoint peer = Lowest().socket().remote_endpoint(ec);
        if (!ec) {
            const net::ip::address a = peer.address();
            remote_ = a.is_v6() && a.to_v6().is_v4_mapped() ? net::ip::make_address_v4(net::ip::v4_mapped, a.to_v6()).to_string()
                                                             : a.to_string();
        }
    }

    // Separate from the constructor because shared_from_this works only once a shared_ptr owns the
    // session. With TLS, the handshake and the first request share one deadline: of 10 seconds, a
    // 3-second handshake leaves 7, hence the false passed on.
    void Begin() {
        if constexpr (IsTls) {
            Lowest().expires_after(t_.options.requestDeadline);
            stream_.async_handshake(net::ssl::stream_base::server,
                                    [self = this->shared_from_this()](beast::error_code ec) {
                                        if (!ec) self->ReadRequest(false);
                                    });
        } else {
            ReadRequest(true);
        }
    }

private:
    static constexpr bool IsTls = !std::is_same_v<Stream, beast::tcp_stream>;

    // The deadlines belong to the TCP stream, which lies beneath the TLS layer when there is one.
    beast::tcp_stream& Lowest() { return beast::get_lowest_layer(stream_); }

    // Between requests of a keep-alive connection: nothing is held but the socket, and the
    // deadline of the next request runs from its first byte.
    void AwaitNext() {
        // A client may send its next request before the last answer. Those bytes are already in
        // the buffer, and waiting on the socket for more could idle out a request that has
        // arrived.
        if (buffer_.size() > 0) return ReadRequest(true);
        Lowest().expires_after(t_.options.keepAliveIdle);
        stream_.async_read_some(buffer_.prepare(2048), [self = this->shared_from_this()](beast::error_code ec, std::size_t n) {
            if (ec) return;  // closed by the peer, or idle too long: the connection ends here
            self->buffer_.commit(n);
            self->ReadRequest(true);
        });
    }

    void ReadRequest(bool startDeadline) {
        // A parser serves a single message, so each request gets a new one, and the limit must be
        // set before it reads. The buffer stays, as it may hold bytes already received.
        parser_.emplace();
        parser_->body_limit(t_.options.maxBodyBytes);
        if (startDeadline) Lowest().expires_after(t_.options.requestDeadline);
        http::async_read_header(stream_, buffer_, *parser_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            self->OnHeader(ec);
        });
    }

    void OnHeader(beast::error_code ec) {
        // A failed header skips the "100 Continue" below, so the client is not invited to send a
        // body that will not be read.
        if (ec) return OnRead(ec);
        if (SameText(View(parser_->get()[http::field::expect]), "100-continue")) {
            // The client waits for leave to send its body.
            auto cont = std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
            // The write refers to the message until it completes, so the lambda holds a share of
            // it. The body is read only afterwards, which keeps this write from overlapping the
            // later answer.
            http::async_write(stream_, *cont, [self = this->shared_from_this(), cont](beast::error_code e, std::size_t) {
                if (e) return;
                self->ReadBody();
            });
            return;
        }
        ReadBody();
    }

    void ReadBody() {
        http::async_read(stream_, buffer_, *parser_,
                         [self = this->shared_from_this()](beast::error_code ec, std::size_t) { self->OnRead(ec); });
    }

    // End of every read, good or failed. An oversized or malformed request still goes to the
    // handler, marked with refusal 413 or 400, so that the handler shapes that answer too; a lost
    // or timed-out connection just ends.
    void OnRead(beast::error_code ec) {
        HttpRequest request;
        request.remoteAddress = remote_;
        if (ec == http::error::body_limit) {
            request.refusal = 413;
        } else if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == net::error::operation_aborted ||
                   ec == net::error::connection_reset || ec == net::error::eof || ec == net::ssl::error::stream_truncated ||
                   ec == http::error::partial_message) {
            return;  // gone, or too slow: nothing to answer
        } else if (ec) {
            request.refusal = 400;
        }
        // Stays false for a refused request: the rest of its bytes may still be on the way, so the
        // start of a next request could not be found.
        keepAlive_ = false;
        if (parser_->is_header_done()) {
            const auto& m = parser_->get();
            request.method = std::string(View(m.method_string()));
            const std::string_view target(m.target().data(), m.target().size());
            // The target is split before decoding, so "/a%3Fb?c=1" gives the path "/a?b" and the
            // parameter c=1. In the path a '+' stays a plus; in the query it is a space.
            const std::size_t q = target.find('?');
            request.path = Decode(target.substr(0, q), false);
            if (q != std::string_view::npos) ParseFields(target.substr(q + 1), request.params);
            for (const auto& field : m) request.headers.emplace_back(std::string(View(field.name_string())), std::string(View(field.value())));
            if (!ec) {
                request.body = m.body();
                keepAlive_ = m.keep_alive();
                const std::string type = request.Header("Content-Type");
                // A prefix test, because a charset may follow the type. Form fields join the
                // query's in the same map, so Param finds either.
                if (type.rfind("application/x-www-form-urlencoded", 0) == 0) ParseFields(request.body, request.params);
            }
        }
        // The connection waits without a deadline while its call runs: the work is the server's.
        Lowest().expires_never();
        // The handler may block, which on an I/O thread would hold up other connections. Holding
        // self keeps the session alive meanwhile, and no read or write is pending on it until the
        // answer is posted.
        net::post(*t_.workers, [self = this->shared_from_this(), request = std::move(request)]() mutable {
            auto response = std::make_shared<HttpResponse>();
            try {
                // An exception must not leave a pool thread, as that would end the process. The
                // replacement also drops whatever the handler had already filled in.
                self->t_.handler(request, *response);
            } catch (...) {
                *response = HttpResponse{500, "text/plain", {}, "server error\n"};
            }
            // Back to the strand, since the stream must not be used from a worker thread.
            net::post(self->stream_.get_executor(), [self, response] { self->Write(*response); });
        });
    }

    // The response is a member because the asynchronous write uses it after this method returns;
    // `out` is copied and need only last for the call.
    void Write(const HttpResponse& out) {
        response_.emplace(static_cast<http::status>(out.status), 11);
        response_->set(http::field::content_type, beast::string_view(out.contentType.data(), out.contentType.size()));
        // Insert, unlike set, keeps repeated names, so two Set-Cookie headers both go out.
        for (const auto& [k, v] : out.headers) response_->insert(beast::string_view(k.data(), k.size()), beast::string_view(v.data(), v.size()));
        response_->body() = out.body;
        response_->keep_alive(keepAlive_);
        // Derives Content-Length from the body, so it has to follow the body's assignment.
        response_->prepare_payload();
        Lowest().expires_after(t_.options.requestDeadline);
        http::async_write(stream_, *response_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return;
            if (self->keepAlive_) return self->AwaitNext();
            self->Close();
        });
    }

    // Sends the end of the stream, then reads (and drops) what the client still sends for a
    // moment, so that an unread body does not reset the connection before the answer arrives.
    void Close() {
        // Set once for the whole closing, so a client that keeps sending cannot stretch it: Drain
        // does not renew the second.
        Lowest().expires_after(std::chrono::seconds(1));
        if constexpr (IsTls) {
            stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) {});
        } else {
            beast::error_code ec;
            Lowest().socket().shutdown(tcp::socket::shutdown_send, ec);
            Drain();
        }
    }

    // Each read overwrites the last, as the bytes are not wanted. At the end of the stream or the
    // deadline no new read starts, the last reference goes, and the socket closes with the
    // session.
    void Drain() {
        Lowest().async_read_some(net::buffer(scratch_), [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            if (!ec) self->Drain();
        });
    }

    HttpTransport::Impl& t_;
    Stream stream_;
    std::string remote_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::optional<http::response<http::string_body>> response_;
    bool keepAlive_ = false;
    char scratch_[1024];
};

} // namespace

// Keeps one accept outstanding and renews it after each connection. Every socket gets a strand of
// its own, so its handlers never overlap although several threads run the io_context.
void HttpTransport::Impl::Accept() {
    acceptor.async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
        // Ends the loop on shutdown; without this test a closed acceptor would be retried through
        // the pause below.
        if (ec == net::error::operation_aborted || !acceptor.is_open()) return;
        if (ec) {
            // Out of descriptors or memory: pause rather than spin; the backlog holds the rest.
            acceptPause.expires_after(std::chrono::milliseconds(100));
            acceptPause.async_wait([this](beast::error_code e) {
                if (!e) Accept();
            });
            return;
        }
        boost::system::error_code ignored;
        // Sends small answers at once instead of waiting to fill a packet. A failure costs only
        // speed, so it is ignored.
        socket.set_option(tcp::no_delay(true), ignored);
        if (tls) {
            std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(*this, std::move(socket), *tls)->Begin();
        } else {
            // The temporary pointer dies with this statement; from then on the handler started by
            // Begin owns the session.
            std::make_shared<Session<beast::tcp_stream>>(*this, std::move(socket))->Begin();
        }
        Accept();
    });
}

HttpTransport::HttpTransport(HttpOptions options, HttpHandler handler)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(handler))) {
    const HttpOptions& o = impl_->options;
    // Either path alone switches TLS on, so a half-filled setting fails here instead of quietly
    // serving plain HTTP.
    if (!o.tlsCert.empty() || !o.tlsKey.empty()) {
        try {
            impl_->tls.emplace(net::ssl::context::tls_server);
            net::ssl::context& ctx = *impl_->tls;
            ctx.set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 | net::ssl::context::no_sslv3 |
                            net::ssl::context::no_tlsv1 | net::ssl::context::no_tlsv1_1 | net::ssl::context::single_dh_use);
            ctx.use_certificate_chain_file(o.tlsCert);
            ctx.use_private_key_file(o.tlsKey, net::ssl::context::pem);
            // Both files can load and still not belong together. The throw lands in the catch
            // below, which gives every TLS failure the same message.
            if (SSL_CTX_check_private_key(ctx.native_handle()) != 1) throw std::runtime_error("mismatch");
        } catch (const std::exception&) {
            throw std::runtime_error("the TLS certificate or key cannot be used");
        }
    }
}

HttpTransport::~HttpTransport() { Stop(); }

// Takes the first address the host resolves to. Each step runs only if the ones before it
// succeeded, so `ec` holds the first failure for the message. With port 0 the system picks one,
// which is why the port is read back from the socket.
int HttpTransport::Bind() {
    Impl& t = *impl_;
    const std::string where = t.options.host + ":" + std::to_string(t.options.port);
    boost::system::error_code ec;
    tcp::resolver resolver(t.ioc);
    const auto found = resolver.resolve(t.options.host, std::to_string(t.options.port), tcp::resolver::passive, ec);
    if (ec || found.empty()) throw std::runtime_error("cannot listen on " + where + ": the address cannot be resolved (" + ec.message() + ")");
    const tcp::endpoint endpoint = found.begin()->endpoint();
    t.acceptor.open(endpoint.protocol(), ec);
    // Must precede bind; it lets a restarted server take its port while old connections still
    // linger in TIME_WAIT.
    if (!ec) t.acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) t.acceptor.bind(endpoint, ec);
    // The system's backlog: a burst of connections waits in the kernel rather than being reset.
    if (!ec) t.acceptor.listen(SystemBacklog(), ec);
    if (ec) throw std::runtime_error("cannot listen on " + where + ": " + ec.message());
    return t.acceptor.local_endpoint().port();
}

// The order matters: the pool must exist before a session posts to it, and an accept must be
// pending before the threads start, since run() returns at once when there is no work. A second
// call does nothing, even after Stop.
void HttpTransport::Start() {
    Impl& t = *impl_;
    if (t.started) return;
    t.started = true;
    t.workers.emplace(static_cast<std::size_t>(std::max(1, t.options.workers)));
    t.Accept();
    for (int i = 0; i < std::max(1, t.options.ioThreads); ++i) t.threads.emplace_back([&t] { t.ioc.run(); });
}

// The I/O threads are joined first, so nothing else touches the acceptor when it is closed. The
// pool is joined last, as its tasks still use the handler. Must not be called from one of these
// threads, which would then wait for itself.
void HttpTransport::Stop() {
    Impl& t = *impl_;
    if (!t.started || t.stopped) return;
    t.stopped = true;
    t.ioc.stop();
    for (std::thread& thread : t.threads) thread.join();
    boost::system::error_code ignored;
    t.acceptor.close(ignored);
    // The calls under way finish; their answers have nowhere to go any more.
    t.workers->join();
}

std::string HttpTransport::ReloadCertificate() {
    Impl& t = *impl_;
    if (!t.tls) return "the server has no TLS listener";
    const std::string& cert = t.options.tlsCert;
    const std::string& key = t.options.tlsKey;
    // Tried on a context of its own first, so that a broken pair leaves the old one in use.
    SSL_CTX* probe = SSL_CTX_new(TLS_server_method());
    // The chain stops at the first failure, including a context that could not be made;
    // SSL_CTX_free accepts null, so no separate branch is needed.
    const bool usable = probe && SSL_CTX_use_certificate_chain_file(probe, cert.c_str()) == 1 &&
                        SSL_CTX_use_PrivateKey_file(probe, key.c_str(), SSL_FILETYPE_PEM) == 1 && SSL_CTX_check_private_key(probe) == 1;
    SSL_CTX_free(probe);
    if (!usable) return "the certificate " + cert + " or its key cannot be used; the old one stays";
    SSL_CTX* ctx = t.tls->native_handle();
    if (SSL_CTX_use_certificate_chain_file(ctx, cert.c_str()) != 1 || SSL_CTX_use_PrivateKey_file(ctx, key.c_str(), SSL_FILETYPE_PEM) != 1)
        return "the certificate " + cert + " could not be loaded";
    // An empty string means success, as the other returns give the reason for a failure.
    return {};
}

} // namespace skewer::backend
