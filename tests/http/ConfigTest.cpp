#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "support/AsAnotherUser.hpp"
#include "support/LogCapture.hpp"
#include "engine/App.hpp"
#include "types/Config.hpp"
#include "backends/headless/HeadlessBackend.hpp"
#include "api_client/BrimoGamesConstants.hpp"
#include "support/IsolatedConfig.hpp"

namespace skewer {
namespace {

// The names in a folder, sorted.
std::vector<std::string> FolderListing(const std::string& dir) {
    // A folder that cannot be opened gives an empty list, because the error goes into ec. The
    // order of directory entries is unspecified, so sorting is what makes two listings comparable.
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A file that cannot be opened reads as an empty text, so a comparison with the expected content
// fails instead of throwing.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class ConfigTest : public ::testing::Test {
protected:
    void WriteSettings(const std::string& text) {
        // Replaces the whole file. The stream is a temporary that closes at the end of this
        // statement, so the text is on disk before Reload reads it.
        std::ofstream(config.dir() + "/settings.ini") << text;
        Config::Reload();
    }
    std::string PhraseFile() const { return config.dir() + "/pass_phrase"; }

    App app{std::make_unique<HeadlessBackend>()};
    testing::IsolatedConfig config;
    // Declared last, so messages from building the app and the isolated configuration are not
    // captured.
    testing::LogCapture log;
};

TEST_F(ConfigTest, SetBeatsEnvironmentBeatsFileBeatsBuild) {
    // Taken before any other source exists, as the reference for the last line of the test. The
    // sources are then added from weakest to strongest and removed again one at a time.
    const std::string built = Config::Get("help_page_url");
    ASSERT_FALSE(built.empty());

    WriteSettings("# local overrides\n"
                  "  help_page_url =  https://file.example/help  \r\n"
                  "\n"
                  "; another comment\n"
                  "this line has no equals sign\n"
                  "bogus_key=1\n"
                  "config_dir=/elsewhere\n");
    EXPECT_EQ(Config::Get("help_page_url"), "https://file.example/help");
    EXPECT_TRUE(log.HasError("line 5: no '='"));
    EXPECT_TRUE(log.HasError("line 6: unknown key 'bogus_key'"));
    EXPECT_TRUE(log.HasError("'config_dir' locates this file"));
    // The folder has to be known before the settings file in it can be found, so an entry in that
    // file cannot move it.
    EXPECT_EQ(Config::ConfigDir(), config.dir());

    // The variable's name is the key in capitals with a prefix. The environment is consulted at
    // each Get: setting and unsetting it takes effect here without a Reload.
    setenv("SKEWER_HELP_PAGE_URL", "https://env.example/help", 1);
    EXPECT_EQ(Config::Get("help_page_url"), "https://env.example/help");
    Config::Set("help_page_url", "https://set.example/help");
    EXPECT_EQ(Config::Get("help_page_url"), "https://set.example/help");
    Config::Set("help_page_url", "");  // hides every other source
    EXPECT_EQ(Config::Find("help_page_url"), std::nullopt);
    // Clear removes only the override, so the next source in line shows again. Setting an empty
    // value, as above, hides them all instead.
    Config::Clear("help_page_url");
    EXPECT_EQ(Config::Get("help_page_url"), "https://env.example/help");
    unsetenv("SKEWER_HELP_PAGE_URL");
    EXPECT_EQ(Config::Get("help_page_url"), "https://file.example/help");
    std::filesystem::remove(config.dir() + "/settings.ini");
    Config::Reload();
    EXPECT_EQ(Config::Get("help_page_url"), built);
}

TEST_F(ConfigTest, TheSettingsFileCanLiveElsewhere) {
    const std::string other = config.dir() + "/other.ini";
    std::ofstream(other) << "fb_page_url=https://other.example/fb\n";
    WriteSettings("fb_page_url=https://default-place.example/fb\n");
    EXPECT_EQ(Config::Get("fb_page_url"), "https://default-place.example/fb");
    // No Reload follows: naming another settings file is enough for the next Get to use it, even
    // though the default one has been read.
    Config::Set("settings_file", other);
    EXPECT_EQ(Config::Get("fb_page_url"), "https://other.example/fb");
}

TEST_F(ConfigTest, PositiveWholeNumbersOrTheFallback) {
    struct Case {
        const char* value;
        int expected;
        bool logged;
    };
    // Accepted are whole numbers above zero that fit an int; 99999999999 is beyond 2147483647. The
    // value with a leading space fails because overrides are not trimmed, unlike values from the
    // settings file.
    const Case cases[] = {
        {"7", 7, false}, {"0", 42, true}, {"-3", 42, true}, {"1.5", 42, true},
        {"ten", 42, true}, {"99999999999", 42, true}, {" 5", 42, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Each case is judged by its own messages, so those of the case before must go first.
        log.errors.clear();
        Config::Set("request_timeout", c.value);
        EXPECT_EQ(Config::GetPositiveInt("request_timeout", 42), c.expected);
        EXPECT_EQ(!log.errors.empty(), c.logged);
    }
    Config::Clear("request_timeout");
    log.errors.clear();
    // A setting that is absent is no mistake: the fallback is returned and nothing is logged.
    EXPECT_EQ(Config::GetPositiveInt("request_timeout", 42), 42);
    EXPECT_TRUE(log.errors.empty());
}

TEST_F(ConfigTest, APassPhraseIsMadeOnceAndKept) {
    const std::string first = Config::LoadPassPhrase().phrase;
    EXPECT_TRUE(Config::IsWellFormedPassPhrase(first)) << first.size();
    EXPECT_TRUE(log.HasInfo("a new pass phrase was made"));
    // The newline ends the line in the file and is not part of the phrase; keeping it on reading
    // would give a different key.
    EXPECT_EQ(ReadFile(PhraseFile()), first + "\n");
    struct stat st{};
    ASSERT_EQ(stat(PhraseFile().c_str(), &st), 0);
    // The mask drops the file type bits. What remains must be read and write for the owner and
    // nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    EXPECT_EQ(Config::LoadPassPhrase().phrase, first);
    Config::Reload();
    EXPECT_EQ(Config::LoadPassPhrase().phrase, first);
    EXPECT_EQ(FolderListing(config.dir()), std::vector<std::string>{"pass_phrase"}) << "a temporary file was left";

    // Another user (another folder) gets another phrase.
    testing::IsolatedConfig elsewhere;
    // While this second isolated configuration lives, its empty folder is the one in use, so a
    // phrase is made anew and not derived from anything the two folders share.
    EXPECT_NE(Config::LoadPassPhrase().phrase, first);
}

TEST_F(ConfigTest, AConfiguredPassPhraseWinsAndNoFileIsMade) {
    const std::string configured(60, 'Q');
    Config::Set("pass_phrase", configured);
    EXPECT_EQ(Config::LoadPassPhrase().phrase, configured);
    EXPECT_FALSE(std::filesystem::exists(PhraseFile()));
    EXPECT_TRUE(log.errors.empty());

    Config::Set("pass_phrase", "short");
    // A configured phrase of the wrong form is still used as it is. The complaint in the log names
    // the rule and must not repeat the value.
    EXPECT_EQ(Config::LoadPassPhrase().phrase, "short");
    EXPECT_TRUE(log.HasError("not 60 letters and digits"));
    for (const auto& line : log.errors) EXPECT_EQ(line.find("short"), std::string::npos) << "a secret was logged";
}

// A phrase file that is there but unusable, or a configuration folder that is not one, stops the
// game: a new phrase would make every stored secret unreadable.
TEST_F(ConfigTest, AnUnusablePhraseFileOrFolderIsRefusedAndNothingIsWritten) {
    struct Case {
        const char* name;
        // Puts the unusable entry where the phrase file belongs. It is left unset for the case
        // where the folder itself is at fault, and calling an unset std::function throws, so
        // folderIsFile has to be tested first.
        std::function<void(const std::string& dir, const std::string& phrase)> make;
        const char* fault;
        bool folderIsFile = false;
    };
    // The kind of entry must be known before it is read: opening a pipe without a writer blocks,
    // and the zero device has no end. The oversized file holds 5000 bytes against a limit of 4096.
    const Case cases[] = {
        {"empty", [](const std::string&, const std::string& p) { std::ofstream(p) << "\n"; }, "is empty"},
        {"folder", [](const std::string&, const std::string& p) { std::filesystem::create_directory(p); }, "a folder"},
        {"dangling link",
         [](const std::string& d, const std::string& p) { std::filesystem::create_symlink(d + "/gone", p); },
         "a link to nothing"},
        {"fifo", [](const std::string&, const std::string& p) { mkfifo(p.c_str(), 0600); }, "a pipe"},
        {"endless device", [](const std::string&, const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); },
         "a device"},
        {"oversized", [](const std::string&, const std::string& p) { std::ofstream(p) << std::string(5000, 'A'); },
         "larger than 4096 bytes"},
        {"folder is a file", {}, "is not a folder", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::IsolatedConfig isolated;
        std::string dir = isolated.dir();
        if (c.folderIsFile) {
            std::ofstream(dir + "/plain") << "x";
            dir += "/plain";
            Config::Set("config_dir", dir);
        } else {
            c.make(dir, dir + "/pass_phrase");
        }
        // Listed after the faulty entry was made, so an equal listing later means that neither a
        // phrase file nor a temporary one was added.
        const std::vector<std::string> before = FolderListing(isolated.dir());
        const Config::PassPhrase loaded = Config::LoadPassPhrase();
        EXPECT_FALSE(loaded.ok());
        EXPECT_TRUE(loaded.phrase.empty());
        EXPECT_NE(loaded.error.find(dir), std::string::npos) << loaded.error;
        EXPECT_NE(loaded.error.find(c.fault), std::string::npos) << loaded.error;
        EXPECT_EQ(FolderListing(isolated.dir()), before) << "something was written";
    }
    // A folder that cannot be made (a file stands where a parent should be) is refused too.
    std::ofstream(config.dir() + "/plain") << "x";
    Config::Set("config_dir", config.dir() + "/plain/sub");
    const Config::PassPhrase blocked = Config::LoadPassPhrase();
    EXPECT_FALSE(blocked.ok());
    EXPECT_NE(blocked.error.find("plain/sub"), std::string::npos) << blocked.error;
}

TEST_F(ConfigTest, APhraseFileThatTheUserCannotReadIsRefused) {
    const std::string made = Config::LoadPassPhrase().phrase;
    ASSERT_FALSE(made.empty());
    // Other users must be able to enter the folder, so that the file's own mode is the only
    // obstacle.
    std::filesystem::permissions(config.dir(), std::filesystem::perms(0755));
    std::filesystem::permissions(PhraseFile(), std::filesystem::perms(0));
    const std::string outcome = testing::AsAnotherUser([&]() -> std::string {
        // The phrase was already loaded above. Reload makes Config go back to the file and does
        // not let a remembered phrase hide the missing permission.
        Config::Reload();
        const Config::PassPhrase loaded = Config::LoadPassPhrase();
        if (loaded.ok()) return "a phrase was given";
        if (loaded.error.find("Permission denied") == std::string::npos) return loaded.error;
        return {};
    });
    EXPECT_EQ(outcome, "");
    std::filesystem::permissions(PhraseFile(), std::filesystem::perms(0600));
    // The mode had to be restored before reading. The unchanged content shows that the refusal did
    // not replace the phrase.
    EXPECT_EQ(ReadFile(PhraseFile()), made + "\n");
}

// The settings file may itself hold the pass phrase. While it cannot be read, making another
// phrase could contradict it, so loading is refused and no phrase file appears. Other settings
// fall back to the build's values.
TEST_F(ConfigTest, ASettingsFileThatCannotBeReadIsReportedAndStopsThePhrase) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* fault;
    };
    const Case cases[] = {
        {"folder", [](const std::string& p) { std::filesystem::create_directory(p); }, "a folder"},
        {"fifo", [](const std::string& p) { mkfifo(p.c_str(), 0600); }, "a pipe"},
        {"endless device", [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); }, "a device"},
        {"oversized",
         [](const std::string& p) { std::ofstream(p) << "help_page_url=" << std::string(1100000, 'a') << "\n"; },
         "larger than 1048576 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::IsolatedConfig isolated;
        const std::string file = isolated.dir() + "/settings.ini";
        c.make(file);
        // The file was made behind Config's back, so it must be read again before its error can be
        // asked for. The oversized case has over 1100000 bytes against a limit of 1048576.
        Config::Reload();
        EXPECT_NE(Config::SettingsFileError().find(c.fault), std::string::npos) << Config::SettingsFileError();
        EXPECT_FALSE(Config::Get("help_page_url").empty()) << "the build's value stays";
        const Config::PassPhrase loaded = Config::LoadPassPhrase();
        EXPECT_FALSE(loaded.ok());
        EXPECT_NE(loaded.error.find(file), std::string::npos) << loaded.error;
        EXPECT_FALSE(std::filesystem::exists(isolated.dir() + "/pass_phrase"));
    }
}

TEST_F(ConfigTest, ASettingsFileWithThePassPhraseThatOthersCanReadIsWarnedOf) {
    const std::string phrase(60, 'Z');
    WriteSettings("pass_phrase=" + phrase + "\n");
    // The mode a new file gets depends on the process's umask, so it is set explicitly, and the
    // file is then read again under the known mode.
    std::filesystem::permissions(config.dir() + "/settings.ini", std::filesystem::perms(0644));
    Config::Reload();
    EXPECT_EQ(Config::LoadPassPhrase().phrase, phrase);
    EXPECT_TRUE(log.HasError("can be read by other users"));
    for (const auto& line : log.errors) EXPECT_EQ(line.find(phrase), std::string::npos) << "a secret was logged";

    // Removes the first half's warning, so that the last check speaks only for the reading with
    // mode 0600.
    log.errors.clear();
    std::filesystem::permissions(config.dir() + "/settings.ini", std::filesystem::perms(0600));
    Config::Reload();
    EXPECT_EQ(Config::LoadPassPhrase().phrase, phrase);
    EXPECT_FALSE(log.HasError("can be read by other users"));
}

TEST_F(ConfigTest, OnlyHttpsServersOrPlainHttpOnThisMachineAreAccepted) {
    struct Case {
        const char* url;
        const char* refusal;  // nullptr: accepted
    };
    // The scheme is compared without regard to case, and ports and paths are allowed. Plain HTTP
    // needs a host that really is this machine: all four-part addresses starting with 127 count,
    // but a longer name that begins like one does not, nor does a first number of 1270. Text
    // before an @ is a user name and not the host, so such a URL is refused for that.
    const Case cases[] = {
        {"https://game.example/", nullptr},
        {"HTTPS://game.example:8443/api/", nullptr},
        {"http://127.0.0.1:8080/", nullptr},
        {"http://127.5.6.7/", nullptr},
        {"http://localhost:9000/", nullptr},
        {"http://[::1]:9000/", nullptr},
        {"http://game.example/", "only to this machine"},
        {"http://10.0.0.1/", "only to this machine"},
        {"http://127.0.0.1.evil.example/", "only to this machine"},
        {"http://127.0.0.1@evil.example/", "user name"},
        {"http://1270.0.0.1/", "only to this machine"},
        {"ftp://game.example/", "only https"},
        {"game.example/", "only https"},
        {"https:///path", "no host"},
        {"", "no game server URL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // The answer is the reason for a refusal, and an empty text means that the URL is
        // accepted.
        const std::string refusal = BrimoGamesConstants::CheckServerUrl(c.url);
        if (c.refusal) {
            EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
        } else {
            EXPECT_EQ(refusal, "");
        }
    }
}

TEST_F(ConfigTest, ServerConstantsFollowTheModeAndTheSettings) {
    Config::Set("server_url", "https://prod.example/");
    Config::Set("dev_server_url", "https://dev.example/");
    // The constants are worked out at each call, so switching the mode or changing a setting shows
    // in the next one. Without settings the timeouts are 10 seconds in production and 100 in
    // development, and each mode has its own key to override them.
    EXPECT_EQ(BrimoGamesConstants::SERVER_URL_BASE(), "https://prod.example/");
    EXPECT_EQ(BrimoGamesConstants::REQUEST_TIMEOUT(), 10);
    BrimoGamesConstants::isDevelopment = true;
    EXPECT_EQ(BrimoGamesConstants::SERVER_URL_BASE(), "https://dev.example/");
    EXPECT_EQ(BrimoGamesConstants::REQUEST_TIMEOUT(), 100);
    Config::Set("dev_request_timeout", "3");
    EXPECT_EQ(BrimoGamesConstants::REQUEST_TIMEOUT(), 3);
    BrimoGamesConstants::isDevelopment = false;
    Config::Set("request_timeout", "1");
    EXPECT_EQ(BrimoGamesConstants::REQUEST_TIMEOUT(), 1);
}

// Uses no fixture, because a fixture's app would live alongside both of these. The inner braces
// end the first app before the second is built.
TEST(ConfigBetweenApps, OverridesAndDevelopmentModeDoNotOutliveTheirApp) {
    {
        App first{std::make_unique<HeadlessBackend>()};
        Config::Set("server_url", "https://first-app.example/");
        BrimoGamesConstants::isDevelopment = true;
    }
    App second{std::make_unique<HeadlessBackend>()};
    EXPECT_FALSE(BrimoGamesConstants::isDevelopment);
    // Only inequality is checked, since the value that shows again depends on the build and the
    // environment.
    EXPECT_NE(Config::Get("server_url"), "https://first-app.example/");
}

} // namespace
} // namespace skewer
