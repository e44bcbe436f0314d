#include "backends/sim/MessagingSim.hpp"

#include <cctype>

#include "engine/App.hpp"
#include "engine/GameCode.hpp"
#include "types/Guid.hpp"
#include "types/Log.hpp"

namespace skewer {

namespace {

// A token of the length and alphabet the real service uses, from the secure generator.
std::string NewToken() {
    std::string token;
    for (int i = 0; i < 5; ++i) {
        for (char c : Guid::NewGuid().ToString())
            if (c != '-') token += c;
        token += i == 0 ? ':' : '_';
    }
    token.pop_back();
    return token;
}

bool IsTokenText(const std::string& text) {
    if (text.empty() || text.size() > 4096) return false;
    for (char c : text)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == ':' || c == '_' || c == '-')) return false;
    return true;
}

} // namespace

// The dependency answer on the next frame, then the first token a moment later.
Task MessagingSim::Register(std::weak_ptr<MessagingSim> weak, std::function<void(MessagingDependencyStatus)> done,
                            MessagingDependencyStatus status, double delay) {
    co_await NextFrame{};
    if (weak.expired()) co_return;
    if (done) CallGameCode(nullptr, "a messaging callback", [&] { done(status); });
    if (status != MessagingDependencyStatus::Available) co_return;
    if (auto self = weak.lock()) self->registered_ = true;
    co_await RealSeconds(delay);
    if (auto self = weak.lock()) {
        const std::string token = self->token();
        self->TokenReceived.Invoke(token);
    }
}

MessagingSim::MessagingSim(KeptToken keptToken) : keptToken_(std::move(keptToken)) {}

const std::string& MessagingSim::token() {
    if (!token_.empty()) return token_;
    const std::optional<std::string> kept = keptToken_ ? keptToken_() : std::nullopt;
    if (kept && IsTokenText(*kept)) {
        token_ = *kept;
    } else {
        if (kept && !kept->empty()) Log::Error("the kept messaging token is damaged; a new one is made");
        token_ = NewToken();
    }
    return token_;
}

void MessagingSim::CheckAndFixDependenciesAsync(std::function<void(MessagingDependencyStatus)> done) {
    App* app = App::current();
    std::weak_ptr<MessagingSim> weak = weak_from_this();
    if (!app || weak.expired()) {
        // Without a frame loop (or an owner to guard the later deliveries) only the answer is given.
        Log::Error("the messaging stand-in runs without an app or an owner; it delivers no token");
        const auto answer = dependencyStatus == MessagingDependencyStatus::Available ? MessagingDependencyStatus::UnavailableOther
                                                                                    : dependencyStatus;
        if (done) CallGameCode(nullptr, "a messaging callback", [&] { done(answer); });
        return;
    }
    app->StartTask(Register(weak, std::move(done), dependencyStatus, tokenDelaySeconds));
}

void MessagingSim::RotateToken() {
    std::string fresh = NewToken();
    while (fresh == token_) fresh = NewToken();
    token_ = fresh;
    if (registered_) {
        const std::string current = token_;
        TokenReceived.Invoke(current);
    }
}

void MessagingSim::Receive(const MessagingMessage& message) { MessageReceived.Invoke(message); }

} // namespace skewer
