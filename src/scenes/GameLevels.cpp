/*
 * Finds, reads and checks the level data once and keeps the outcome, good or bad, in a single
 * State that all the methods share. Load asks FindLevelFile for a path and hands it to LoadFrom,
 * which starts a fresh State, parses the file through LevelFile and then checks the boss looks
 * against GameArt. A failure is remembered just as a success is, so Load repeats the same error
 * until Clear or LoadFrom replaces the State. Current points into that State, so its pointer must
 * not be kept across either of those calls.
 */
#include "scenes/GameLevels.hpp"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include <unistd.h>

#include "types/Log.hpp"
#include "scenes/GameArt.hpp"

namespace skewer {
namespace fs = std::filesystem;

namespace {
struct State {
    // Tells "not tried yet" from "tried and failed", since ok is false in both cases.
    bool attempted = false;
    bool ok = false;
    std::string error;
    std::string path;
    std::unique_ptr<LevelSet> levels;
};

State& S() {
    static State s;
    return s;
}

std::string ExecutableDir() {
    std::error_code ec;
    // The link is Linux's name for the running program. Where it cannot be read the result is
    // empty, and CandidateDirs then leaves out the folders beside the executable.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

// Anything at the path, a link to nothing included: what it is (a folder, a pipe) is then
// reported when it is read, rather than passed over as if the data were missing.
bool IsPresent(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// The scene draws boss wheels by their look; an unknown look would silently draw the fallback.
std::string CheckLooks(const LevelSet& levels, const std::string& path) {
    for (std::size_t i = 0; i < levels.BossTemplates.size(); ++i) {
        const std::string& look = levels.BossTemplates[i].BossTemplate.look;
        if (!look.empty() && !GameArt::IsBossLook(look)) {
            std::string known;
            for (auto& l : GameArt::BossLooks()) known += (known.empty() ? "" : ", ") + l;
            return path + ": BossTemplates[" + std::to_string(i) + "].BossTemplate (" + levels.BossTemplates[i].Bossname +
                   ").look: unknown look \"" + look + "\" (" + known + ")";
        }
    }
    return {};
}
} // namespace

std::vector<std::string> GameLevels::CandidateDirs() {
    std::vector<std::string> dirs;
    if (const char* env = std::getenv("SKEWER_ASSETS_DIR"); env && *env) dirs.emplace_back(env);
    if (const std::string exe = ExecutableDir(); !exe.empty()) {
        dirs.push_back((fs::path(exe) / "assets").string());
        // The ".." is folded in the text alone, without asking the disk: /opt/game/bin/../assets
        // becomes /opt/game/assets.
        dirs.push_back((fs::path(exe) / ".." / "assets").lexically_normal().string());
        // Installed: <prefix>/games/skewer-dash with its assets in <prefix>/share/skewer-dash.
        dirs.push_back((fs::path(exe) / ".." / "share" / "skewer-dash" / "assets").lexically_normal().string());
    }
#ifdef SKEWER_SOURCE_ASSETS_DIR
    dirs.emplace_back(SKEWER_SOURCE_ASSETS_DIR);
#endif
    return dirs;
}

std::string GameLevels::FindLevelFile() {
    // A folder that the player names is the only one: another copy would hide the mistake.
    if (const char* env = std::getenv("SKEWER_ASSETS_DIR"); env && *env) {
        const fs::path p = fs::path(env) / FILE_NAME;
        return IsPresent(p) ? p.string() : std::string();
    }
    for (const std::string& dir : CandidateDirs()) {
        const fs::path p = fs::path(dir) / FILE_NAME;
        if (IsPresent(p)) return p.string();
    }
    return {};
}

bool GameLevels::LoadFrom(const std::string& path, std::string& error) {
    State& s = S();
    // The old data goes before the new file is read, so after a failed load Current gives null,
    // not the previous levels.
    s = State{};
    s.attempted = true;
    s.path = path;
    LevelFile::Result r = LevelFile::Load(path);
    if (r.ok) r.error = CheckLooks(r.levels, path);
    // Both tests are needed: a file that parsed well has r.ok true, yet CheckLooks may have put a
    // message in r.error.
    if (!r.ok || !r.error.empty()) {
        s.error = r.error;
        error = r.error;
        return false;
    }
    s.ok = true;
    s.levels = std::make_unique<LevelSet>(std::move(r.levels));
    Log::Info("the level data is read from " + path);
    return true;
}

bool GameLevels::Load(std::string& error) {
    State& s = S();
    if (s.attempted) {
        error = s.error;
        return s.ok;
    }
    const std::string path = FindLevelFile();
    // With the variable set, FindLevelFile looked in that folder only, so the message names it
    // alone. The list of all candidates below is for an unset or empty variable.
    if (const char* env = std::getenv("SKEWER_ASSETS_DIR"); path.empty() && env && *env) {
        s.attempted = true;
        s.error = std::string("SKEWER_ASSETS_DIR names the folder ") + env + ", which holds no level data " + FILE_NAME;
        error = s.error;
        return false;
    }
    if (path.empty()) {
        std::string looked;
        for (const std::string& dir : CandidateDirs()) looked += "\n  " + (fs::path(dir) / FILE_NAME).string();
        s.attempted = true;
        s.error = std::string("the level data ") + FILE_NAME + " was not found; looked for:" + looked +
                  "\nset SKEWER_ASSETS_DIR to the folder that holds it";
        error = s.error;
        return false;
    }
    return LoadFrom(path, error);
}

const LevelSet* GameLevels::Current() { return S().ok ? S().levels.get() : nullptr; }

const std::string& GameLevels::Path() { return S().path; }

void GameLevels::Clear() { S() = State{}; }

} // namespace skewer
