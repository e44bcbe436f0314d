#pragma once
#include <memory>
#include <string>

namespace skewer {

class FacebookSim;
class GoogleSignInSim;

// The stand-ins in use (null where the browser sign-in serves), for the drive to script.
struct SignInStandIns {
    std::shared_ptr<GoogleSignInSim> google;
    std::shared_ptr<FacebookSim> facebook;
};

// Sets Google Sign-In and the Facebook platform for this run. A provider whose client id and
// OAuth endpoints are configured signs in through the system browser; any other takes the
// stand-in, whose tokens are signed with the key pair kept in the configuration folder (made on
// first use). Call after the preference store is open (the Facebook stand-in keeps its login
// there) and before the local server starts (it trusts that key). When the stand-ins' key can
// neither be read nor made, `error` says why and those providers stay unset: their buttons then
// answer that they could not connect.
SignInStandIns SetSignInServices(std::string& error);

} // namespace skewer
