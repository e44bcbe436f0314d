#pragma once

namespace skewer {

class App;
class Object;
class WithdrawUIController;

// The "Cash Out" page as screen data: every element of WithdrawUIController, the pending panel,
// the history row template, the withdraw service on the page's object, and the controls bound to
// their operations. The page starts hidden; the caller binds its cash-out button to
// checkAndOpenWithdrawPanel.
class WithdrawScreen {
public:
    // Builds the page under `canvas` (or on a canvas of its own when none is given).
    static WithdrawUIController* Build(App& app, Object* canvas = nullptr);
};

} // namespace skewer
