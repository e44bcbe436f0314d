#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/Object.hpp"

namespace skewer {

struct SimIdentity {
    std::string email;
    std::string name;
};

// The sign-in stand-ins' account chooser, drawn over the game: the suggested identities, a field
// to type another e-mail address, and Cancel. Exactly one of the two callbacks runs, once.
class AccountChooser : public Component {
public:
    static AccountChooser* Show(App& app, const std::string& title, const std::vector<SimIdentity>& suggestions,
                                std::function<void(const SimIdentity&)> picked, std::function<void()> cancelled);
    // The identities offered when nothing else is known.
    static const std::vector<SimIdentity>& DefaultIdentities();

    void Pick(const SimIdentity& identity);
    void Cancel();

private:
    void Close();
    std::function<void(const SimIdentity&)> picked_;
    std::function<void()> cancelled_;
    bool answered_ = false;
};

} // namespace skewer
