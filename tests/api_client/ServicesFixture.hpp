#pragma once
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/App.hpp"
#include "prefs/Prefs.hpp"
#include "backends/headless/HeadlessBackend.hpp"
#include "types/Config.hpp"
#include "types/Statics.hpp"
#include "protocol/StringCipher.hpp"
#include "storage/TestSupport.hpp"
#include "support/Frames.hpp"
#include "support/IsolatedConfig.hpp"
#include "support/ServerStandIn.hpp"

namespace skewer::testing {

// A preference store on a real file, the pass phrase, the scriptable server as the game's server
// (with a one-second timeout for the replies that never come) and a headless app with one object
// for the services.
class ServicesFixture : public ::testing::Test {
protected:
    ServicesFixture() {
        StringCipher::passPhrase = "Services0test1phrase2cccccccccccccccccccccccccccccccccccccccc";
        if (!Prefs::Open(dir.File("prefs.db"))) std::abort();
        Config::Set("request_timeout", "1");
    }
    ~ServicesFixture() override {
        app.reset();
        Statics::ResetAll();
        StringCipher::passPhrase.clear();
    }

    // Runs frames until `got` holds a value, then a few more so that a second callback would show.
    template <class T> bool WaitFor(const std::optional<T>& got) {
        const bool ok = RunFramesUntil(*app, [&] { return got.has_value(); });
        app->AdvanceFrames(5);
        return ok;
    }

    IsolatedConfig config;
    TempDir dir;
    ServerStandIn server;
    std::unique_ptr<App> app = std::make_unique<App>(std::make_unique<HeadlessBackend>());
    Object* host = app->CreateObject("services");
};

} // namespace skewer::testing
