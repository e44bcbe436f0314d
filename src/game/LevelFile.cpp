/*
 * Turns level data text into a LevelSet, or into one message that says where the first fault lies.
 * Load reads the file and hands its content to Parse, which walks the two top-level lists and
 * passes each wheel to Checker::Wheel; that in turn calls Step for rotations and Layout for rim
 * angles, both built on Number and Numbers. A path such as "circleTemplates[0]" is extended on the
 * way down, so the deepest check can name its exact place. A false result travels straight back
 * up, and Parse then drops whatever was read.
 */
#include "game/LevelFile.hpp"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "types/Files.hpp"

namespace skewer {
namespace {

using JsonValue = nlohmann::json;

// The ranges the game uses the numbers in.
constexpr double MIN_STEP_SECONDS = 0.05;
constexpr double MAX_STEP_SECONDS = 600;
constexpr double MAX_STEP_DEGREES = 3600;        // ten turns in one step
constexpr double MAX_DEGREES_PER_SECOND = 3600;  // ten turns a second
constexpr double MAX_CURVE_VALUE = 10;
constexpr std::size_t MAX_CURVE_SAMPLES = 1024;
constexpr std::size_t MAX_ANGLES = 64;           // apples or knives on one rim
constexpr std::size_t MAX_LIST = 1000;           // steps or layouts of one wheel

// Walks the document and keeps the first fault; every check returns false once one is found.
class Checker {
public:
    std::string fault;

    // Returns false so that a check can record its fault and leave in one statement. An empty
    // where stands for the document's root and adds no prefix.
    bool Fail(const std::string& where, const std::string& what) {
        if (fault.empty()) fault = where.empty() ? what : where + ": " + what;
        return false;
    }

    // obj must already be known to be an object, since key() throws on the iterator of any other
    // JSON type. An empty key does not count as a note and is reported as unknown.
    bool KnownKeys(const JsonValue& obj, const std::string& where, std::initializer_list<const char*> keys) {
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            const std::string& k = it.key();
            if (!k.empty() && k[0] == '_') continue;
            bool known = false;
            for (const char* key : keys) known = known || k == key;
            if (!known) return Fail(where, "unknown key \"" + k + "\"");
        }
        return true;
    }

    // A number within [lo, hi]: the range the game uses it in, so that no value reaches the
    // physics as a float it cannot hold.
    bool Number(const JsonValue& v, const std::string& where, float& out, double lo, double hi) {
        if (!v.is_number()) return Fail(where, "must be a number");
        const double d = v.get<double>();
        // Has to come before the range test: a NaN compares false with both bounds and would pass
        // it.
        if (!std::isfinite(d)) return Fail(where, "must be a finite number");
        if (d < lo || d > hi)
            return Fail(where, "must be from " + Bound(lo) + " to " + Bound(hi) + ", is " + Text(v));
        out = static_cast<float>(d);
        return true;
    }

    // The entry count is checked before any entry is read, so an oversized list fails at once. A
    // bad entry is named by its index, as in "AppleAngles[2]"; out then holds just the entries
    // before it, so use it only when the result is true.
    bool Numbers(const JsonValue& v, const std::string& where, std::vector<float>& out, double lo, double hi,
                 std::size_t most) {
        if (!v.is_array()) return Fail(where, "must be a list of numbers");
        if (v.size() > most)
            return Fail(where, "holds " + std::to_string(v.size()) + " entries, at most " + std::to_string(most) +
                                   " are allowed");
        out.clear();
        for (std::size_t i = 0; i < v.size(); ++i) {
            float f = 0;
            if (!Number(v[i], where + "[" + std::to_string(i) + "]", f, lo, hi)) return false;
            out.push_back(f);
        }
        return true;
    }

    bool List(const JsonValue& v, const std::string& where, std::size_t most) {
        if (v.size() <= most) return true;
        return Fail(where, "holds " + std::to_string(v.size()) + " entries, at most " + std::to_string(most) +
                               " are allowed");
    }

