/*
 * Runs simulated Google and Facebook sign-ins and checks the tokens they hand back. The fixture
 * opens preferences in a temporary directory, builds an app on the headless backend and gives both
 * simulators the same signing key. A test starts a call, advances the app by time or frames so
 * that the callback can run, then reads the captured result. Signatures are checked here with
 * OpenSSL against the key set file on disk, not by asking the key that signed. A later run of the
 * game is imitated by a new simulator object over the same preferences.
 */
#include "backends/sim/SignInSim.hpp"

#include <sys/stat.h>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/App.hpp"
#include "prefs/Prefs.hpp"
#include "engine/ui/Ui.hpp"
#include "backends/headless/HeadlessBackend.hpp"
#include "types/Statics.hpp"
#include "storage/TestSupport.hpp"
#include "support/LogCapture.hpp"

namespace skewer {
namespace {

// Shifts six bits per character into a buffer and emits a byte whenever eight are waiting: "TWFu"
// gives "Man". A character outside the alphabet, the padding sign included, makes the whole result
// empty. Bits left over at the end are dropped.
std::string FromBase64Url(const std::string& text) {
    static const std::string ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        const auto v = ALPHABET.find(c);
        if (v == std::string::npos) return {};
        // The buffer is never cleared: old bits leave at the top, which is well defined for an
        // unsigned type, and the mask below picks out the wanted byte. At most six bits wait
        // between rounds.
        buffer = (buffer << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

std::string ReadText(const std::string& path) {
    // Binary mode keeps the bytes exactly as stored. A file that cannot be opened reads as an
    // empty string, so the caller's comparison or parse fails rather than this helper.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Verifies a compact RS256 JWS against the published key set, as a server would, and returns its
// claims (null when the signature does not hold).
nlohmann::json VerifiedClaims(const std::string& token, const std::string& jwksText) {
    const auto dot1 = token.find('.'), dot2 = token.rfind('.');
    // With no dot or a single dot there are not three parts, so the result is null before anything
    // is parsed.
    if (dot1 == std::string::npos || dot1 == dot2) return nullptr;
    const nlohmann::json header = nlohmann::json::parse(FromBase64Url(token.substr(0, dot1)));
    const nlohmann::json jwks = nlohmann::json::parse(jwksText);
    for (const auto& key : jwks["keys"]) {
        // The header chooses among the published keys by kid. A header naming another algorithm
        // matches no key and ends in null, so the token cannot pick how it is checked.
        if (key["kid"] != header["kid"] || header["alg"] != "RS256") continue;
        const std::string n = FromBase64Url(key["n"]), e = FromBase64Url(key["e"]);
        // A key set holds modulus and exponent as big-endian bytes, the form BN_bin2bn reads. The
        // builder below refers to both numbers until the parameters are made, so they are freed at
        // the end.
        BIGNUM* bn = BN_bin2bn(reinterpret_cast<const unsigned char*>(n.data()), static_cast<int>(n.size()), nullptr);
        BIGNUM* be = BN_bin2bn(reinterpret_cast<const unsigned char*>(e.data()), static_cast<int>(e.size()), nullptr);
        OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
        OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, bn);
        OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, be);
        OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
        EVP_PKEY_CTX* pctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
        EVP_PKEY* pkey = nullptr;
        EVP_PKEY_fromdata_init(pctx);
        EVP_PKEY_fromdata(pctx, &pkey, EVP_PKEY_PUBLIC_KEY, params);
        // The signature covers the encoded text of header and payload with the dot between them,
        // not the decoded JSON: for "h.p.s" the input is "h.p".
        const std::string input = token.substr(0, dot2), signature = FromBase64Url(token.substr(dot2 + 1));
        EVP_MD_CTX* md = EVP_MD_CTX_new();
        // Both calls return 1 for success, while 0 or a negative value means a mismatch or an
        // error, hence the comparison with 1. With an RSA key the default padding is PKCS#1 v1.5,
        // which RS256 requires.
        const bool ok = pkey && EVP_DigestVerifyInit(md, nullptr, EVP_sha256(), nullptr, pkey) == 1 &&
                        EVP_DigestVerify(md, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                                         reinterpret_cast<const unsigned char*>(input.data()), input.size()) == 1;
        EVP_MD_CTX_free(md);
        EVP_PKEY_free(pkey);
        EVP_PKEY_CTX_free(pctx);
        OSSL_PARAM_free(params);
        OSSL_PARAM_BLD_free(bld);
        BN_free(bn);
        BN_free(be);
        // The payload is parsed only once its signature holds, so a changed payload is never read
        // as JSON.
        if (ok) return nlohmann::json::parse(FromBase64Url(token.substr(dot1 + 1, dot2 - dot1 - 1)));
    }
    return nullptr;
}

class SignInSimTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed assertion here skips the test body, though TearDown still runs. The preferences
        // live in the temporary directory, so no account kept by another test is found.
        ASSERT_TRUE(Prefs::Open(dir.File("prefs.db")));
        app = std::make_unique<App>(std::make_unique<HeadlessBackend>());
        std::string error;
        key = SignInKey::LoadOrCreate(dir.path().string(), error);
        ASSERT_TRUE(key) << error;
        google = std::make_shared<GoogleSignInSim>(key);
        // The first value comes back as the aud claim of Google tokens, as the app id on the next
        // line does for Facebook.
        google->SetConfiguration({"web-client.example", true, true, false});
        facebook = std::make_shared<FacebookSim>(key, "fb-app-1");
    }
    void TearDown() override {
        // The app is destroyed before the statics are reset, and the reset keeps state from
        // reaching the next test.
        app.reset();
        Statics::ResetAll();
    }
    // Needs a scripted answer or a kept account, since nobody presses a button in the chooser
    // here. The callback writes to locals by reference, so it has to run during the Advance below;
    // the count shows that it ran exactly once.
    GoogleSignInTask SignInGoogle() {
        GoogleSignInTask result;
        int calls = 0;
        google->SignIn([&](const GoogleSignInTask& t) {
            result = t;
            ++calls;
        });
        app->Advance(0.5);
        EXPECT_EQ(calls, 1);
        return result;
    }

