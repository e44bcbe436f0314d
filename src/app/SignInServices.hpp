#pragma once
#include <string>

namespace skewer {

// Sets Google Sign-In and the Facebook platform for this run. A provider whose client id and
// OAuth endpoints are configured signs in through the system browser; any other takes the
// stand-in, whose tokens are signed with the key pair kept in the configuration folder (made on
// first use). Call after the preference store is open (the Facebook stand-in keeps its login
// there) and before the local server starts (it trusts that key). Returns false, with `error`
// set, when the stand-ins' key can neither be read nor made: the two providers are then missing
// and their buttons answer that they could not connect.
bool SetSignInServices(std::string& error);

} // namespace skewer
