/*
 * Checks the command-line parser in process, then the built game program from outside, as a shell
 * would start it. The program tests are compiled when SKEWER_DASH_BINARY is defined. They go
 * through RunGame, which gives back the exit code and the merged standard output and error, and
 * they judge by these and by the files left on disk. Their folders carry the test process's id, so
 * that test processes running at the same time keep apart, and are removed at the end of the test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "app/Options.hpp"

namespace skewer {
namespace {

// A value may follow its option as the next argument (--seed 42) or after an equals sign
// (--max-seconds=12.5); this line holds both forms, so a parser that loses one of them fails here.
TEST(OptionsTest, ReadsTheHeadlessAutoplayLine) {
    std::string error;
    auto o = ParseOptions({"--headless", "--autoplay", "--seed", "42", "--max-seconds=12.5", "--data-dir=/tmp/d"}, error);
    // A failed parse has to end the test here, since the lines below dereference the result.
    ASSERT_TRUE(o) << error;
    EXPECT_TRUE(o->headless);
    EXPECT_TRUE(o->autoplay);
    EXPECT_TRUE(o->seedGiven);
    EXPECT_EQ(o->seed, 42u);
    EXPECT_DOUBLE_EQ(o->maxSeconds, 12.5);
    EXPECT_EQ(o->dataDir, "/tmp/d");
    const auto version = ParseOptions({"--version"}, error);
    ASSERT_TRUE(version);
    EXPECT_TRUE(version->version);
}

// Each row pairs a faulty command line with a piece of text its message must hold. In the second
// row "-1" counts as the value of --seed, so the message quotes it instead of reporting a missing
// value.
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
        {{"--max-seconds", "1e300"}, "at most 86400"},
        {{"--server-url", "ftp://x/"}, "http:// or https://"},
        {{"now"}, "takes no operands"},
    };
    for (const auto& c : cases) {
        // A new string for each row, so that the message of an earlier row cannot satisfy a later
        // one.
        std::string error;
        EXPECT_FALSE(ParseOptions(c.args, error)) << c.mentions;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    }
}

#ifdef SKEWER_DASH_BINARY
// Runs the game program with a fresh data and configuration folder; returns its exit code and
// what it printed.
// `environment` is put before the program ("NAME=value ...").
int RunGame(const std::string& args, const std::string& dataDir, std::string& output,
            const std::string& environment = "", const std::string& configDir = "") {
    namespace fs = std::filesystem;
    // Without a folder from the caller, the run gets one that is removed afterwards, so nothing is
    // carried over to the next call. A caller that needs two runs to share their configuration
    // passes its own folder, which is left in place.
    const fs::path config = configDir.empty()
                                ? fs::temp_directory_path() / ("skewer-app-test-config-" + std::to_string(::getpid()))
                                : fs::path(configDir);
    // The display variables are removed so that the result is the same on a desktop and on a build
    // machine. Paths stand in single quotes and so must not contain one; `environment` and `args`
    // are left bare for the shell to split into words. 2>&1 sends error messages into the same
    // pipe as the normal output.
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY SKEWER_CONFIG_DIR='" + config.string() +
                                "' SKEWER_DATA_DIR='" + dataDir + "' " + environment + " '" SKEWER_DASH_BINARY "' " +
                                args + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    // A program's exit code lies from 0 to 255, so -1 cannot be mistaken for one.
    if (!pipe) return -1;
    char buffer[4096];
    // Callers reuse one string for several runs; without this, text from the run before would
    // still be found.
    output.clear();
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    // The output is read to its end first, since a program blocked on a full pipe would never
    // finish and pclose waits for it.
    const int status = ::pclose(pipe);
    if (configDir.empty()) fs::remove_all(config);
    // The wait status is not the exit code itself: on Linux, exit code 1 arrives as 256.
    // WEXITSTATUS has a meaning only when WIFEXITED holds.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(GameProgramTest, WithoutADisplayItPointsToTheHeadlessMode) {
    const auto data = std::filesystem::temp_directory_path() / ("skewer-app-test-nodisplay-" + std::to_string(::getpid()));
    std::string out;
    EXPECT_EQ(RunGame("", data.string(), out), 1);
    EXPECT_NE(out.find("no display"), std::string::npos) << out;
    EXPECT_NE(out.find("--headless"), std::string::npos) << out;
    std::filesystem::remove_all(data);
}

TEST(GameProgramTest, AnUnwritableDataFolderStopsWithAClearMessage) {
    namespace fs = std::filesystem;
    // A regular file where the folder should be: no user, root included, can create it.
    const fs::path blocker = fs::temp_directory_path() / ("skewer-app-test-blocker-" + std::to_string(::getpid()));
    // The unnamed stream is closed at the end of this statement, so the file is in place before
    // the program starts.
    std::ofstream(blocker) << "not a folder";
    std::string out;
    EXPECT_EQ(RunGame("--headless --max-seconds 1", (blocker / "data").string(), out), 1);
    EXPECT_NE(out.find("cannot keep the player's data"), std::string::npos) << out;
    fs::remove(blocker);
}

TEST(GameProgramTest, HeadlessAutoplayPrintsOneJsonLineOfTheRun) {
    const auto data = std::filesystem::temp_directory_path() / ("skewer-app-test-autoplay-" + std::to_string(::getpid()));
    std::filesystem::remove_all(data);
    std::string out;
    ASSERT_EQ(RunGame("--headless --autoplay --seed 5 --max-seconds 20", data.string(), out), 0) << out;
    // Starts at the last brace, which skips log lines printed earlier. This relies on the object
    // being flat: with a nested object, the cut would begin at the inner one.
    const auto line = out.substr(out.rfind('{'));
    for (const char* key : {"\"stage\"", "\"score\"", "\"apples\"", "\"highScore\"", "\"bossesBeaten\"", "\"frames\""})
        EXPECT_NE(line.find(key), std::string::npos) << key << " in " << line;
    // 20 seconds at 60 frames a second are 1200 frames. The count is exact, so it must follow game
    // time and not the speed of the machine.
    EXPECT_NE(line.find("\"frames\":1200"), std::string::npos) << line;
    std::filesystem::remove_all(data);
}
// How often `part` occurs in `text`.
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    // The search goes on one character after the last match's start, so overlapping matches count
    // too: "aa" occurs twice in "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(GameProgramTest, RefusalsAtStartAreNamedOnceAndWriteNothing) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("skewer-app-test-refusals-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "no-levels");
    fs::create_directories(root / "config" / "pass_phrase");  // a folder where the phrase file belongs
    // The closing brace is left out, so the text breaks off inside the object and cannot be
    // parsed.
    std::ofstream(root / "bad-levels.json") << "{\"circleTemplates\": 5";
    fs::create_directories(root / "bad-assets");
    fs::copy_file(root / "bad-levels.json", root / "bad-assets" / "levels.json");
    fs::create_directories(root / "folder-assets" / "levels.json");  // a folder where the file belongs
    fs::create_directories(root / "config-settings-folder" / "settings.ini");
    // Handed over in the environment, so that the settings case does not depend on a phrase file
    // in its configuration folder.
    const std::string phrase = "SKEWER_PASS_PHRASE=" + std::string(60, 'a');
    const struct {
        const char* name;
        std::string environment;
        std::string configDir;
        std::string expected;
    } cases[] = {
        {"assets folder without levels", "SKEWER_ASSETS_DIR='" + (root / "no-levels").string() + "'", "",
         "SKEWER_ASSETS_DIR names the folder " + (root / "no-levels").string()},
        {"faulty levels", "SKEWER_ASSETS_DIR='" + (root / "bad-assets").string() + "'", "", "is not valid JSON"},
        {"remote plain http", "SKEWER_SERVER_URL=http://game.example/", "", "plain http is accepted only"},
        {"unreadable pass phrase", "", (root / "config").string(), "pass_phrase is a folder"},
        {"levels file is a folder", "SKEWER_ASSETS_DIR='" + (root / "folder-assets").string() + "'", "",
         "levels.json is a folder"},
        // Whatever supplies the pass phrase, the player's settings that cannot be read stop the start.
        {"settings file is a folder", phrase, (root / "config-settings-folder").string(), "settings.ini is a folder"},
        {"server URL with a space", "SKEWER_SERVER_URL='https://game.example/a b/'", "",
         "holds a space or a control character"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path data = root / "data";
        // Cleared for each case, so that files left by one cannot be blamed on the next.
        fs::remove_all(data);
        std::string out;
        // Without --headless and without a display: the check comes before any window.
        EXPECT_EQ(RunGame(c.name == std::string("unreadable pass phrase") ? "--headless --max-seconds 1" : "",
                          data.string(), out, c.environment, c.configDir),
                  1);
        // Exactly one: a reason both logged and printed again at exit would count as two.
        EXPECT_EQ(Count(out, c.expected), 1u) << out;
        EXPECT_EQ(out.find("no display"), std::string::npos) << out;
        // An empty data folder is accepted, a file in it is not. The existence test comes first
        // because is_empty throws on a missing path.
        EXPECT_TRUE(!fs::exists(data) || fs::is_empty(data)) << "something was written";
    }
    fs::remove_all(root);
}

TEST(GameProgramTest, AMissingPassPhraseOverStoredSecretsStopsTheStartAndMakesNoNewOne) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("skewer-app-test-phrase-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const std::string data = (root / "data").string(), config = (root / "config").string();
    std::string out;
    // This run makes both the store and its phrase. The configuration folder is passed in so that
    // RunGame leaves it for the runs that follow.
    ASSERT_EQ(RunGame("--headless --autoplay --max-seconds 2", data, out, "", config), 0) << out;
    ASSERT_TRUE(fs::exists(root / "config" / "pass_phrase"));
    fs::remove(root / "config" / "pass_phrase");
    EXPECT_EQ(RunGame("--headless --max-seconds 1", data, out, "", config), 1);
    EXPECT_NE(out.find("the pass phrase file " + config + "/pass_phrase is missing"), std::string::npos) << out;
    EXPECT_NE(out.find("move the store aside"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(root / "config" / "pass_phrase")) << "a phrase was made over the stored secrets";
    // Moved aside as the message says, the game starts afresh.
    fs::rename(root / "data" / "prefs.sqlite", root / "data" / "prefs.sqlite.old");
    EXPECT_EQ(RunGame("--headless --max-seconds 1", data, out, "", config), 0) << out;
    EXPECT_TRUE(fs::exists(root / "config" / "pass_phrase"));
    fs::remove_all(root);
}

TEST(GameProgramTest, ASecondCopyOnTheSameDataFolderIsRefused) {
    namespace fs = std::filesystem;
    const fs::path data = fs::temp_directory_path() / ("skewer-app-test-lock-" + std::to_string(::getpid()));
    fs::remove_all(data);
    fs::create_directories(data);
    // The first copy's lock, held here as a running game holds it.
    const int held = ::open((data / "lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(held, 0);
    // An flock belongs to one opening of the file, so the program's own open of the same path
    // conflicts with this one. LOCK_NB makes a lock that is already taken fail at once instead of
    // hanging the test.
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    std::string out;
    EXPECT_EQ(RunGame("--headless --max-seconds 1", data.string(), out), 1);
    EXPECT_NE(out.find("another copy of the game is running on the data folder " + data.string()), std::string::npos)
        << out;
    // The refusal has to come before the store is created.
    EXPECT_FALSE(fs::exists(data / "prefs.sqlite"));
    ::close(held);  // as when the first copy ends or is killed
    // Modes left open to others by an earlier version are narrowed at start.
    fs::permissions(data, fs::perms(0755));
    std::ofstream(data / "notifications.json") << "{}";
    // Set explicitly, because the umask may already have made the new file narrower than 0644,
    // leaving nothing to narrow.
    fs::permissions(data / "notifications.json", fs::perms(0644));
    EXPECT_EQ(RunGame("--headless --max-seconds 1", data.string(), out), 0) << out;
    EXPECT_NE(out.find("permissions of " + (data / "notifications.json").string() + " were narrowed"), std::string::npos)
        << out;
    // What the game made is the player's alone.
    EXPECT_EQ(fs::status(data).permissions() & fs::perms::all, fs::perms(0700));
    for (const auto& entry : fs::directory_iterator(data))
        EXPECT_EQ(fs::status(entry).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none)
            << entry.path();
    fs::remove_all(data);
}
#endif

}  // namespace
}  // namespace skewer