    // Declared first and so destroyed last, after the objects that were given paths inside it.
    testing::TempDir dir;
    std::unique_ptr<App> app;
    std::shared_ptr<SignInKey> key;
    std::shared_ptr<GoogleSignInSim> google;
    std::shared_ptr<FacebookSim> facebook;
};

TEST_F(SignInSimTest, GoogleTokensVerifyAgainstThePublishedKeyWithTheExpectedClaims) {
    google->ScriptNext({SignInScript::Kind::Identity, {"Sam.Player@example.com", "Sam"}});
    const GoogleSignInTask task = SignInGoogle();
    ASSERT_EQ(task.status, GoogleSignInTask::Status::RanToCompletion);
    const nlohmann::json claims = VerifiedClaims(task.Result.IdToken, ReadText(key->JwksPath()));
    ASSERT_TRUE(claims.is_object()) << "the signature does not verify";
    EXPECT_EQ(claims["iss"], SignInKey::GOOGLE_ISSUER);
    EXPECT_EQ(claims["aud"], "web-client.example");
    EXPECT_EQ(claims["email"], "Sam.Player@example.com");
    EXPECT_EQ(claims["exp"].get<long long>() - claims["iat"].get<long long>(), 3600);

    // The subject is the identity's, whatever the case of its address; a changed token fails.
    google->ScriptNext({SignInScript::Kind::Identity, {"sam.player@EXAMPLE.com", "Sam"}});
    const nlohmann::json again = VerifiedClaims(SignInGoogle().Result.IdToken, ReadText(key->JwksPath()));
    EXPECT_EQ(again["sub"], claims["sub"]);
    std::string forged = task.Result.IdToken;
    // Flips the lowest bit of the payload's fifth character and leaves the signature alone. The
    // signature is over the text, so this fails whether or not the new character is valid
    // base64url.
    forged[forged.find('.') + 5] ^= 1;
    EXPECT_TRUE(VerifiedClaims(forged, ReadText(key->JwksPath())).is_null());
}

TEST_F(SignInSimTest, TheKeyIsKeptPrivateAndADamagedKeyIsNeverReplaced) {
    struct stat st {};
    ASSERT_EQ(::stat(dir.File(SignInKey::PRIVATE_KEY_FILE).c_str(), &st), 0);
    // The mask drops the file type bits of st_mode, leaving the permissions: read and write for
    // the owner, nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string error;
    EXPECT_EQ(SignInKey::LoadOrCreate(dir.path().string(), error)->kid(), key->kid());  // kept across runs

    // The temporary stream closes at the end of this statement, so the damaged text is on disk
    // before the key is loaded again. The load then gives null, names the file in the error and
    // leaves its content alone.
    std::ofstream(dir.File(SignInKey::PRIVATE_KEY_FILE), std::ios::trunc) << "not a key";
    EXPECT_EQ(SignInKey::LoadOrCreate(dir.path().string(), error), nullptr);
    EXPECT_NE(error.find(SignInKey::PRIVATE_KEY_FILE), std::string::npos);
    EXPECT_EQ(ReadText(dir.File(SignInKey::PRIVATE_KEY_FILE)), "not a key");
}

// A stand-in given a key to make when first used makes it (and publishes it) at its first
// sign-in, and that token verifies against the published key; a damaged key signs nothing.
TEST_F(SignInSimTest, AKeyMadeWhenFirstUsedIsMadeAtTheFirstSignIn) {
    // A directory of its own is needed because SetUp has already made a key in the fixture's
    // directory.
    testing::TempDir later;
    auto lazy = std::make_shared<GoogleSignInSim>(SignInKey::WhenFirstUsed(later.path().string()));
    lazy->SetConfiguration({"web-client.example", true, true, false});
    EXPECT_FALSE(std::filesystem::exists(later.File(SignInKey::PRIVATE_KEY_FILE)));
    EXPECT_FALSE(std::filesystem::exists(later.File(SignInKey::JWKS_FILE)));
    lazy->ScriptNext({SignInScript::Kind::Identity, {"sam@example.com", "Sam"}});
    GoogleSignInTask task;
    lazy->SignIn([&](const GoogleSignInTask& t) { task = t; });
    app->Advance(0.5);
    ASSERT_EQ(task.status, GoogleSignInTask::Status::RanToCompletion);
    EXPECT_TRUE(VerifiedClaims(task.Result.IdToken, ReadText(later.File(SignInKey::JWKS_FILE))).is_object());

    std::ofstream(later.File(SignInKey::PRIVATE_KEY_FILE), std::ios::trunc) << "not a key";
    testing::LogCapture log;
    // Signing reports failure by an empty string, not by an exception.
    EXPECT_EQ(SignInKey::WhenFirstUsed(later.path().string())->Sign({{"sub", "x"}}), "");
}

TEST_F(SignInSimTest, GoogleCancelFaultAndMissingClientIdEndWithoutAToken) {
    google->ScriptNext({SignInScript::Kind::Cancel, {}});
    EXPECT_TRUE(SignInGoogle().IsCanceled());
    google->ScriptNext({SignInScript::Kind::Fault, {}});
    EXPECT_TRUE(SignInGoogle().IsFaulted());
    // Configuration() gives access to the live settings, so the change holds for the sign-in that
    // follows. This case comes last because the client id stays empty afterwards.
    google->Configuration().WebClientId.clear();
    google->ScriptNext({SignInScript::Kind::Identity, {"a@example.com", "A"}});
    const GoogleSignInTask task = SignInGoogle();
    EXPECT_TRUE(task.IsFaulted());
    EXPECT_TRUE(task.Result.IdToken.empty());
}

TEST_F(SignInSimTest, WithoutAScriptTheChooserAsksAndAnswersOnce) {
    int calls = 0;
    GoogleSignInTask result;
    google->SignIn([&](const GoogleSignInTask& t) {
        result = t;
        ++calls;
    });
    app->AdvanceFrames(2);
    Object* chooser = app->Find("AccountChooser");
    ASSERT_NE(chooser, nullptr);
    auto* account = chooser->FindChild("Box/Account1")->GetComponent<Button>();
    ASSERT_NE(account, nullptr);
    account->onClick.Invoke();
    // Both buttons are pressed before another frame runs, while the chooser object still exists.
    // The first press settles the answer, so the count stays at one and the result is the
    // account's, not a cancellation.
    chooser->FindChild("Box/Cancel")->GetComponent<Button>()->onClick.Invoke();  // too late: answered
    app->AdvanceFrames(2);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(result.Result.Email, AccountChooser::DefaultIdentities()[1].email);
    EXPECT_EQ(app->Find("AccountChooser"), nullptr);

    // The next run signs the same account in without asking, until it signs out.
    google = std::make_shared<GoogleSignInSim>(key);
    google->SetConfiguration({"web-client.example", true, true, false});
    EXPECT_EQ(SignInGoogle().Result.Email, AccountChooser::DefaultIdentities()[1].email);
    EXPECT_EQ(app->Find("AccountChooser"), nullptr);
    google->SignOut();
    // The callback is empty because this chooser is never answered; its appearance is what is
    // tested.
    google->SignIn([](const GoogleSignInTask&) {});
    app->AdvanceFrames(2);
    EXPECT_NE(app->Find("AccountChooser"), nullptr);
}

TEST_F(SignInSimTest, FacebookInitLoginCancelSilentStatusAndLogOut) {
    int initialised = 0;
    std::vector<bool> shown;
    facebook->Init([&] { ++initialised; }, [&](bool s) { shown.push_back(s); });
    // Init does not finish inside the call; it completes while the app advances.
    EXPECT_FALSE(facebook->IsInitialized());
    app->Advance(0.6);
    EXPECT_TRUE(facebook->IsInitialized());
    EXPECT_EQ(initialised, 1);

    // No kept login: the silent query fails without a screen.
    FacebookLoginStatusResult status;
    facebook->RetrieveLoginStatus([&](const FacebookLoginStatusResult& r) { status = r; });
    app->AdvanceFrames(2);
    EXPECT_TRUE(status.Failed);
    EXPECT_TRUE(status.AccessToken.empty());

    facebook->ScriptNext({SignInScript::Kind::Identity, {"fb.player@example.com", "Fab"}});
    FacebookLoginResult login;
    facebook->LogInWithReadPermissions({"public_profile", "email"}, [&](const FacebookLoginResult& r) { login = r; });
    app->Advance(0.5);
    EXPECT_FALSE(login.Cancelled);
    ASSERT_TRUE(facebook->IsLoggedIn());
    // The second callback given to Init saw false and then true around this login. The earlier
    // silent query added no entry, which confirms that it opened no screen.
    EXPECT_EQ(shown, (std::vector<bool>{false, true}));
    const std::string token = facebook->CurrentAccessToken();
    const nlohmann::json claims = VerifiedClaims(token, ReadText(key->JwksPath()));
    EXPECT_EQ(claims["iss"], SignInKey::FACEBOOK_ISSUER);
    EXPECT_EQ(claims["aud"], "fb-app-1");

    // A cancelled login leaves the earlier one in place.
    facebook->ScriptNext({SignInScript::Kind::Cancel, {}});
    facebook->LogInWithReadPermissions({"public_profile", "email"}, [&](const FacebookLoginResult& r) { login = r; });
    app->Advance(0.5);
    EXPECT_TRUE(login.Cancelled);
    EXPECT_TRUE(facebook->IsLoggedIn());
    EXPECT_EQ(facebook->CurrentAccessToken(), token);

    // The kept login answers the silent query of a later run; logging out forgets it.
    auto nextRun = std::make_shared<FacebookSim>(key, "fb-app-1");
    // The new object answers this query without a call to Init. Below, the subject is compared
    // rather than the token text, so a newly issued token for the same person would pass as well.
    nextRun->RetrieveLoginStatus([&](const FacebookLoginStatusResult& r) { status = r; });
    app->AdvanceFrames(2);
    EXPECT_FALSE(status.Failed);
    EXPECT_EQ(VerifiedClaims(status.AccessToken, ReadText(key->JwksPath()))["sub"], claims["sub"]);
    nextRun->LogOut();
    nextRun->RetrieveLoginStatus([&](const FacebookLoginStatusResult& r) { status = r; });
    app->AdvanceFrames(2);
    EXPECT_TRUE(status.Failed);
}

TEST_F(SignInSimTest, AHangingFacebookInitNeverReportsAndAThrowingActivationRaises) {
    facebook->initHangs = true;
    int initialised = 0;
    facebook->Init([&] { ++initialised; }, [](bool) {});
    // Five seconds is far beyond the 0.6 that a normal Init is given in the test above, so a late
    // report would be noticed.
    app->Advance(5);
    EXPECT_EQ(initialised, 0);
    EXPECT_FALSE(facebook->IsInitialized());
    facebook->activationThrows = true;
    EXPECT_THROW(facebook->ActivateApp(), std::runtime_error);
}

} // namespace
} // namespace skewer
