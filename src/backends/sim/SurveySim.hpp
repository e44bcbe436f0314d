#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/Object.hpp"
#include "services/Surveys.hpp"

namespace skewer {

// The survey service's stand-in: an offerwall that lists paid surveys with their rewards and
// lengths. In the window each row offers Complete, Reject and Leave (leaving a survey part-way is
// reported like a rejection), and Close shuts the offerwall. A completed or rejected survey leaves
// the list. Tests and the headless game drive the same operations directly; a completion can also
// be reported twice, as a faulty service might. Make it with std::make_shared.
class SurveySim : public SurveyService, public std::enable_shared_from_this<SurveySim> {
public:
    struct Survey {
        std::string id;
        int reward = 0;  // points
        int minutes = 0;
    };

    // The default list: three surveys of different rewards and lengths.
    SurveySim();

    void Initialize(const SurveyParams& params) override;
    void ShowOfferwall() override;
    void HideOfferwall() override;
    // Started, switched on and with at least one survey left.
    bool IsSurveyAvailable() override;

    std::vector<Survey> surveys;
    bool available = true;  // the service has surveys for this player at all

    // The player's actions on the survey at `index` of the list; false when there is none.
    // `reports` > 1 reports one completion several times.
    bool Complete(std::size_t index, int reports = 1);
    bool Reject(std::size_t index);
    bool Leave(std::size_t index);

    bool initialized() const { return initialized_; }
    int initializeCalls() const { return initializeCalls_; }
    const SurveyParams& params() const { return params_; }
    bool offerwallShown() const { return wall_.get() != nullptr; }
    Object* offerwall() const { return wall_.get(); }

private:
    void Redraw();
    bool initialized_ = false;
    int initializeCalls_ = 0;
    int completions_ = 0;
    SurveyParams params_;
    Ref<Object> wall_;
};

} // namespace skewer
