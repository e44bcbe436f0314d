#include "economy/UserController.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <utility>

#include "accounts/AuthController.hpp"
#include "economy/SettingsInForce.hpp"
#include "engine/App.hpp"
#include "engine/ui/Ui.hpp"
#include "types/Log.hpp"
#include "types/Statics.hpp"
#include "api_client/BrimoGamesConstants.hpp"
#include "api_client/UserHTTPService.hpp"
#include "shell/NotificationController.hpp"
#include "shell/PopupManager.hpp"
#include "protocol/StringUtils.hpp"
#include "withdraw/WithdrawUIController.hpp"
#include "protocol/FailureCodes.hpp"

namespace skewer {

namespace {

const std::string MAX_POINTS_TITLE = "Maximum points reached";
const std::string MAX_LOCAL_POINTS_BODY =
    "Congratulations! To collect more points, sync your progress between games and cash out, you need to sign in "
    "or create an account!";
const std::string MAX_PENDING_POINTS_BODY =
    "Our services are unavailable. A backup cloud is used to store the points you earned, but the maximum amount of "
    "cloud-stored points for this game has been reached. You can play one of our other games in the meantime.";
const std::string OOPS = "Oops..";
const std::string SUBMIT_FAILED_BODY = "An unknown error occurred while submitting your points. Please try again later.";
const std::string NOT_SIGNED_IN_BODY = "You must be signed in to perform this request!";
const std::string NO_CONNECTION_BODY = "We could not connect to the servers. Check your connection or try again later.";
const std::string UNKNOWN_REQUEST_ERROR_BODY =
    "An unknown error occurred while processing your request. Please try again later.";
const std::string USERNAME_RULES_BODY =
    "Usernames are between 6 and 12 characters. You are allowed to use numbers, letters, '-' and '_'.";
const std::string OWN_REFERRAL_BODY = "You cannot use your own username as your referral.";

const std::string NETWORK_ERROR = "NETWORK_ERROR";
const std::string UNKNOWN_ERROR = "UNKNOWN_ERROR";
const std::string USER_NOT_SIGNED_IN = failure::USER_NOT_SIGNED_IN;

// Submissions out in this run, by SyncGUID: sending again what is out already would only make
// the server answer twice.
std::set<std::string> submissionsOut;
// A start-up is sending the submissions that waited: the new pending points follow once none is
// left, so that an account's guest upload is counted before anything else of it.
bool pendingFollowsSubmissions = false;
const bool STATE_RESET = (Statics::Register([] {
                              submissionsOut.clear();
                              pendingFollowsSubmissions = false;
                          }),
                          true);

// Saturates instead of wrapping: 3,000,000,000 becomes 2,147,483,647.
int ClampToInt(std::int64_t v) {
    return static_cast<int>(
        std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// A failure without a message gives the empty code, which KeepsSyncedPoints counts as no verdict
// and the popup tables answer with their general text.
std::string CodeOf(const UserResponse& resp) { return resp.ErrorMessage.value_or(""); }

enum class Verdict { Counted, Refused, None };

// What the server said about a submission. No reply, an unreadable one or a failure without a
// code is no verdict: the submission is kept and sent again under its SyncGUID, which the server
// never counts twice. A synchronisation also waits on "USER_NOT_SIGNED_IN" (the session is
// renewed at the next start) and a guest upload on "NO_ENERGY"; an award's registration refused
// for the session is dropped with the "Oops.." popup.
Verdict VerdictOf(const PointsSubmission& s, const UserResponse& resp) {
    if (resp.Succeeded) return Verdict::Counted;
    const std::string code = CodeOf(resp);
    if (code.empty() || code == NETWORK_ERROR || code == UNKNOWN_ERROR) return Verdict::None;
    if (!s.isAward && code == USER_NOT_SIGNED_IN) return Verdict::None;
    if (s.record.IsSyncingGuestPoints && code == failure::NO_ENERGY) return Verdict::None;
    return Verdict::Refused;
}

std::string Describe(const PointsSubmission& s) {
    return std::string(s.isAward ? "award" : s.record.IsSyncingGuestPoints ? "guest upload" : "pending synchronisation") +
           " " + s.record.SyncGUID.value_or("") + " of " + s.record.UserEmail.value_or("") + " (" +
           std::to_string(s.record.Points) + " points, " + std::to_string(s.record.SurveyPoints) + " survey points)";
}

// Takes the server's account from a points answer, unless the answer was overtaken by a later
// one: a lower points height than the device's is older news (answers to requests out at the same
// time may come in any order).
void TakeServerAccount(const UserResponse& resp) {
    const std::optional<User> stored = AccountManager::GetAccount();
    if (stored && stored->gameData && resp.GameUserData &&
        resp.GameUserData->PointsHeight < stored->gameData->PointsHeight) {
        Log::Info("a points answer of height " + std::to_string(resp.GameUserData->PointsHeight) +
                  " came after one of height " + std::to_string(stored->gameData->PointsHeight) + "; the later is kept");
        return;
    }
    AccountManager::UpdateAccount(resp.User, resp.GameUserData);
}

// The sizes are compared first because this form of std::equal reads as many characters from `b`
// as `a` has. The casts are needed because tolower is undefined for a negative char.
bool EqualsIgnoreCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

struct PopupText {
    std::string title;
    std::string body;
};

PopupText UsernameFailure(const std::string& code) {
    if (code == failure::INVALID_USERNAME) return {"Username is invalid", USERNAME_RULES_BODY};
    if (code == failure::USERNAME_ALREADY_SET)
        return {"Username already set", "You have already created your username. You cannot reset it."};
    if (code == failure::USERNAME_TAKEN)
        return {"Username already taken",
                "The username you have typed already belongs to a different account. The username must be unique!"};
    if (code == USER_NOT_SIGNED_IN) return {OOPS, NOT_SIGNED_IN_BODY};
    if (code == NETWORK_ERROR) return {OOPS, NO_CONNECTION_BODY};
    return {OOPS, UNKNOWN_REQUEST_ERROR_BODY};
}

PopupText ReferralFailure(const std::string& code) {
    if (code == failure::SELF_REFERRAL_ERROR) return {OOPS, OWN_REFERRAL_BODY};
    if (code == failure::REFERRAL_ALREADY_SET)
        return {"Referral already set", "You have already set your referral. It cannot be changed."};
    if (code == failure::INVALID_REFERRAL_REQUESTED)
        return {"User not found",
                "The requested referral user does not exist. Please check the referral username and try again."};
    if (code == failure::INVALID_REFERRAL) return {"Invalid referral username", USERNAME_RULES_BODY};
    if (code == USER_NOT_SIGNED_IN) return {OOPS, NOT_SIGNED_IN_BODY};
    if (code == NETWORK_ERROR) return {OOPS, NO_CONNECTION_BODY};
    return {OOPS, UNKNOWN_REQUEST_ERROR_BODY};
}

} // namespace

void UserController::OnCreate() {
    (void)STATE_RESET;
    if (!energyUI) energyUI = object().GetComponent<EnergyUIController>();
    if (!userService) userService = object().GetComponent<UserHTTPService>();
    if (Object* loader = solid_loader.get()) loader->SetActive(true);
    // From now on the next updatePointsDisplays takes the loader down, so it disappears together
    // with the first balance written and not merely when an event arrives.
    shouldDisableFullLoader = true;
    // Without a start-up event (a sign-in that never ends) the loader would cover the screen for good.
    Invoke([this] { HideSolidLoader(); }, SOLID_LOADER_MAX_SECONDS);

    // These handlers may capture a plain `this` because the subscriptions end with the component.
    // Request callbacks can outlive it and therefore capture a Ref.
    Subscribe(AuthController::OnSilentSignInCompleted, [this] { InitializePoints(); });
    Subscribe(AuthController::OnInitializedGuestWithConfig, [this] { InitializeGuest(); });
    Subscribe(AuthController::OnNewAccountConnected, [this] { handleNewlyConnectedAccountPoints(); });
    Subscribe(AuthController::OnAccountSignedOut, [this] { updatePointsDisplays(); });
    Subscribe(WithdrawUIController::OnWithdrawRequested, [this] { updatePointsDisplays(); });
}

// ---- awards ----

void UserController::registerPoints(int points, const std::string& adsProvider, const Decimal& eCPM, bool isSurvey,
                                    CompletedCallback onCompleted) {
    auto done = [&onCompleted](bool accepted) {
        if (onCompleted) onCompleted(accepted);
    };
    if (points <= 0 || eCPM.IsNegative() || !AccountManager::HasEnergy()) {
        done(false);
        return;
    }
    // In 64 bits: a cap from the server times the survey multiplier may pass the int range. A cap
    // of 0 or less takes nothing, and an award of nothing is refused like one of 0 points.
    const std::int64_t cap = static_cast<std::int64_t>(SettingsInForce().MAX_POINTS_PER_UPDATE) *
                             (isSurvey ? BrimoGamesConstants::MAX_SURVEY_POINTS_PER_UPDATE_MULTIPLIER : 1);
    const int amount = ClampToInt(std::min<std::int64_t>(points, cap));
    if (amount <= 0) {
        done(false);
        return;
    }

    BeginLoading();
    PointsUpdateStatus status;
    if (AccountManager::isGuest()) {
        status = AccountManager::UpdateLocalPoints(amount, isSurvey);
        if (status == PointsUpdateStatus::MAX_REACHED) {
            ShowInfo(MAX_POINTS_TITLE, MAX_LOCAL_POINTS_BODY, true);
            if (isSurvey) OnSurveyReachedMaxPoints.Invoke();
        } else {
            AccountManager::UseEnergy();
            setRechargeEnergyIfNecessary();
        }
    } else if (!AccountManager::HasActiveSessionSignIn() || PointsWaitForServer()) {
        // The server is not asked while older points wait, nor before it has confirmed the sign-in
        // in this run (it would refuse the award and the points would be lost).
        status = StoreAsPending(this, amount, isSurvey);
    } else {
        const std::optional<User> account = AccountManager::GetAccount();
        UserHTTPService* service = userService.get();
        if (!service) Log::Error("the points controller has no user service; the award is kept as pending points");
        if (account && service) {
            const PointsSubmission submission{
                true, UserHTTPService::AwardRecord(amount, isSurvey, account->Email.value_or(""), GetPointsHeight(),
                                                   adsProvider, eCPM)};
            // Written down before it is sent: whatever happens to the request or the app, it is
            // sent again until the server has answered.
            AccountManager::RecordSubmission(submission);
            Send(submission, std::make_shared<Award>(Award{amount, isSurvey, account->Email.value_or(""), std::move(onCompleted)}));
            return;
        }
        status = StoreAsPending(this, amount, isSurvey);
    }
    done(status == PointsUpdateStatus::COMPLETED);
    updatePointsDisplays();
    EndLoading();
}

PointsUpdateStatus UserController::StoreAsPending(UserController* self, int points, bool isSurvey) {
    const PointsUpdateStatus status = AccountManager::UpdatePendingPoints(points, isSurvey);
    if (status == PointsUpdateStatus::MAX_REACHED) {
        if (isSurvey)
            OnSurveyReachedMaxPoints.Invoke();
        else if (self)
            self->ShowInfo(MAX_POINTS_TITLE, MAX_PENDING_POINTS_BODY);
    } else {
        AccountManager::UseEnergy();
        if (self) self->setRechargeEnergyIfNecessary();
    }
    return status;
}

bool UserController::PointsWaitForServer() {
    if (AccountManager::GetPendingPoints().GetTotalPoints() > 0) return true;
    for (const PointsSubmission& s : AccountManager::GetAccountSubmissions())
        if (!s.isAward || !submissionsOut.count(s.record.SyncGUID.value_or(""))) return true;
    return false;
}

void UserController::Send(const PointsSubmission& submission, std::shared_ptr<Award> award) {
    UserHTTPService* service = userService.get();
    if (!service) {
        Log::Error("the points controller has no user service; the " + Describe(submission) + " waits");
        return;
    }
    submissionsOut.insert(submission.record.SyncGUID.value_or(""));
    auto handler = [self = Ref<UserController>(this), submission, award](UserResponse resp) {
        OnSubmissionAnswer(self, submission, award, resp);
    };
    if (submission.isAward)
        service->RegisterRecord(submission.record, std::move(handler));
    else
        service->SyncOfflinePoints(submission.record, std::move(handler));
}

bool UserController::SendWaitingSubmissions() {
    if (AccountManager::isGuest() || !AccountManager::HasActiveSessionSignIn()) return false;
    bool sent = false;
    for (const PointsSubmission& s : AccountManager::GetAccountSubmissions()) {
        if (submissionsOut.count(s.record.SyncGUID.value_or(""))) continue;
        Log::Info("sending again the " + Describe(s));
        Send(s, nullptr);
        sent = true;
    }
    return sent;
}

void UserController::OnSubmissionAnswer(Ref<UserController> self, const PointsSubmission& submission,
                                        const std::shared_ptr<Award>& award, const UserResponse& resp) {
    const std::string guid = submission.record.SyncGUID.value_or("");
    submissionsOut.erase(guid);
    UserController* c = self.get();
    const Verdict verdict = VerdictOf(submission, resp);
    if (verdict == Verdict::Counted) {
        // The server's balance, energy, recharge time and points height replace the device's copy.
        AccountManager::RemoveSubmission(guid);
        TakeServerAccount(resp);
        if (c) c->setRechargeEnergyIfNecessary();
    } else if (verdict == Verdict::Refused) {
        AccountManager::RemoveSubmission(guid);
        Log::Info("the server refused the " + Describe(submission) + " (" + CodeOf(resp) + "); it is dropped");
    } else {
        Log::Info("the " + Describe(submission) + " got no verdict (" + CodeOf(resp) + "); it is sent again later");
    }
    if (award) {
        if (award->onCompleted) award->onCompleted(verdict == Verdict::Counted);
        if (verdict == Verdict::None) {
            // Kept on the device like pending points, it costs its unit here, but only of the
            // account that earned it.
            const std::optional<User> account = AccountManager::GetAccount();
            if (account && account->Email.value_or("") == award->email) {
                AccountManager::UseEnergy();
                if (c) c->setRechargeEnergyIfNecessary();
            }
        } else if (verdict == Verdict::Refused && c) {
            c->ShowInfo(OOPS, SUBMIT_FAILED_BODY);
        }
    }
    // A start-up's new pending points go once every submission of the account has a verdict.
    if (pendingFollowsSubmissions && verdict != Verdict::None && c && AccountManager::GetAccountSubmissions().empty()) {
        pendingFollowsSubmissions = false;
        c->syncPendingPoints();
    }
    if (c) c->updatePointsDisplays();
    if (!submission.isAward) OnAllowSurvey.Invoke();
    if (award && c) c->EndLoading();
}

// ---- start-up and synchronisation ----

void UserController::InitializeGuest() {
    setRechargeEnergyIfNecessary();
    updatePointsDisplays();
}

void UserController::InitializePoints() {
    setRechargeEnergyIfNecessary();
    if (AccountManager::isGuest() || !AccountManager::HasActiveSessionSignIn()) {
        updatePointsDisplays();
        return;
    }
    // What got no verdict before (also in an earlier run, or before a sign-out) goes first.
    if (SendWaitingSubmissions()) {
        pendingFollowsSubmissions = true;
        updatePointsDisplays();
        return;
    }
    if (AccountManager::GetPendingPoints().GetTotalPoints() == 0) {
        updatePointsDisplays();
        return;
    }
    syncPendingPoints();
}

void UserController::syncPendingPoints() {
    if (AccountManager::isGuest() || !AccountManager::HasActiveSessionSignIn()) return;
    if (AccountManager::GetPendingPoints().GetTotalPoints() == 0) return;
    if (!userService) {
        Log::Error("the points controller has no user service; pending points wait");
        updatePointsDisplays();
        return;
    }
    if (std::optional<PointsSubmission> submission = AccountManager::TakePendingPointsForSync(GetPointsHeight()))
        Send(*submission, nullptr);
}

void UserController::handleNewlyConnectedAccountPoints() {
    if (AccountManager::isGuest()) return;
    setRechargeEnergyIfNecessary();
    // A new or empty account takes the guest's points (written down as its upload when the
    // account was stored, or now).
    if (AccountManager::MoveGuestPointsToAccount()) {
        syncOfflinePointsCall(AccountManager::GetLocalPoints());
        return;
    }
    if (AccountManager::GetLocalPoints().GetTotalPoints() == 0) {
        updatePointsDisplays();
        return;
    }
    // An account with points of its own does not take the guest's; they stay the guest's.
    updatePointsDisplays();
    OnAllowSurvey.Invoke();
}

// The guest upload is the submission that MoveGuestPointsToAccount wrote down; the record given
// is not needed beyond that.
void UserController::syncOfflinePointsCall(PointsSyncDTO /*pointsData*/) {
    if (AccountManager::isGuest() || !AccountManager::HasActiveSessionSignIn()) return;
    if (!userService) {
        Log::Error("the points controller has no user service; guest points wait");
        updatePointsDisplays();
        return;
    }
    if (!SendWaitingSubmissions()) updatePointsDisplays();
}

// A stored height of 7 claims 8, while a missing, zero or negative one claims 1. The sum is made
// in 64 bits, so the largest int stays as it is instead of overflowing.
int UserController::GetPointsHeight() {
    if (AccountManager::isGuest()) return 1;
    const std::optional<User> account = AccountManager::GetAccount();
    if (!account || !account->gameData || account->gameData->PointsHeight <= 0) return 1;
    return ClampToInt(static_cast<std::int64_t>(account->gameData->PointsHeight) + 1);
}

// ---- displays ----

int UserController::Balance() {
    if (AccountManager::isGuest()) return AccountManager::GetLocalPoints().GetTotalPoints();
    const std::optional<User> account = AccountManager::GetAccount();
    // Submissions without a verdict are shown as the player's until the server has answered.
    const std::int64_t balance = static_cast<std::int64_t>(account ? account->GamePoints : 0) +
                                 AccountManager::GetPendingPoints().GetTotalPoints();
    return ClampToInt(balance + AccountManager::SubmittedPointsTotal());
}

void UserController::updatePointsDisplays() {
    if (EnergyUIController* ui = energyUI.get()) ui->UpdateUserEnergy();
    const std::string text = std::to_string(Balance());
    for (const Ref<Text>& label : pointsDisplays)
        if (Text* t = label.get()) t->SetText(text);
    if (shouldDisableFullLoader) HideSolidLoader();
}

void UserController::HideSolidLoader() {
    // Reached from the first refresh and from the time limit, in either order; hiding the loader
    // again changes nothing.
    if (Object* loader = solid_loader.get()) loader->SetActive(false);
}

void UserController::setLoading(bool isLoading) {
    if (Object* mark = loadingObject.get()) mark->SetActive(isLoading);
}

// Several requests may be out at once; the mark stays until the last has been answered.
void UserController::BeginLoading() {
    ++loadingCount_;
    setLoading(true);
}

// With two requests out, the first answer lowers the count from 2 to 1 and the mark stays; the
// second reaches 0 and hides it. The guard matters because from -1 the next pair of calls would
// end at -1 again and leave the mark on.
void UserController::EndLoading() {
    if (loadingCount_ > 0) --loadingCount_;
    if (loadingCount_ == 0) setLoading(false);
}

void UserController::ShowInfo(const std::string& title, const std::string& body, bool happy) {
    // The reference set in the scene wins over the shared instance. With neither, the title is
    // logged and the caller carries on, so completion callbacks still run.
    PopupManager* popup = popupManager ? popupManager.get() : PopupManager::instance;
    if (!popup) {
        Log::Error("no popup to tell the player: " + title);
        return;
    }
    popup->ShowPopup(PopupType::Info, title, body, nullptr, nullptr, nullptr, nullptr, nullptr,
                     happy ? IconStyle::HAPPY : IconStyle::NONE);
}

// ---- energy ----

// The game-time timer does not run while the app is suspended, and the wall clock may have jumped:
// coming back checks the energy at once.
void UserController::OnApplicationPause(bool paused) {
    // Resume and focus share one check, which may safely run twice in a row: it replaces the
    // pending timer and refills only what is due.
    if (!paused) CheckEnergyOnReturn();
}

void UserController::OnApplicationFocus(bool focused) {
    if (focused) CheckEnergyOnReturn();
}

void UserController::CheckEnergyOnReturn() {
    // The handle is empty until setRechargeEnergyIfNecessary has first run. Before that, a due
    // refill is applied without starting the timer or sending a notification.
    if (rechargeCall_) {
        setRechargeEnergyIfNecessary();  // re-armed for what is left by the wall clock
    } else {
        AccountManager::RefillEnergyIfDue();
    }
    if (EnergyUIController* ui = energyUI.get()) ui->UpdateUserEnergy();
}

void UserController::setRechargeEnergyIfNecessary() {
    if (rechargeCall_) CancelInvoke(rechargeCall_);
    rechargeCall_ = {};

    // The label follows at once: a refill may also have come with any earlier read of the energy,
    // and the server's answers change it too.
    AccountManager::RefillEnergyIfDue();
    if (EnergyUIController* ui = energyUI.get()) ui->UpdateUserEnergy();
    const std::int64_t s = static_cast<std::int64_t>(AccountManager::GetEnergySecondsToRecharge()) + 1;
    if (AccountManager::GetEnergy() < BrimoGamesConstants::MAX_ENERGY) {
        NotificationController::SendNotification(BrimoGamesConstants::EnergyNotificationTitle,
                                                 BrimoGamesConstants::EnergyNotificationBody,
                                                 TimeSpan(s * TimeSpan::TICKS_PER_SECOND), NotificationTopic::Energy,
                                                 std::nullopt, false);
    }
    rechargeCall_ = Invoke([this] { setRechargeEnergyIfNecessary(); }, static_cast<float>(s));
}

// ---- username and referral ----

bool UserController::hasAccountErrors() {
    // Both conditions are needed, since a player who is not a guest may still have no account
    // record to work on.
    if (!AccountManager::isGuest() && AccountManager::GetAccount()) return false;
    ShowInfo(OOPS, NOT_SIGNED_IN_BODY);
    return true;
}

void UserController::setUsername(const std::string& username, AccountCallback completedCallback) {
    // A second tap while the first request is out would only send it again.
    if (nameRequestOut_) return;
    if (hasAccountErrors()) return;
    if (!StringUtils::IsValidUsername(username)) {
        ShowInfo("Username is invalid", USERNAME_RULES_BODY);
        if (completedCallback) completedCallback(false, std::nullopt);
        return;
    }
    UserHTTPService* service = userService.get();
    if (!service) {
        Log::Error("the points controller has no user service");
        ShowInfo(OOPS, UNKNOWN_REQUEST_ERROR_BODY);
        if (completedCallback) completedCallback(false, std::nullopt);
        return;
    }
    BeginLoading();
    nameRequestOut_ = true;
    service->SetUsername(username, [self = Ref<UserController>(this), cb = std::move(completedCallback)](UserResponse resp) {
        if (UserController* c = self.get()) {
            c->nameRequestOut_ = false;
            c->EndLoading();
        }
        if (resp.Succeeded) {
            // No game data: the device keeps its energy and points height.
            AccountManager::UpdateAccount(resp.User, std::nullopt);
            if (cb) cb(true, AccountManager::GetAccount());
            return;
        }
        if (UserController* c = self.get()) {
            const PopupText text = UsernameFailure(CodeOf(resp));
            c->ShowInfo(text.title, text.body);
        }
        if (cb) cb(false, std::nullopt);
    });
}

void UserController::setReferral(const std::string& referralUsername, AccountCallback completedCallback) {
    if (nameRequestOut_) return;
    if (hasAccountErrors()) return;
    auto refuse = [&](const std::string& title, const std::string& body) {
        ShowInfo(title, body);
        if (completedCallback) completedCallback(false, std::nullopt);
    };
    if (!StringUtils::IsValidUsername(referralUsername)) {
        refuse("Invalid referral username", USERNAME_RULES_BODY);
        return;
    }
    const std::optional<User> account = AccountManager::GetAccount();
    const std::string own = account ? account->Username.value_or("") : "";
    if (!own.empty() && EqualsIgnoreCase(own, referralUsername)) {
        refuse(OOPS, OWN_REFERRAL_BODY);
        return;
    }
    UserHTTPService* service = userService.get();
    if (!service) {
        Log::Error("the points controller has no user service");
        refuse(OOPS, UNKNOWN_REQUEST_ERROR_BODY);
        return;
    }
    BeginLoading();
    nameRequestOut_ = true;
    service->SetReferral(referralUsername, [self = Ref<UserController>(this), cb = std::move(completedCallback)](UserResponse resp) {
        if (UserController* c = self.get()) {
            c->nameRequestOut_ = false;
            c->EndLoading();
        }
        if (resp.Succeeded) {
            AccountManager::UpdateAccount(resp.User, std::nullopt);
            if (cb) cb(true, AccountManager::GetAccount());
            return;
        }
        if (UserController* c = self.get()) {
            const PopupText text = ReferralFailure(CodeOf(resp));
            c->ShowInfo(text.title, text.body);
        }
        if (cb) cb(false, std::nullopt);
    });
}

} // namespace skewer
