/*
 * Holds one shared fault setting and answers from it what should happen to a request. SetPlan and
 * FailNext write the setting and Next reads it, counting down as faults are used up. While a plan
 * is set it decides alone and the count stays untouched. Adopt keeps requests in the same state
 * until Stragglers finds them done.
 */
#include "api_client/NetworkFaults.hpp"

#include <utility>
#include <vector>

#include "types/Log.hpp"
#include "types/Statics.hpp"

namespace skewer {

namespace {

struct State {
    NetworkFaults::Plan plan;
    int count = 0;
    NetworkFaults::Fate fate = NetworkFaults::Fate::Deliver;
    std::string prefix;
    std::vector<HttpRequest> stragglers;
};

State& S() {
    static State* s = [] {
        // The reset assigns a new State into the same static object, so the pointer handed out by
        // S() stays valid across apps.
        static State state;
        // Between apps the connections go, and with them what was still on its way.
        Statics::Register([] { state = State{}; });
        return &state;
    }();
    return *s;
}

} // namespace

void NetworkFaults::SetPlan(Plan plan) { S().plan = std::move(plan); }

void NetworkFaults::FailNext(int count, Fate fate, const std::string& prefix) {
    State& s = S();
    s.count = count;
    s.fate = fate;
    s.prefix = prefix;
}

void NetworkFaults::Clear() {
    State& s = S();
    // Stragglers are kept: clearing the faults does not drop requests already adopted.
    s.plan = nullptr;
    s.count = 0;
}

NetworkFaults::Fate NetworkFaults::Next(const std::string& endpoint) {
    State& s = S();
    Fate fate = Fate::Deliver;
    if (s.plan) {
        fate = s.plan(endpoint);
    } else if (s.count > 0 && endpoint.rfind(s.prefix, 0) == 0) {
        --s.count;
        fate = s.fate;
    }
    if (fate != Fate::Deliver) Log::Info(std::string("network fault on purpose: ") + Name(fate) + " for " + endpoint);
    return fate;
}

void NetworkFaults::Adopt(HttpRequest request) {
    if (request) S().stragglers.push_back(std::move(request));
}

std::size_t NetworkFaults::Stragglers() {
    State& s = S();
    if (s.stragglers.empty()) return 0;
    HttpClient::Instance().PollNow();
    std::erase_if(s.stragglers, [](const HttpRequest& r) { return r.done(); });
    return s.stragglers.size();
}

const char* NetworkFaults::Name(Fate fate) {
    switch (fate) {
        case Fate::Deliver: return "deliver";
        case Fate::LoseRequest: return "lose-request";
        case Fate::LoseReply: return "lose-reply";
        case Fate::TimeOut: return "time-out";
    }
    return "deliver";
}

bool NetworkFaults::Parse(const std::string& name, Fate& fate) {
    for (Fate f : {Fate::Deliver, Fate::LoseRequest, Fate::LoseReply, Fate::TimeOut})
        if (name == Name(f)) {
            fate = f;
            return true;
        }
    return false;
}

} // namespace skewer
