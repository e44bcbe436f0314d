#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/GameCode.hpp"
#include "types/Statics.hpp"

namespace skewer {

// A multicast list of handlers. It starts with one handler that does nothing, so invoking it never
// fails for want of a listener. Invocation runs over a snapshot: a handler may add or remove
// handlers, or reset the event, while it runs. A handler that throws is logged and the others
// still run.
template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;
    struct Subscription {
        std::uint64_t id = 0;
        explicit operator bool() const { return id != 0; }
    };

    Event() { Reset(); }

    Subscription operator+=(Handler handler) { return Add(std::move(handler)); }
    void operator-=(Subscription subscription) { Remove(subscription); }

    Subscription Add(Handler handler) {
        Subscription subscription{nextId_++};
        handlers_.push_back({subscription.id, std::make_shared<Handler>(std::move(handler)), {}, false});
        return subscription;
    }
    // A subscription that ends with its owner: once the owner's life token is gone the handler is
    // never called again and is dropped at the next invocation. Components subscribe through
    // `Component::Subscribe`, so a scene built again does not pile up listeners on dead components.
    Subscription AddOwned(const std::shared_ptr<const bool>& ownerLife, Handler handler) {
        Subscription subscription{nextId_++};
        handlers_.push_back({subscription.id, std::make_shared<Handler>(std::move(handler)), ownerLife, true});
        return subscription;
    }
    void Remove(Subscription subscription) {
        std::erase_if(handlers_, [&](const Entry& e) { return e.id == subscription.id; });
    }

    template <class... CallArgs>
    void Invoke(CallArgs&&... args) {
        std::erase_if(handlers_, [](const Entry& e) { return e.owned && e.owner.expired(); });
        const std::vector<Entry> snapshot = handlers_;
        for (const Entry& entry : snapshot) {
            // An owner destroyed by an earlier handler of this same invocation hears nothing.
            if (entry.owned && entry.owner.expired()) continue;
            CallGameCode(nullptr, "an event handler", [&] { (*entry.handler)(args...); });
        }
    }

    // Back to the single do-nothing handler.
    void Reset() {
        handlers_.clear();
        handlers_.push_back({0, std::make_shared<Handler>([](Args...) {}), {}, false});
    }

    // Live handlers besides the do-nothing one.
    std::size_t ListenerCount() const {
        std::size_t live = 0;
        for (const Entry& e : handlers_)
            if (e.id != 0 && !(e.owned && e.owner.expired())) ++live;
        return live;
    }

private:
    struct Entry {
        std::uint64_t id;
        std::shared_ptr<Handler> handler;
        std::weak_ptr<const bool> owner;
        bool owned;
    };
    std::vector<Entry> handlers_;
    std::uint64_t nextId_ = 1;
};

// An event with static storage duration: it returns to its do-nothing handler when an app is torn
// down. Only declare these as static members or namespace-scope variables.
template <class... Args>
class StaticEvent : public Event<Args...> {
public:
    StaticEvent() {
        Statics::Register([this] { this->Reset(); });
    }
};

} // namespace skewer