    // Accepts a curve name or a list of samples, and assigns out only after the value has passed,
    // so a fault leaves the caller's curve as it was.
    bool Curve(const JsonValue& v, const std::string& where, EasingCurve& out) {
        if (v.is_string()) {
            Ease ease = Ease::Linear;
            if (!EasingCurve::FromName(v.get<std::string>(), ease))
                return Fail(where, "unknown curve \"" + v.get<std::string>() +
                                       "\" (linear, outBounce, inQuad, outQuad, inOutQuad, inOutSine, outBack, or a "
                                       "list of samples)");
            out = EasingCurve(ease);
            return true;
        }
        std::vector<float> samples;
        if (!v.is_array()) return Fail(where, "must be a curve name or a list of samples");
        if (!Numbers(v, where, samples, -MAX_CURVE_VALUE, MAX_CURVE_VALUE, MAX_CURVE_SAMPLES)) return false;
        // Checked separately because Numbers sets an upper limit but no lower one: both [] and [1]
        // get through it and are refused here.
        if (samples.size() < 2) return Fail(where, "a sampled curve needs at least 2 samples");
        out = EasingCurve(std::move(samples));
        return true;
    }

    bool Step(const JsonValue& v, const std::string& where, RotationVariation& out) {
        if (!v.is_object()) return Fail(where, "must be an object");
        if (!KnownKeys(v, where, {"time", "z", "curve"})) return false;
        // Presence is tested before each lookup, because operator[] on a const JSON object
        // requires the key to exist.
        if (!v.contains("time")) return Fail(where, "has no \"time\"");
        // Zero and negative times get a message of their own, while 0.01 goes on to Number and
        // fails its lower bound of 0.05. The is_number test keeps get from throwing on a text,
        // which Number then reports.
        if (v["time"].is_number() && !(v["time"].get<double>() > 0))
            return Fail(where + ".time", "must be above 0 seconds, is " + Text(v["time"]));
        if (!Number(v["time"], where + ".time", out.time, MIN_STEP_SECONDS, MAX_STEP_SECONDS)) return false;
        if (!v.contains("z")) return Fail(where, "has no \"z\"");
        if (!Number(v["z"], where + ".z", out.z, -MAX_STEP_DEGREES, MAX_STEP_DEGREES)) return false;
        // Two values can each be in range and still spin too fast together: z 720 over 0.1 s is
        // about 7200 degrees a second and is refused. The division cannot be by zero, since time
        // has already passed its lower bound.
        if (std::fabs(out.z) / out.time > MAX_DEGREES_PER_SECOND)
            return Fail(where, "turns " + Bound(std::fabs(out.z) / out.time) + " degrees a second, at most " +
                                   Bound(MAX_DEGREES_PER_SECOND) + " are allowed");
        if (v.contains("curve") && !Curve(v["curve"], where + ".curve", out.curve)) return false;
        return true;
    }

    // All three keys are optional, so {} is a valid layout and keeps the defaults of
    // LevelVariation.
    bool Layout(const JsonValue& v, const std::string& where, LevelVariation& out) {
        if (!v.is_object()) return Fail(where, "must be an object");
        if (!KnownKeys(v, where, {"applePosibility", "AppleAngles", "KnifeAngles"})) return false;
        if (v.contains("applePosibility") &&
            !Number(v["applePosibility"], where + ".applePosibility", out.applePosibility, 0, 1))
            return false;
        if (v.contains("AppleAngles") &&
            !Numbers(v["AppleAngles"], where + ".AppleAngles", out.AppleAngles, -360, 360, MAX_ANGLES))
            return false;
        if (v.contains("KnifeAngles") &&
            !Numbers(v["KnifeAngles"], where + ".KnifeAngles", out.KnifeAngles, -360, 360, MAX_ANGLES))
            return false;
        return true;
    }

