#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

#include "app/Options.hpp"

namespace skewer {
namespace {

TEST(OptionsTest, ReadsTheHeadlessAutoplayLine) {
    std::string error;
    auto o = ParseOptions({"--headless", "--autoplay", "--seed", "42", "--max-seconds", "12.5"}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_TRUE(o->headless);
    EXPECT_TRUE(o->autoplay);
    EXPECT_TRUE(o->seedGiven);
    EXPECT_EQ(o->seed, 42u);
    EXPECT_DOUBLE_EQ(o->maxSeconds, 12.5);
}

TEST(OptionsTest, BadInputIsNamedInTheMessage) {
    const struct {
        std::vector<std::string> args;
        const char* mentions;
    } cases[] = {
        {{"--seed"}, "--seed needs a value"},
        {{"--seed", "-1"}, "\"-1\""},
        {{"--seed", "12x"}, "\"12x\""},
        {{"--max-seconds", "0"}, "above 0"},
        {{"--max-seconds", "nan"}, "\"nan\""},
        {{"--fly"}, "unknown option \"--fly\""},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseOptions(c.args, error)) << c.mentions;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    }
}

#ifdef SKEWER_DASH_BINARY
// Runs the game program with a fresh data and configuration folder; returns its exit code and
// what it printed.
int RunGame(const std::string& args, const std::string& dataDir, std::string& output) {
    namespace fs = std::filesystem;
    const fs::path config = fs::temp_directory_path() / ("skewer-app-test-config-" + std::to_string(::getpid()));
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY SKEWER_CONFIG_DIR='" + config.string() +
                                "' SKEWER_DATA_DIR='" + dataDir + "' '" SKEWER_DASH_BINARY "' " + args + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    output.clear();
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    const int status = ::pclose(pipe);
    fs::remove_all(config);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(GameProgramTest, WithoutADisplayItPointsToTheHeadlessMode) {
    const auto data = std::filesystem::temp_directory_path() / "skewer-app-test-nodisplay";
    std::string out;
    EXPECT_EQ(RunGame("", data.string(), out), 1);
    EXPECT_NE(out.find("no display"), std::string::npos) << out;
    EXPECT_NE(out.find("--headless"), std::string::npos) << out;
    std::filesystem::remove_all(data);
}

TEST(GameProgramTest, AnUnwritableDataFolderStopsWithAClearMessage) {
    namespace fs = std::filesystem;
    // A regular file where the folder should be: no user, root included, can create it.
    const fs::path blocker = fs::temp_directory_path() / "skewer-app-test-blocker";
    std::ofstream(blocker) << "not a folder";
    std::string out;
    EXPECT_EQ(RunGame("--headless --max-seconds 1", (blocker / "data").string(), out), 1);
    EXPECT_NE(out.find("cannot keep the player's data"), std::string::npos) << out;
    fs::remove(blocker);
}

TEST(GameProgramTest, HeadlessAutoplayPrintsOneJsonLineOfTheRun) {
    const auto data = std::filesystem::temp_directory_path() / "skewer-app-test-autoplay";
    std::filesystem::remove_all(data);
    std::string out;
    ASSERT_EQ(RunGame("--headless --autoplay --seed 5 --max-seconds 20", data.string(), out), 0) << out;
    const auto line = out.substr(out.rfind('{'));
    for (const char* key : {"\"stage\"", "\"score\"", "\"apples\"", "\"highScore\"", "\"bossesBeaten\"", "\"frames\""})
        EXPECT_NE(line.find(key), std::string::npos) << key << " in " << line;
    EXPECT_NE(line.find("\"frames\":1200"), std::string::npos) << line;
    std::filesystem::remove_all(data);
}
#endif

}  // namespace
}  // namespace skewer
