#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "common/LogCapture.hpp"
#include "platform/App.hpp"
#include "platform/types/Config.hpp"
#include "platform/headless/HeadlessBackend.hpp"
#include "server/BrimoGamesConstants.hpp"
#include "support/IsolatedConfig.hpp"

namespace skewer {
namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class ConfigTest : public ::testing::Test {
protected:
    void WriteSettings(const std::string& text) {
        std::ofstream(config.dir() + "/settings.ini") << text;
        Config::Reload();
    }
    std::string PhraseFile() const { return config.dir() + "/pass_phrase"; }

    App app{std::make_unique<HeadlessBackend>()};
    testing::IsolatedConfig config;
    testing::LogCapture log;
};

TEST_F(ConfigTest, SetBeatsEnvironmentBeatsFileBeatsBuild) {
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
    EXPECT_EQ(Config::ConfigDir(), config.dir());

    setenv("SKEWER_HELP_PAGE_URL", "https://env.example/help", 1);
    EXPECT_EQ(Config::Get("help_page_url"), "https://env.example/help");
    Config::Set("help_page_url", "https://set.example/help");
    EXPECT_EQ(Config::Get("help_page_url"), "https://set.example/help");
    Config::Set("help_page_url", "");  // hides every other source
    EXPECT_EQ(Config::Find("help_page_url"), std::nullopt);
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
    Config::Set("settings_file", other);
    EXPECT_EQ(Config::Get("fb_page_url"), "https://other.example/fb");
}

TEST_F(ConfigTest, PositiveWholeNumbersOrTheFallback) {
    struct Case {
        const char* value;
        int expected;
        bool logged;
    };
    const Case cases[] = {
        {"7", 7, false}, {"0", 42, true}, {"-3", 42, true}, {"1.5", 42, true},
        {"ten", 42, true}, {"99999999999", 42, true}, {" 5", 42, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        log.errors.clear();
        Config::Set("request_timeout", c.value);
        EXPECT_EQ(Config::GetPositiveInt("request_timeout", 42), c.expected);
        EXPECT_EQ(!log.errors.empty(), c.logged);
    }
    Config::Clear("request_timeout");
    log.errors.clear();
    EXPECT_EQ(Config::GetPositiveInt("request_timeout", 42), 42);
    EXPECT_TRUE(log.errors.empty());
}

TEST_F(ConfigTest, APassPhraseIsMadeOnceAndKept) {
    const std::string first = Config::LoadPassPhrase();
    EXPECT_TRUE(Config::IsWellFormedPassPhrase(first)) << first.size();
    EXPECT_TRUE(log.HasInfo("a new pass phrase was made"));
    EXPECT_EQ(ReadFile(PhraseFile()), first + "\n");
    struct stat st{};
    ASSERT_EQ(stat(PhraseFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    EXPECT_EQ(Config::LoadPassPhrase(), first);
    Config::Reload();
    EXPECT_EQ(Config::LoadPassPhrase(), first);

    // Another user (another folder) gets another phrase.
    testing::IsolatedConfig elsewhere;
    EXPECT_NE(Config::LoadPassPhrase(), first);
}

TEST_F(ConfigTest, AConfiguredPassPhraseWinsAndNoFileIsMade) {
    const std::string configured(60, 'Q');
    Config::Set("pass_phrase", configured);
    EXPECT_EQ(Config::LoadPassPhrase(), configured);
    EXPECT_FALSE(std::filesystem::exists(PhraseFile()));
    EXPECT_TRUE(log.errors.empty());

    Config::Set("pass_phrase", "short");
    EXPECT_EQ(Config::LoadPassPhrase(), "short");
    EXPECT_TRUE(log.HasError("not 60 letters and digits"));
    for (const auto& line : log.errors) EXPECT_EQ(line.find("short"), std::string::npos) << "a secret was logged";
}

TEST_F(ConfigTest, AnEmptyPhraseFileIsReplacedAndAnUnwritableFolderStillGivesAPhrase) {
    std::ofstream(PhraseFile()) << "\n";
    const std::string made = Config::LoadPassPhrase();
    EXPECT_TRUE(Config::IsWellFormedPassPhrase(made));
    EXPECT_EQ(ReadFile(PhraseFile()), made + "\n");

    // A folder under a plain file cannot be made, not even by root.
    std::ofstream(config.dir() + "/plain") << "x";
    Config::Set("config_dir", config.dir() + "/plain/sub");
    const std::string transient = Config::LoadPassPhrase();
    EXPECT_TRUE(Config::IsWellFormedPassPhrase(transient));
    EXPECT_NE(transient, made);
    EXPECT_TRUE(log.HasError("could not be written"));
    for (const auto& line : log.errors) EXPECT_EQ(line.find(transient), std::string::npos) << "a secret was logged";
}

TEST_F(ConfigTest, ServerConstantsFollowTheModeAndTheSettings) {
    Config::Set("server_url", "https://prod.example/");
    Config::Set("dev_server_url", "https://dev.example/");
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

TEST(ConfigBetweenApps, OverridesAndDevelopmentModeDoNotOutliveTheirApp) {
    {
        App first{std::make_unique<HeadlessBackend>()};
        Config::Set("server_url", "https://first-app.example/");
        BrimoGamesConstants::isDevelopment = true;
    }
    App second{std::make_unique<HeadlessBackend>()};
    EXPECT_FALSE(BrimoGamesConstants::isDevelopment);
    EXPECT_NE(Config::Get("server_url"), "https://first-app.example/");
}

} // namespace
} // namespace skewer
