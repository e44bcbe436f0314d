#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "economy/AccountManager.hpp"
#include "economy/EnergyUIController.hpp"
#include "engine/Event.hpp"
#include "engine/Object.hpp"
#include "types/Decimal.hpp"
#include "protocol/AccountRecords.hpp"

namespace skewer {

class PopupManager;
class Text;
class UserHTTPService;

// The points controller: the single entry for every award of points, the owner of the balance and
// energy displays, the synchronisation of stored points with the server, and the username and
// referral requests.
//
// Where an award ends: a guest's go to the local points; a signed-in player's are registered at
// the server at once, or join the pending points when older pending points wait, when the server
// has not confirmed the sign-in in this run, or when the server cannot be reached. One unit of
// energy is spent for each award stored on the device; for a registered award the device takes
// the server's energy state.
//
// The home screen makes one per start. When created it subscribes (for as long as it lives) to the
// start-up events of AuthController (InitializePoints to OnSilentSignInCompleted, InitializeGuest
// to OnInitializedGuestWithConfig), to OnNewAccountConnected, OnAccountSignedOut and
// WithdrawUIController::OnWithdrawRequested. Answers from the server always apply their storage
// effects, also after this component has gone; only what they would show is then dropped.
class UserController : public Component {
public:
    using CompletedCallback = std::function<void(bool)>;
    using AccountCallback = std::function<void(bool, std::optional<User>)>;

    // Set in the scene; `popupManager` falls back to the scene's popup when not set.
    Ref<PopupManager> popupManager;
    Ref<Object> loadingObject;
    std::vector<Ref<Text>> pointsDisplays;
    // Found on the same object when the component is created unless the scene set them.
    Ref<EnergyUIController> energyUI;
    Ref<UserHTTPService> userService;
    // The full-screen loader, shown from creation until the balance is first displayed, and at
    // most SOLID_LOADER_MAX_SECONDS (in case no start-up event comes).
    Ref<Object> solid_loader;
    bool shouldDisableFullLoader = false;

    // A survey award reached the survey cap of the local or pending points.
    static inline StaticEvent<> OnSurveyReachedMaxPoints;
    // The end of every pending or offline points synchronisation, whatever its result, and a
    // newly connected account with points of its own while guest points wait.
    static inline StaticEvent<> OnAllowSurvey;

    // The one entry for every award. `adsProvider` is the network's name or empty, `eCPM` the
    // advertisement's or 0; `onCompleted`, when given, is called once with whether the points were
    // accepted.
    void registerPoints(int points, const std::string& adsProvider, const Decimal& eCPM, bool isSurvey,
                        CompletedCallback onCompleted = nullptr);

    // The guest start: the energy timer and the displays.
    void InitializeGuest();
    // The end of the silent sign-in: the energy timer, then the pending points are synchronised
    // when the sign-in was confirmed, else the displays refresh.
    void InitializePoints();
    // A guest has just connected an account: the guest's points go to a new or empty account once.
    void handleNewlyConnectedAccountPoints();
    // Energy display, every balance label, and the full-screen loader.
    void updatePointsDisplays();
    void syncPendingPoints();
    void syncOfflinePointsCall(PointsSyncDTO pointsData);
    // The points height the next submission claims: the stored one plus 1, or 1.
    static int GetPointsHeight();
    void setLoading(bool isLoading);

    // The recharge timer step: refills when the recharge time has come, announces the next refill
    // with a local notification while the pool is not full, and runs again one second after the
    // next recharge time. Each call replaces the pending run.
    void setRechargeEnergyIfNecessary();

    // Username and referral: the callback gets (true, the updated account) or (false, none) after
    // the player was told why; it is not called at all when no account is signed in.
    void setUsername(const std::string& username, AccountCallback completedCallback);
    void setReferral(const std::string& referralUsername, AccountCallback completedCallback);
    // True, after telling the player, when no account is signed in.
    bool hasAccountErrors();

    // The balance as the displays show it.
    static int Balance();

    static constexpr float SOLID_LOADER_MAX_SECONDS = 20;

protected:
    void OnCreate() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationFocus(bool focused) override;

private:
    // After a resume or a regained focus: refills what is due and refreshes the display.
    void CheckEnergyOnReturn();
    // What the first answer to an award's registration needs; the controller itself may have gone
    // by then.
    struct Award {
        int points = 0;
        bool isSurvey = false;
        std::string email;  // of the account that earned it
        CompletedCallback onCompleted;
    };
    // Sends a submission that has been written down; `award` for an award's first send.
    void Send(const PointsSubmission& submission, std::shared_ptr<Award> award);
    // Sends every submission of the account that is not out already; true when one was sent.
    bool SendWaitingSubmissions();
    static void OnSubmissionAnswer(Ref<UserController> self, const PointsSubmission& submission,
                                   const std::shared_ptr<Award>& award, const UserResponse& resp);
    // Stores an award as pending points and spends its unit, or tells of the cap.
    static PointsUpdateStatus StoreAsPending(UserController* self, int points, bool isSurvey);
    // Points of the account wait for the server (new pending points, a synchronisation, or an
    // award's registration without a verdict): a new award joins the pending points. Awards whose
    // registrations are out in this run do not hold the next one back.
    static bool PointsWaitForServer();

    void ShowInfo(const std::string& title, const std::string& body, bool happy = false);
    void BeginLoading();
    void EndLoading();
    void HideSolidLoader();

    CallHandle rechargeCall_;
    int loadingCount_ = 0;
    bool nameRequestOut_ = false;  // a username or referral request is out
};

} // namespace skewer
