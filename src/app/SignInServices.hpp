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
// stand-in, whose tokens are signed with the key pair kept in the configuration folder, read or
// made at the stand-ins' first sign-in (the local server reads its published half at each token).
// Call after the preference store is open (the Facebook stand-in keeps its login there). When the
// key can neither be read nor made then, the log says why and the sign-in fails.
SignInStandIns SetSignInServices();

} // namespace skewer