    // Expects a fresh out, because steps and layouts are appended to its lists. The boss flag only
    // adds "look" to the known keys; on a normal wheel that key is refused here as unknown, so the
    // reading of it further down applies to bosses alone.
    bool Wheel(const JsonValue& v, const std::string& where, WheelData& out, bool boss) {
        if (!v.is_object()) return Fail(where, "must be an object");
        if (boss ? !KnownKeys(v, where, {"totalKnife", "RandomRotation", "RandomLevels", "look"})
                 : !KnownKeys(v, where, {"totalKnife", "RandomRotation", "RandomLevels"}))
            return false;
        if (!v.contains("totalKnife")) return Fail(where, "has no \"totalKnife\"");
        const JsonValue& tk = v["totalKnife"];
        // A number written as 7.0 is refused as well, because the JSON library stores it as
        // floating point.
        if (!tk.is_number_integer()) return Fail(where + ".totalKnife", "must be a whole number");
        const auto total = tk.get<long long>();
        if (total < 1) return Fail(where + ".totalKnife", "must be at least 1 (a wheel of " + std::to_string(total) +
                                                              " knives never clears), is " + std::to_string(total));
        // Both limits are checked on the long long, before the cast to int could cut off a large
        // value.
        if (total > 1000) return Fail(where + ".totalKnife", "must be at most 1000, is " + std::to_string(total));
        out.totalKnife = static_cast<int>(total);
        if (v.contains("RandomRotation")) {
            const JsonValue& steps = v["RandomRotation"];
            if (!steps.is_array()) return Fail(where + ".RandomRotation", "must be a list of rotation steps");
            if (!List(steps, where + ".RandomRotation", MAX_LIST)) return false;
            // Steps keep the order of the file, and one is moved into the wheel only after it has
            // passed.
            for (std::size_t i = 0; i < steps.size(); ++i) {
                RotationVariation step;
                if (!Step(steps[i], where + ".RandomRotation[" + std::to_string(i) + "]", step)) return false;
                out.RandomRotation.push_back(std::move(step));
            }
        }
        if (!v.contains("RandomLevels")) return Fail(where, "has no \"RandomLevels\" (a wheel needs at least one layout)");
        const JsonValue& layouts = v["RandomLevels"];
        if (!layouts.is_array()) return Fail(where + ".RandomLevels", "must be a list of layouts");
        if (layouts.empty()) return Fail(where + ".RandomLevels", "is empty (a wheel needs at least one layout)");
        if (!List(layouts, where + ".RandomLevels", MAX_LIST)) return false;
        for (std::size_t i = 0; i < layouts.size(); ++i) {
            LevelVariation layout;
            if (!Layout(layouts[i], where + ".RandomLevels[" + std::to_string(i) + "]", layout)) return false;
            out.RandomLevels.push_back(std::move(layout));
        }
        if (v.contains("look")) {
            if (!v["look"].is_string()) return Fail(where + ".look", "must be a text");
            out.look = v["look"].get<std::string>();
        }
        return true;
    }

    static std::string Text(const JsonValue& v) { return v.dump(); }
    // Formats through the JSON library so that limits read like values in the file: 0.05 prints as
    // 0.05, where std::to_string would give 0.050000.
    static std::string Bound(double d) { return JsonValue(d).dump(); }
};

} // namespace

