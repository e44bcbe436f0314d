#pragma once
#include "engine/ui/Ui.hpp"

namespace skewer {

class AccountPageUIController;
class AuthController;
class MainMenuUIController;
class ResetPassController;
class UserController;
class VerifyEmailController;

// What BuildAccountPages made, for the scene and for tests.
struct AccountPages {
    AuthController* auth = nullptr;
    MainMenuUIController* profile = nullptr;  // the profile panel on the menu
    Object* loginPage = nullptr;
    Object* signInForm = nullptr;
    Object* signUpForm = nullptr;
    Object* forgotPage = nullptr;
    Object* verifyPage = nullptr;
    Object* accountPage = nullptr;
    Object* loading = nullptr;
    AccountPageUIController* accountPageController = nullptr;
    ResetPassController* reset = nullptr;
    VerifyEmailController* verify = nullptr;
};

// The accounts of the home screen: an object with the authentication service and the account
// controller (whose start decides between a guest start and a silent sign-in: build it after the
// screen's other components), the profile panel on `menuCanvas` (the menu page), and, on a canvas
// of their own, the sign-in and sign-up forms with their marks, forgot-password, the e-mail
// verification with its resend countdown, the account page with its provider rows and profile
// entries, and the loading overlay. `userController` sets the username and the referral (may be
// null).
AccountPages BuildAccountPages(App& app, Canvas* menuCanvas, UserController* userController);

} // namespace skewer
