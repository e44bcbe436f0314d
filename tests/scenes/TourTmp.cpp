/*
 * Lets the game play itself in a real window on a virtual X display and saves a picture the first
 * time certain moments are seen, asserting nothing. The drivers and the display are set up before
 * the backend opens its window. Each pass of the loop then runs one frame and looks at the
 * GamePlayManager's views and wheel. A flag for each moment keeps it from being pictured twice.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include "game/Circle.hpp"
#include "game/GameManager.hpp"
#include "game/GamePlayManager.hpp"
#include "platform/App.hpp"
#include "platform/Prefs.hpp"
#include "platform/Random.hpp"
#include "platform/sdl/SdlBackend.hpp"
#include "scenes/Autoplay.hpp"
#include "scenes/Scenes.hpp"
#include "sdl/XvfbDisplay.hpp"
namespace skewer {
TEST(Tour, Shots) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    testing::XvfbDisplay display;
    setenv("SDL_VIDEODRIVER", "x11", 1);
    App app(SdlBackend::Create(450, 800));
    Prefs::OpenInMemory();
    Random::InitState(3);
    RegisterScenes(app);
    EnableAutoplay(app, 3);
    app.LoadSceneNow("GameScene");
    bool offer=false, boss=false, intro=false, over=false, ad=false, blue=false;
    // At most 24000 passes, which is 400 seconds of game time at 60 frames a second, not counting
    // the extra frames run before some pictures.
    for (int i = 0; i < 60*400; ++i) {
        app.Frame(1.0 / 60);
        auto* g = GamePlayManager::instance;
        if (!g) continue;
        auto shot = [&](const char* n){ app.backend().Screenshot(app, std::string("/tmp/shots/") + n + ".png"); };
        // The extra frames let the view get further on before it is pictured: 20 here is a third
        // of a second.
        if (!offer && g->adsShowView->activeSelf() && g->continueButton->activeSelf()) { for(int k=0;k<20;k++) app.Frame(1.0/60); shot("offer"); offer=true; }
        if (!ad && app.Find("AdView")) { for(int k=0;k<10;k++) app.Frame(1.0/60); shot("ad"); ad=true; }
        if (!boss && g->bossFightEnd->activeSelf()) { for(int k=0;k<10;k++) app.Frame(1.0/60); shot("bossend"); boss=true; }
        if (!intro && g->bossFightStart->activeSelf()) { for(int k=0;k<30;k++) app.Frame(1.0/60); shot("intro"); intro=true; }
        if (!over && g->gameOverView->activeSelf()) { for(int k=0;k<10;k++) app.Frame(1.0/60); shot("over"); over=true; }
        if (!blue && skewer::GameManager::Stage()==7 && g->currentCircle && g->currentCircle->hitedKnife.size()>=2) { shot("blue"); blue=true; }
        static bool boss1=false; if (!boss1 && g->currentCircle && g->currentCircle->isBoss && g->currentCircle->hitedKnife.size()>=3) { shot("bosswheel"); boss1=true; }
        static bool burst=false; if (!burst && g->currentCircle && g->currentCircle->isReleasing()) { for(int k=0;k<12;k++) app.Frame(1.0/60); shot("burst"); burst=true; }
        // The boss wheel and burst pictures are not waited for: the tour ends once the other six
        // are taken.
        if (offer && boss && over && intro && ad && blue) break;
    }
    Prefs::Close();
}
}