LevelFile::Result LevelFile::Parse(std::string_view text, const std::string& source) {
    Result result;
    // Empties the levels before returning, so a failed result never carries the wheels read before
    // the fault. Messages from the checker already hold their place, and only the source name is
    // put in front.
    auto fail = [&](const std::string& what) {
        result.ok = false;
        result.error = source + ": " + what;
        result.levels = {};
        return result;
    };
    // The last argument turns exceptions off, so malformed text gives a discarded value instead of
    // a throw.
    JsonValue doc = JsonValue::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_discarded()) {
        // Parse again with exceptions for the position of the fault.
        try {
            const JsonValue again = JsonValue::parse(text.begin(), text.end());
            (void)again;
        } catch (const JsonValue::parse_error& e) {
            return fail("is not valid JSON (" + std::string(e.what()) + ")");
        } catch (const JsonValue::out_of_range& e) {
            // A number too large for a double, such as 1e400: name it rather than the syntax.
            return fail("holds a number out of range (" + std::string(e.what()) + ")");
        } catch (const std::exception&) {
        }
        return fail("is not valid JSON");
    }
    Checker check;
    if (!doc.is_object()) return fail("must hold one object with \"circleTemplates\" and \"BossTemplates\"");
    if (!check.KnownKeys(doc, "", {"circleTemplates", "BossTemplates"})) return fail(check.fault);

    if (!doc.contains("circleTemplates")) return fail("has no \"circleTemplates\" (the normal wheels)");
    const JsonValue& wheels = doc["circleTemplates"];
    if (!wheels.is_array()) return fail("circleTemplates: must be a list of wheels");
    for (std::size_t i = 0; i < wheels.size(); ++i) {
        WheelData wheel;
        // List entries count from 0 and stages from 1, so the first wheel is named
        // "circleTemplates[0] (stage 1)".
        const std::string where = "circleTemplates[" + std::to_string(i) + "] (stage " + std::to_string(i + 1) + ")";
        if (!check.Wheel(wheels[i], where, wheel, false)) return fail(check.fault);
        result.levels.circleTemplates.push_back(std::move(wheel));
    }
    // Counted after the wheels have been checked, so a fault inside an entry is reported ahead of
    // a list that is too short.
    if (wheels.size() < static_cast<std::size_t>(MIN_NORMAL_WHEELS))
        return fail("circleTemplates: holds " + std::to_string(wheels.size()) + " wheels, at least " +
                    std::to_string(MIN_NORMAL_WHEELS) + " are needed (one per normal stage up to stage 49)");

    if (!doc.contains("BossTemplates")) return fail("has no \"BossTemplates\" (the boss wheels)");
    const JsonValue& bosses = doc["BossTemplates"];
    if (!bosses.is_array()) return fail("BossTemplates: must be a list of bosses");
    if (bosses.empty()) return fail("BossTemplates: is empty (every fifth stage needs a boss)");
    for (std::size_t i = 0; i < bosses.size(); ++i) {
        const std::string where = "BossTemplates[" + std::to_string(i) + "]";
        const JsonValue& b = bosses[i];
        if (!b.is_object()) return fail(where + ": must be an object");
        if (!check.KnownKeys(b, where, {"Bossname", "BossTemplate"})) return fail(check.fault);
        BossData boss;
        // The order of the tests matters: the lookup needs the key to exist, and get needs a text,
        // or it would throw.
        if (!b.contains("Bossname") || !b["Bossname"].is_string() || b["Bossname"].get<std::string>().empty())
            return fail(where + ": needs a \"Bossname\" text");
        boss.Bossname = b["Bossname"].get<std::string>();
        if (!b.contains("BossTemplate")) return fail(where + ": has no \"BossTemplate\" (the boss's wheel)");
        if (!check.Wheel(b["BossTemplate"], where + ".BossTemplate (" + boss.Bossname + ")", boss.BossTemplate, true))
            return fail(check.fault);
        result.levels.BossTemplates.push_back(std::move(boss));
    }
    // The only place where ok becomes true; a return before this point goes through fail.
    result.ok = true;
    return result;
}

// A missing file gets a message built here, while other read faults, such as one over the size
// limit, pass on the reader's own text unchanged. In both cases ok keeps its default of false.
LevelFile::Result LevelFile::Load(const std::string& path) {
    Files::ReadResult read = Files::ReadBounded(path, MAX_FILE_BYTES);
    if (read.missing()) {
        Result r;
        r.error = path + ": the level data cannot be opened (" + std::strerror(ENOENT) + ")";
        return r;
    }
    if (!read.ok()) {
        Result r;
        r.error = read.error;
        return r;
    }
    return Parse(read.content, path);
}

} // namespace skewer
