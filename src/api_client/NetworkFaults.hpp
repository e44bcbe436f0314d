#pragma once
#include <cstddef>
#include <functional>
#include <string>

#include "http/Http.hpp"

namespace skewer {

// Faults of the network between the game and its server, made on purpose: the drive interface
// plays a bad connection with them, and tests play a lossy network against the real server. Off
// unless set. The transport to the game server asks for the fate of each request as it sends it,
// in the order the game sends them, so a plan replays exactly.
class NetworkFaults {
public:
    enum class Fate {
        Deliver,      // as the network would
        LoseRequest,  // never reaches the server; the game hears that nothing came back
        LoseReply,    // the server gets it and answers; the answer never reaches the game
        TimeOut,      // the game gives up at once; the request still reaches the server after
    };
    // Decides the fate of each request from its endpoint (without the query).
    using Plan = std::function<Fate(const std::string& endpoint)>;

    // Every request's fate comes from `plan` until Clear.
    static void SetPlan(Plan plan);
    // The next `count` requests whose endpoint starts with `prefix` meet `fate`; the rest pass.
    static void FailNext(int count, Fate fate, const std::string& prefix = "");
    static void Clear();

    // Called by the transport, once per request.
    static Fate Next(const std::string& endpoint);
    // A request the game gave up on goes on to the server here.
    static void Adopt(HttpRequest request);
    // Requests given up on that have not ended yet (advancing them first).
    static std::size_t Stragglers();

    static const char* Name(Fate fate);
    // "deliver", "lose-request", "lose-reply", "time-out"; false for anything else.
    static bool Parse(const std::string& name, Fate& fate);
};

} // namespace skewer
