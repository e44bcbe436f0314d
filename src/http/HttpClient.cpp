#include "http/Http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/App.hpp"
#include "types/Config.hpp"
#include "crypto/Crypto.hpp"
#include "types/Log.hpp"
#include "types/Statics.hpp"
#include "engine/Time.hpp"

namespace skewer {

namespace detail {
struct HttpTransfer {
    HttpClient::Impl* client = nullptr;
    CURL* easy = nullptr;  // null once the transfer has ended or was dropped
    curl_slist* headers = nullptr;
    std::string logUrl;    // without the query, which may carry tokens
    bool done = false;
    bool tooLarge = false;
    HttpResponse response;
    char errorBuffer[CURL_ERROR_SIZE] = {};
};
} // namespace detail

using detail::HttpTransfer;

namespace {

std::string WithoutQuery(const std::string& url) {
    const std::size_t cut = url.find_first_of("?#");
    return cut == std::string::npos ? url : url.substr(0, cut);
}

const char* MethodName(HttpMethod m) { return m == HttpMethod::Post ? "POST" : "GET"; }

} // namespace

std::string HttpResponse::text() const { return Crypto::ToValidUtf8(bytes); }

struct HttpClient::Impl {
    CURLM* multi = nullptr;
    CURLSH* share = nullptr;
    std::vector<std::shared_ptr<HttpTransfer>> transfers;
    std::string caFile;
    std::int64_t lastPolledFrame = -1;

    Impl() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        Open();
    }

    // The multi handle keeps the connection cache, the share handle the cookies. Both are made
    // anew between apps, so that no connection or cookie crosses from one app to the next.
    void Open() {
        multi = curl_multi_init();
        share = curl_share_init();
        // Everything runs on the main thread, so the share needs no lock callbacks.
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    }

    void Reset() {
        for (auto& t : transfers) Detach(*t, "the HTTP client was reset");
        transfers.clear();
        curl_multi_cleanup(multi);
        curl_share_cleanup(share);
        caFile.clear();
        lastPolledFrame = -1;
        Open();
    }

    // Ends the transfer's libcurl side; the handle then reads as done with `why` as its error.
    void Detach(HttpTransfer& t, const char* why) {
        if (t.easy) {
            curl_multi_remove_handle(multi, t.easy);
            curl_easy_cleanup(t.easy);
            t.easy = nullptr;
        }
        if (t.headers) {
            curl_slist_free_all(t.headers);
            t.headers = nullptr;
        }
        if (!t.done) {
            t.done = true;
            t.response.received = false;
            t.response.error = why;
        }
    }

    void Remove(HttpTransfer& t) {
        Detach(t, "cancelled");
        std::erase_if(transfers, [&t](const std::shared_ptr<HttpTransfer>& p) { return p.get() == &t; });
    }

    static std::size_t Write(char* data, std::size_t size, std::size_t count, void* user) {
        auto* t = static_cast<HttpTransfer*>(user);
        const std::size_t n = size * count;
        if (t->response.bytes.size() + n > MAX_REPLY_BYTES) {
            t->tooLarge = true;
            return 0;  // aborts the transfer with a write error
        }
        t->response.bytes.append(data, n);
        return n;
    }

    std::shared_ptr<HttpTransfer> Start(HttpRequestOptions& o) {
        auto t = std::make_shared<HttpTransfer>();
        t->client = this;
        t->logUrl = std::string(MethodName(o.method)) + " " + WithoutQuery(o.url);
        CURL* e = curl_easy_init();
        if (!e) {
            t->done = true;
            t->response.error = "no transfer could be created";
            return t;
        }
        t->easy = e;
        curl_easy_setopt(e, CURLOPT_URL, o.url.c_str());
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::Write);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(MAX_REPLY_BYTES));
        if (o.timeoutSeconds > 0) curl_easy_setopt(e, CURLOPT_TIMEOUT, static_cast<long>(o.timeoutSeconds));
        // Certificates: always verified, against the system store or the configured CA file.
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        std::string ca = caFile.empty() ? Config::Get("ca_file") : caFile;
        if (!ca.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, ca.c_str());
        // Cookies: the in-memory engine (an empty file name reads nothing), shared by all.
        curl_easy_setopt(e, CURLOPT_SHARE, share);
        curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");

        if (o.method == HttpMethod::Post) {
            curl_easy_setopt(e, CURLOPT_POST, 1L);
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(o.body.size()));
            curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, o.body.c_str());
            // libcurl would ask for "100-continue" on larger bodies and wait for the answer.
            t->headers = curl_slist_append(t->headers, "Expect:");
        } else {
            curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        }
        // One header of the caller's; for a POST it replaces libcurl's form content type.
        if (!o.header.empty()) t->headers = curl_slist_append(t->headers, o.header.c_str());
        if (t->headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);

        if (curl_multi_add_handle(multi, e) != CURLM_OK) {
            Detach(*t, "the transfer could not be started");
            return t;
        }
        transfers.push_back(t);
        return t;
    }

    void Finish(CURL* e, CURLcode result) {
        HttpTransfer* t = nullptr;
        curl_easy_getinfo(e, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
        if (!t) return;
        HttpResponse& r = t->response;
        if (result == CURLE_OK) {
            r.received = true;
            curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &r.status);
        } else {
            r.received = false;
            if (t->tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
                r.error = "reply over " + std::to_string(MAX_REPLY_BYTES) + " bytes";
                Log::Error("HTTP " + t->logUrl + ": " + r.error + ", cut off");
            } else {
                r.error = t->errorBuffer[0] ? t->errorBuffer : curl_easy_strerror(result);
                Log::Info("HTTP " + t->logUrl + " failed: " + r.error);
            }
            r.bytes.clear();
        }
        t->done = true;
        // The transfer stays in the list until its handle lets go; only libcurl's part ends here.
        Detach(*t, "");
        std::erase_if(transfers, [t](const std::shared_ptr<HttpTransfer>& p) { return p.get() == t; });
    }

    void Perform() {
        if (transfers.empty()) return;
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg == CURLMSG_DONE) Finish(msg->easy_handle, msg->data.result);
        }
    }
};

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {
    Statics::Register([this] { impl_->Reset(); });
}

HttpClient& HttpClient::Instance() {
    // Never destroyed: request handles in static storage may outlive any destruction order.
    static HttpClient* client = new HttpClient();
    return *client;
}

HttpRequest HttpClient::Send(HttpRequestOptions options) { return HttpRequest(impl_->Start(options)); }

void HttpClient::Poll() {
    const std::int64_t frame = Time::frameCount();
    if (App::current() && frame == impl_->lastPolledFrame) return;
    impl_->lastPolledFrame = frame;
    impl_->Perform();
}

void HttpClient::PollNow() { impl_->Perform(); }

std::size_t HttpClient::Pending() const { return impl_->transfers.size(); }

void HttpClient::SetCaFile(std::string path) { Instance().impl_->caFile = std::move(path); }

HttpRequest& HttpRequest::operator=(HttpRequest&& other) noexcept {
    if (this != &other) {
        Cancel();
        transfer_ = std::move(other.transfer_);
    }
    return *this;
}

HttpRequest::~HttpRequest() { Cancel(); }

bool HttpRequest::done() const { return transfer_ && transfer_->done; }

const HttpResponse& HttpRequest::response() const {
    static const HttpResponse none{false, "no request", 0, {}};
    return transfer_ ? transfer_->response : none;
}

void HttpRequest::Cancel() {
    if (!transfer_) return;
    if (transfer_->easy) transfer_->client->Remove(*transfer_);
    transfer_.reset();
}

} // namespace skewer
