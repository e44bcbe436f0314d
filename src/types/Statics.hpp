#pragma once
#include <functional>

namespace skewer {

// Every piece of static state (static events, static instance fields, static managers' caches)
// registers how to return to its initial value. Tearing an app down resets them all, so that a
// second app in the same process (every test builds one) inherits nothing.
class Statics {
public:
    static void Register(std::function<void()> reset);
    static void ResetAll();
};

} // namespace skewer
