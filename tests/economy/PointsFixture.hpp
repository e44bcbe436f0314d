#pragma once
#include <optional>
#include <string>

#include "economy/AccountManager.hpp"
#include "economy/EconomyFixture.hpp"
#include "economy/EnergyUIController.hpp"
#include "economy/UserController.hpp"
#include "engine/ui/Ui.hpp"
#include "types/Config.hpp"
#include "api_client/UserHTTPService.hpp"
#include "shell/PopupManager.hpp"
#include "storage/EncryptedSave.hpp"
#include "support/Frames.hpp"
#include "support/IsolatedConfig.hpp"
#include "support/ServerStandIn.hpp"

namespace skewer::testing {

// The home screen's points object (the controller with its user service and energy display, a
// balance label, the loading mark, the full-screen loader and the popup) against the scriptable
// server, on the economy fixture's store and clock.
class PointsFixture : public EconomyFixture {
protected:
    static inline const std::string EMAIL = "player@example.com";
    static constexpr const char* REGISTER = "api/user/RegisterPoints";
    static constexpr const char* SYNC = "api/user/SyncOfflinePoints";

    void SetUp() override {
        EconomyFixture::SetUp();
        Listen();
    }

    void Listen() {
        Config::Set("request_timeout", "1");
        UserController::OnAllowSurvey += [this] { ++allowSurvey; };
        UserController::OnSurveyReachedMaxPoints += [this] { ++surveyMax; };
    }

    // The app stops (the process ends: nothing of it stays but the store) and starts again on the
    // same data folder with a new home screen.
    void Restart() {
        screen = nullptr;
        app.reset();
        Statics::ResetAll();
        Reopen();
        Config::Set("config_dir", config.dir());
        server.UseAsGameServer();
        Listen();
        MakeScreen();
    }

    // Builds the screen in a new app, or again in the same app (a return home: the earlier screen
    // is destroyed first).
    void MakeScreen() {
        if (!app) MakeApp();
        App& a = *app;
        if (screen) {
            a.Destroy(screen);
            a.AdvanceFrames(1);
        }
        screen = a.CreateObject("Home");
        Canvas* canvas = Ui::CreateCanvas(a, "Canvas");
        canvas->object().transform().SetParent(screen);
        balance = Ui::CreateText(canvas, "Balance", "", 40);
        energyLabel = Ui::CreateText(canvas, "Energy", "", 40);
        popup = PopupManager::Build(a, &canvas->object());
        loading = a.CreateObject("Loading", screen);
        loading->SetActive(false);
        solidLoader = a.CreateObject("SolidLoader", screen);
        solidLoader->SetActive(false);
        Object* o = a.CreateObject("UserController", screen);
        App::BuildScope scope(a);
        energyUI = o->AddComponent<EnergyUIController>();
        energyUI->textObjects.push_back(energyLabel);
        service = o->AddComponent<UserHTTPService>();
        controller = o->AddComponent<UserController>();
        controller->popupManager = popup;
        controller->pointsDisplays.push_back(balance);
        controller->loadingObject = loading;
        controller->solid_loader = solidLoader;
    }

    // A signed-in account; `active` is whether the server confirmed the sign-in in this run.
    void SignIn(int gamePoints = 0, int energy = 20, int height = 4, bool active = true,
                std::optional<std::string> username = "johndoe1") {
        User u;
        u.Email = EMAIL;
        u.Username = std::move(username);
        u.GamePoints = gamePoints;
        AccountManager::SetAccount(u, "email", GameUserData{energy, height, START.AddHours(6)});
        AccountManager::hasActiveSignIn = active;
    }

    // A fresh device for the next case of a table: no account and no points of anyone (a sign-out
    // alone keeps them).
    static void ForgetAccount() {
        AccountManager::RemoveAccount();
        AccountManager::DeleteLocalPoints();
        EncryptedSave::deleteKey(AccountManager::SUBMISSIONS_KEY);
    }

    // A successful UserResponse for the account, as the server sends it.
    static std::string Success(int gamePoints, int energy, int height) {
        UserResponse r;
        r.Succeeded = true;
        User u;
        u.Email = EMAIL;
        u.Username = "johndoe1";
        u.GamePoints = gamePoints;
        r.User = u;
        r.GameUserData = GameUserData{energy, height, START.AddHours(3)};
        return ToJson(r);
    }

    // An award and its callback's value, after the server's answer when a request went out.
    std::optional<bool> Award(int points, bool isSurvey = false, Decimal eCPM = Decimal(1),
                              const std::string& provider = "AdMob") {
        std::optional<bool> accepted;
        controller->registerPoints(points, provider, eCPM, isSurvey, [&](bool ok) {
            EXPECT_FALSE(accepted.has_value()) << "a second callback";
            accepted = ok;
        });
        RunFramesUntil(*app, [&] { return accepted.has_value(); });
        app->AdvanceFrames(3);
        return accepted;
    }

    // The points records the server received on `path`, decrypted.
    std::vector<PointsSyncDTO> Sent(const std::string& path) const {
        std::vector<PointsSyncDTO> out;
        for (const auto& r : server.Received(path))
            out.push_back(ParseJson<PointsSyncDTO>(r.body.value_or("")).value_or(PointsSyncDTO()));
        return out;
    }

    // Runs frames until `count` synchronisations have ended (OnAllowSurvey).
    bool WaitForSyncs(int count) {
        const bool ok = RunFramesUntil(*app, [&] { return allowSurvey >= count; });
        app->AdvanceFrames(3);
        return ok;
    }

    std::string PopupTitle() const { return popup->IsShown() ? popup->POPUP_TITLE->text : ""; }
    std::string PopupBody() const { return popup->IsShown() ? popup->POPUP_BODY->text : ""; }
    int StoredPending() const { return AccountManager::GetPendingPoints().GetTotalPoints(); }
    // The account's points that wait for the server: pending, or sent without a verdict.
    int Waiting() const { return StoredPending() + AccountManager::SubmittedPointsTotal(); }
    int StoredGamePoints() const {
        const std::optional<User> u = AccountManager::GetAccount();
        return u ? u->GamePoints : -1;
    }

    IsolatedConfig config;
    ServerStandIn server;
    Object* screen = nullptr;
    Text* balance = nullptr;
    Text* energyLabel = nullptr;
    PopupManager* popup = nullptr;
    Object* loading = nullptr;
    Object* solidLoader = nullptr;
    EnergyUIController* energyUI = nullptr;
    UserHTTPService* service = nullptr;
    UserController* controller = nullptr;
    int allowSurvey = 0;
    int surveyMax = 0;
};

} // namespace skewer::testing
