#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace skewer {

// The engine's key-value preference store: strings, ints and floats by key, each key holding one
// typed value (reading a key as another type gives the default, leaves the value as it is, and
// is logged once per key and run). Backed by an SQLite file in the
// user's data folder; every write is its own committed transaction, so nothing is lost when the
// process is killed. Main thread only.
//
// Until Open or OpenInMemory is called the store is an empty in-memory one: reads give their
// defaults and writes are kept in memory. Close, and the teardown of an app, return it to that
// state.
class Prefs {
public:
    // The outcome of Open: ok, or a message that says what could not be done and where.
    struct OpenResult {
        bool ok = false;
        std::string message;
        explicit operator bool() const { return ok; }
    };

    // Opens (or creates) the store at `path`, creating its folder if needed (mode 0700; an
    // existing folder keeps its modes). The store is made 0600, and looser modes of it and its
    // companions (-wal, -shm, -journal) are narrowed, with a log line. A file that opens but is
    // not a healthy store is kept aside as "<path>.damaged-<UTC time>", an error line is logged,
    // and a fresh store is used. A store that cannot be opened for another reason (permissions,
    // read-only, locked, not a regular file, a link in place of it or of a companion, larger
    // than MAX_STORE_BYTES) and a folder that cannot be used give a failed result naming the
    // file; nothing is moved or narrowed and the store stays in memory. The store never grows past
    // `maxBytes` either (a store that did would be refused at the next start): a write that
    // would grow it further fails as on a full disk.
    static constexpr std::uint64_t MAX_STORE_BYTES = 256ull * 1024 * 1024;
    static OpenResult Open(const std::string& path, std::uint64_t maxBytes = MAX_STORE_BYTES);
    // A fresh, empty store in memory (tests).
    static void OpenInMemory();
    // Closes the current store; the store is then an empty in-memory one.
    static void Close();
    // The file in use, or "" when the store is in memory.
    static std::string Path();

    static void SetString(std::string_view key, std::string_view value);
    static std::string GetString(std::string_view key, std::string_view defaultValue = "");
    static void SetInt(std::string_view key, int value);
    static int GetInt(std::string_view key, int defaultValue = 0);
    static void SetFloat(std::string_view key, float value);
    static float GetFloat(std::string_view key, float defaultValue = 0.0f);
    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();

    // One stored value, as support tools list them.
    struct Entry {
        enum class Type { String, Int, Float };
        std::string key;
        Type type = Type::String;
        std::string text;       // String
        std::int64_t integer = 0;  // Int
        double real = 0;        // Float
    };
    // Every entry of the current store, by key.
    static std::vector<Entry> Entries();

    // Why a write was not kept: what kind of trouble, the file it lies with, and the reason in
    // the player's words.
    struct SaveFailure {
        enum class Kind { DiskFull, ReadOnly, NotAFile, Locked, Damaged, Other };
        Kind kind = Kind::Other;
        std::string file;
        std::string reason;
    };
    // Saves fail while any write was not kept: until it is tried again and kept, or a later
    // write of the same key is kept. The listener hears every write that failed (with why) and
    // the moment nothing is left unsaved (null). One listener; an empty function removes it.
    // Closing the store forgets what was unsaved but not the listener.
    static void SetSaveListener(std::function<void(const SaveFailure*)> listener);
    static bool SavesFailing();
    // Tries the writes not kept once more, oldest first, so the player's latest values reach the
    // file once it can take them. True when nothing is left unsaved.
    static bool RetryFailedSave();

    // Every entry of the store file at `path`, read without changing or moving anything. False,
    // with `error` set, when the file is missing, not a preference store, or damaged.
    static bool ReadFile(const std::string& path, std::vector<Entry>& entries, std::string& error);
};

} // namespace skewer
