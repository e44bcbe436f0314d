/*
 * Runs the process-wide Prefs store through its public calls, first in memory and then on real
 * files in a temporary folder. Tests write, close and reopen to learn what reached the disk, and
 * they bring about trouble with second SQLite connections, file modes, pipes, links and a killed
 * child process. Results show up in three places: the OpenResult that Open returns, the captured
 * log, and the save listener. Because the store is shared static state, the fixture resets it
 * after each test, and nothing written in one test may be relied on in the next.
 */
#include "prefs/Prefs.hpp"

#include <algorithm>
#include <csignal>
#include <sys/stat.h>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/AsAnotherUser.hpp"
#include "support/LogCapture.hpp"
#include "types/Statics.hpp"
#include "storage/TestSupport.hpp"

namespace skewer {
namespace {

namespace fs = std::filesystem;
using testing::ReadWholeFile;
using testing::TempDir;
using testing::WriteWholeFile;

// GoogleTest calls TearDown before it destroys the fixture, so the store lets go of its file while
// `dir` is still alive.
class PrefsTest : public ::testing::Test {
protected:
    void TearDown() override { Statics::ResetAll(); }

    // The files in the test folder whose names start with `prefix`.
    std::vector<std::string> FilesStartingWith(const std::string& prefix) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(prefix)) names.push_back(name);
        }
        // A directory_iterator gives names in no set order; sorting lets two listings be compared
        // with ==.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Has to stay above `path`: members are initialised in the order they are declared, and `path`
    // is built from `dir`.
    TempDir dir;
    const std::string path = dir.File("prefs.db");
};

TEST_F(PrefsTest, ValuesAreTypedAndAWrongTypeReadsAsTheDefault) {
    testing::LogCapture log;
    Prefs::OpenInMemory();
    Prefs::SetString("s", "text");
    Prefs::SetInt("i", -42);
    Prefs::SetFloat("f", 0.25f);
    EXPECT_EQ(Prefs::GetString("s"), "text");
    EXPECT_EQ(Prefs::GetInt("i"), -42);
    EXPECT_EQ(Prefs::GetFloat("f"), 0.25f);

    // No conversion is tried between types, not even from a whole number to a float: "i" holds
    // -42, yet GetFloat gives back the caller's 2.5.
    EXPECT_EQ(Prefs::GetInt("s", 9), 9);
    EXPECT_EQ(Prefs::GetFloat("s", 1.5f), 1.5f);
    EXPECT_EQ(Prefs::GetString("i", "def"), "def");
    EXPECT_EQ(Prefs::GetFloat("i", 2.5f), 2.5f);
    EXPECT_EQ(Prefs::GetInt("f", 3), 3);
    EXPECT_EQ(Prefs::GetString("missing", "none"), "none");
    EXPECT_EQ(Prefs::GetInt("missing", 7), 7);
    // A wrong type is logged, once per key, and the value is left as it is.
    EXPECT_TRUE(log.HasError("\"s\" is a text where a whole number is kept"));
    EXPECT_TRUE(log.HasError("\"i\" is a whole number where a text is kept"));
    EXPECT_TRUE(log.HasError("\"f\" is a number where a whole number is kept"));
    // Counted after "s" has already been reported, so the repeated read below must add no line.
    const std::size_t logged = log.errors.size();
    EXPECT_EQ(Prefs::GetInt("s", 9), 9);
    EXPECT_EQ(log.errors.size(), logged);
    EXPECT_EQ(Prefs::GetString("s"), "text");
    EXPECT_EQ(Prefs::GetInt("i"), -42);

    // A write replaces value and type.
    Prefs::SetInt("s", 1);
    // The number takes the place of the text under the same key, so asking for a text now falls
    // back to the default.
    EXPECT_EQ(Prefs::GetInt("s"), 1);
    EXPECT_EQ(Prefs::GetString("s", "gone"), "gone");

    // Texts are kept byte for byte, the empty key and empty text included.
    const std::string binary("a\0b\xFF\xFE", 5);
    // `binary` is built with an explicit length of 5, since without it the string would end at the
    // zero byte after "a". The bytes FF and FE never occur in UTF-8, so the text must pass through
    // without being checked or converted.
    Prefs::SetString("", binary);
    Prefs::SetString("empty", "");
    EXPECT_EQ(Prefs::GetString(""), binary);
    EXPECT_TRUE(Prefs::HasKey("empty"));
    // A stored empty text is a value, not a missing key, so the default "x" must not appear.
    EXPECT_EQ(Prefs::GetString("empty", "x"), "");

    EXPECT_TRUE(Prefs::HasKey("i"));
    Prefs::DeleteKey("i");
    EXPECT_FALSE(Prefs::HasKey("i"));
    Prefs::DeleteAll();
    EXPECT_TRUE(Prefs::Entries().empty());
}

TEST_F(PrefsTest, BeforeOpenTheStoreIsInMemoryAndAnAppTeardownClearsIt) {
    // Nothing has been opened yet: reads give the default, writes are held in memory, and an empty
    // Path() marks this state.
    EXPECT_EQ(Prefs::GetInt("HighScore", 5), 5);
    Prefs::SetInt("HighScore", 10);
    EXPECT_EQ(Prefs::GetInt("HighScore"), 10);
    EXPECT_EQ(Prefs::Path(), "");
    Statics::ResetAll();
    EXPECT_FALSE(Prefs::HasKey("HighScore"));

    // The same reset with a file open must also drop the path, so that later writes do not go to
    // the old file.
    ASSERT_TRUE(Prefs::Open(path));
    EXPECT_EQ(Prefs::Path(), path);
    Statics::ResetAll();  // closes the file
    EXPECT_EQ(Prefs::Path(), "");
    EXPECT_TRUE(Prefs::Entries().empty());
}

TEST_F(PrefsTest, ValuesSurviveClosingAndReopening) {
    ASSERT_TRUE(Prefs::Open(path));
    // At 5000 bytes the value is longer than a 4096-byte database page, so it has to come back
    // whole from more than one page.
    Prefs::SetString("saved_account", std::string(5000, 'x'));
    Prefs::SetInt("Apple", 321);
    Prefs::SetFloat("volume", 0.75f);
    Prefs::SetInt("deleted", 1);
    Prefs::DeleteKey("deleted");
    Prefs::Close();
    EXPECT_FALSE(Prefs::HasKey("Apple"));  // closed: back in memory

    ASSERT_TRUE(Prefs::Open(path));
    EXPECT_EQ(Prefs::GetString("saved_account"), std::string(5000, 'x'));
    EXPECT_EQ(Prefs::GetInt("Apple"), 321);
    EXPECT_EQ(Prefs::GetFloat("volume"), 0.75f);
    EXPECT_FALSE(Prefs::HasKey("deleted"));
    const std::vector<Prefs::Entry> entries = Prefs::Entries();
    // Four keys were written and one deleted, which leaves three. "Apple" was written second but
    // is expected first, as in an order by key and not by time of writing.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].key, "Apple");
    EXPECT_EQ(entries[0].type, Prefs::Entry::Type::Int);
}

TEST_F(PrefsTest, NothingIsLostWhenTheProcessIsKilled) {
    // The child opens the store itself, after the fork, because an SQLite connection must not be
    // carried from parent to child. It leaves through _exit or the signal, so it never returns
    // into the test runner and runs the remaining tests a second time.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!Prefs::Open(path)) _exit(3);
        for (int i = 0; i < 50; ++i) Prefs::SetInt("k" + std::to_string(i), i);
        Prefs::SetString("last", "written");
        raise(SIGKILL);  // no close, no flush, no destructors
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Tells the intended kill from an early _exit(3) when Open failed in the child; without it the
    // checks below could fail for a misleading reason.
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(Prefs::Open(path));
    EXPECT_EQ(Prefs::GetInt("k49", -1), 49);
    EXPECT_EQ(Prefs::GetString("last"), "written");
    // The 50 numbered keys plus "last".
    EXPECT_EQ(Prefs::Entries().size(), 51u);
}

// What the listener heard: a failure's kind, file and reason, or "saved" when nothing was left
// unsaved.
struct HeardSaves {
    // The listener captures `this`, so the object must stay where it is while registered; the
    // destructor unregisters it before the fields go. A null pointer is the sign that saves work
    // again, and a failure is copied because the list outlives the call.
    HeardSaves() {
        Prefs::SetSaveListener([this](const Prefs::SaveFailure* f) {
            if (f) failures.push_back(*f);
            else ++recoveries;
        });
    }
    ~HeardSaves() { Prefs::SetSaveListener(nullptr); }
    std::vector<Prefs::SaveFailure> failures;
    int recoveries = 0;
};

// A store that cannot grow: the write that does not fit is named, saves fail until that key is
// kept (another key's write, kept meanwhile, does not count), and the listener hears both turns.
TEST_F(PrefsTest, AWriteThatIsNotKeptIsReportedAndSavesFailUntilItsKeyIsKept) {
    testing::LogCapture log;
    HeardSaves heard;
    // The second argument limits the store to 64 KiB. The text written below is 256 KiB, four
    // times that, so it cannot fit however the pages are laid out.
    ASSERT_TRUE(Prefs::Open(path, 64 * 1024));
    Prefs::SetString("name", "Ann");
    EXPECT_FALSE(Prefs::SavesFailing());
    Prefs::SetString("history", std::string(256 * 1024, 'x'));
    ASSERT_EQ(heard.failures.size(), 1u);
    EXPECT_EQ(heard.failures[0].kind, Prefs::SaveFailure::Kind::DiskFull);
    EXPECT_EQ(heard.failures[0].file, path);
    EXPECT_EQ(heard.failures[0].reason, "the disk is full");
    EXPECT_TRUE(Prefs::SavesFailing());

    // A small write still succeeds while "history" is unsaved. The failing state belongs to the
    // key, so this success must neither clear it nor count as a recovery.
    Prefs::SetInt("score", 5);  // fits, and is kept
    EXPECT_EQ(Prefs::GetInt("score"), 5);
    EXPECT_TRUE(Prefs::SavesFailing());
    // The retry attempts the 256 KiB text again, and the listener is told of that failure as well,
    // which brings the count from one to two.
    EXPECT_FALSE(Prefs::RetryFailedSave());
    EXPECT_EQ(heard.failures.size(), 2u);  // the retry failed too
    EXPECT_EQ(heard.recoveries, 0);

    // A newer value for the same key replaces the one that could not be saved. Once it is kept
    // nothing is outstanding, and the listener hears one recovery.
    Prefs::SetString("history", "short");
    EXPECT_FALSE(Prefs::SavesFailing());
    EXPECT_EQ(heard.recoveries, 1);
    // A value the table refuses is no failure of the device.
    Prefs::SetFloat("nan", std::numeric_limits<float>::quiet_NaN());
    // SQLite turns a NaN into NULL when it is bound. The refusal must leave both the failing state
    // and the count of failures as they were.
    EXPECT_FALSE(Prefs::SavesFailing());
    EXPECT_EQ(heard.failures.size(), 2u);
}

// Another program holding the store's write lock: the writes wait out the lock, fail as
// "locked", and the retry writes the value to the file once the lock is gone.
TEST_F(PrefsTest, WritesThatFailedReachTheFileWhenTriedAgain) {
    testing::LogCapture log;
    HeardSaves heard;
    ASSERT_TRUE(Prefs::Open(path));
    Prefs::SetInt("score", 1);
    // A separate connection counts as another client to SQLite, even within one process, so it can
    // stand for another program.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, without waiting for a first write.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    Prefs::SetInt("score", 3);  // waits out the busy timeout
    ASSERT_EQ(heard.failures.size(), 1u);
    EXPECT_EQ(heard.failures[0].kind, Prefs::SaveFailure::Kind::Locked);
    EXPECT_EQ(heard.failures[0].reason, "another program holds the file");
    EXPECT_TRUE(Prefs::SavesFailing());
    // The lock has to be gone before the retry, or the retry would wait and fail in the same way.
    ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    EXPECT_TRUE(Prefs::RetryFailedSave());
    EXPECT_EQ(heard.recoveries, 1);
    // Closing and reopening makes the next read come from the file and not from a value held in
    // memory. The file held 1 before the lock, so reading 3 proves that the retry wrote it.
    Prefs::Close();
    ASSERT_TRUE(Prefs::Open(path));
    EXPECT_EQ(Prefs::GetInt("score"), 3);
}

// Makes `path` a real store with a few hundred keys, then damages it in `how`.
enum class Damage { Garbage, Pages, ForeignTable };

TEST_F(PrefsTest, ADamagedFileIsKeptAsideAndAFreshStoreIsUsed) {
    for (Damage damage : {Damage::Garbage, Damage::Pages, Damage::ForeignTable}) {
        SCOPED_TRACE(static_cast<int>(damage));
        // A folder for each kind of damage, so that the search for files set aside finds this
        // round's file and no earlier one.
        TempDir caseDir;
        const std::string file = caseDir.File("prefs.db");
        if (damage == Damage::Garbage) {
            WriteWholeFile(file, std::string(3000, 'g'));
        } else if (damage == Damage::Pages) {
            ASSERT_TRUE(Prefs::Open(file));
            for (int i = 0; i < 400; ++i) Prefs::SetString("key" + std::to_string(i), std::string(100, 'v'));
            Prefs::Close();
            std::string bytes = ReadWholeFile(file);
            // Makes sure that there are pages after the first to damage. The 400 values alone come
            // to 40,000 bytes, well over two pages of 4096.
            ASSERT_GT(bytes.size(), 8192u);
            // Starting at 4096 leaves the file header intact, so the file still looks like a
            // database at first sight and the damage lies deeper.
            for (std::size_t i = 4096; i < bytes.size(); i += 7) bytes[i] = static_cast<char>(0xA5);  // all but page 1
            WriteWholeFile(file, bytes);
        } else {
            // A sound SQLite file whose "prefs" table has other columns. It is treated like
            // damage, since the store cannot keep its values in that table.
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE prefs (name TEXT, other INTEGER)", nullptr, nullptr, nullptr),
                      SQLITE_OK);
            sqlite3_close(db);
        }
        // Taken before Open, as the reference for the copy that is set aside.
        const std::string original = ReadWholeFile(file);

        testing::LogCapture log;
        const Prefs::OpenResult result = Prefs::Open(file);
        // Damage does not make Open fail: it succeeds with a fresh store, and the log carries the
        // news.
        ASSERT_TRUE(result) << result.message;
        EXPECT_TRUE(log.HasError("damaged"));
        EXPECT_TRUE(log.HasError(file));

        // The damaged file is kept, byte for byte, under a new name.
        std::vector<std::string> aside;
        // The -wal and -shm companions may be set aside under the same prefix, so they are left
        // out of the count.
        for (const auto& entry : fs::directory_iterator(caseDir.path()))
            if (entry.path().filename().string().starts_with("prefs.db.damaged-") &&
                !entry.path().string().ends_with("-wal") && !entry.path().string().ends_with("-shm"))
                aside.push_back(entry.path().string());
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_TRUE(ReadWholeFile(aside[0]) == original) << "the damaged file was changed";

        // The fresh store works and lasts.
        EXPECT_TRUE(Prefs::Entries().empty());
        // Written, closed and read again to show that the replacement is a real store on disk and
        // not the memory fallback.
        Prefs::SetInt("after", 1);
        Prefs::Close();
        ASSERT_TRUE(Prefs::Open(file));
        EXPECT_EQ(Prefs::GetInt("after"), 1);
        // Closed before `caseDir` is destroyed at the end of the round.
        Prefs::Close();
    }
}

TEST_F(PrefsTest, TwoDamagesInOneSecondKeepBothFiles) {
    for (int round = 0; round < 2; ++round) {
        // Each round overwrites the store at `path` with something that is no database; the first
        // round's fresh store is replaced in the second. The round number makes the two contents
        // differ.
        WriteWholeFile(path, "not a database " + std::to_string(round) + std::string(600, '.'));
        testing::LogCapture log;
        ASSERT_TRUE(Prefs::Open(path));
        Prefs::Close();
    }
    // Both rounds normally fall within one second, so a name built from the time alone would
    // collide and the second file would replace the first.
    EXPECT_EQ(FilesStartingWith("prefs.db.damaged-").size(), 2u);
}

TEST_F(PrefsTest, AFolderThatCannotBeWrittenFailsClearlyAndTheStoreStaysUsable) {
    // A regular file where the folder should be: no user, root included, can create in it.
    WriteWholeFile(dir.File("blocker"), "x");
    // "blocker" is a file, so the folder "sub" cannot be made below it. The message has to name
    // the path and say that the folder is the trouble.
    const Prefs::OpenResult result = Prefs::Open(dir.File("blocker") + "/sub/prefs.db");
    EXPECT_FALSE(result);
    EXPECT_NE(result.message.find("blocker"), std::string::npos) << result.message;
    EXPECT_NE(result.message.find("folder"), std::string::npos) << result.message;
    Prefs::SetInt("still", 2);  // in memory, no crash
    EXPECT_EQ(Prefs::GetInt("still"), 2);

    if (geteuid() != 0) {  // permissions bind everyone but root
        fs::create_directory(dir.File("locked"));
        // Reading and entering stay allowed but creating a file does not, so here the folder
        // exists and it is the store file that cannot be made.
        fs::permissions(dir.File("locked"), fs::perms::owner_read | fs::perms::owner_exec);
        const Prefs::OpenResult locked = Prefs::Open(dir.File("locked") + "/prefs.db");
        EXPECT_FALSE(locked);
        EXPECT_NE(locked.message.find("prefs.db"), std::string::npos) << locked.message;
    }
}

// Only a file that opens and is not a store is set aside; a store that cannot be opened for any
// other reason is refused, named, and left exactly as it is.
TEST_F(PrefsTest, AStoreThatCannotBeOpenedIsRefusedAndNotMovedAside) {
    enum class Fault { Fifo, NoPermission, ReadOnly, Locked };
    for (Fault fault : {Fault::Fifo, Fault::NoPermission, Fault::ReadOnly, Fault::Locked}) {
        SCOPED_TRACE(static_cast<int>(fault));
        TempDir caseDir;
        fs::permissions(caseDir.path(), fs::perms(0777));  // the other user could move the file
        const std::string file = caseDir.File("prefs.db");
        if (fault == Fault::Fifo) {
            // Opening a pipe that has no partner can block, so this case also shows that Open
            // comes back with an answer.
            ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
        } else {
            ASSERT_TRUE(Prefs::Open(file));
            Prefs::SetString("account", "kept");
            Prefs::Close();
            if (fault == Fault::Locked) {  // a rollback journal, so that a lock keeps readers out
                sqlite3* db = nullptr;
                ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
                ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr), SQLITE_OK);
                sqlite3_close(db);
            } else {
                fs::permissions(file, fs::perms(fault == Fault::NoPermission ? 0 : 0444));
            }
        }
        // Lists the folder; called once after the set-up and once after the attempt, so that a
        // file moved, added or removed shows as a difference.
        const auto before = [&] {
            std::vector<std::string> names;
            for (const auto& entry : fs::directory_iterator(caseDir.path())) names.push_back(entry.path().string());
            std::sort(names.begin(), names.end());
            return names;
        };
        const std::vector<std::string> names = before();
        const std::string bytes = fault == Fault::Fifo ? "" : ReadWholeFile(file);
        // Gives an empty text for the expected refusal and otherwise says what went wrong. As a
        // plain returned value, the result can be compared in the same way whether the check runs
        // directly or through AsAnotherUser.
        auto check = [&]() -> std::string {
            testing::LogCapture log;
            const Prefs::OpenResult result = Prefs::Open(file);
            if (result) return "opened";
            if (result.message.find(file) == std::string::npos) return "not named: " + result.message;
            if (log.HasError("damaged")) return "reported as damaged";
            return {};
        };
        if (fault == Fault::Locked) {
            sqlite3* holder = nullptr;
            ASSERT_EQ(sqlite3_open(file.c_str(), &holder), SQLITE_OK);
            // Held while check() runs and released before the bytes are compared. With a rollback
            // journal an exclusive lock shuts out readers too, so Open cannot even look at the
            // contents and must not take that for damage.
            ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr),
                      SQLITE_OK);
            EXPECT_EQ(check(), "");
            sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(holder);
        } else if (fault == Fault::Fifo) {
            EXPECT_EQ(check(), "");
        } else {
            // File modes do not bind root, so these two cases run as a user to whom they apply.
            EXPECT_EQ(testing::AsAnotherUser(check), "");
        }
        EXPECT_EQ(before(), names) << "a file was moved or made";
        if (fault != Fault::Fifo) {
            // The modes were part of the set-up; they are loosened here so that the content can be
            // read back. The pipe is skipped because it has no content to compare and reading it
            // could block.
            fs::permissions(file, fs::perms(0600));
            EXPECT_TRUE(ReadWholeFile(file) == bytes) << "the store was changed";
        }
    }
}

TEST_F(PrefsTest, TheStoreAndItsFolderAreTheUsersAlone) {
    const std::string nested = dir.File("data/prefs.db");
    ASSERT_TRUE(Prefs::Open(nested));
    Prefs::SetInt("x", 1);
    // The mask keeps the nine read, write and execute bits and drops extras such as set-group-ID,
    // which a new folder may inherit from its parent.
    EXPECT_EQ(fs::status(dir.File("data")).permissions() & fs::perms::all, fs::perms(0700));
    // Checked while the store is open and after a write, because SQLite normally removes the -wal
    // and -shm files when the last connection closes.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        SCOPED_TRACE(suffix);
        ASSERT_TRUE(fs::exists(nested + suffix));
        EXPECT_EQ(fs::status(nested + suffix).permissions() & fs::perms::all, fs::perms(0600));
    }
    Prefs::Close();

    // Looser modes of the store found at start are narrowed, with a log line; the folder that
    // holds it is not the store's to change.
    fs::permissions(dir.File("data"), fs::perms(0755));
    fs::permissions(nested, fs::perms(0644));
    testing::LogCapture log;
    ASSERT_TRUE(Prefs::Open(nested));
    EXPECT_EQ(fs::status(dir.File("data")).permissions() & fs::perms::all, fs::perms(0755));
    EXPECT_EQ(fs::status(nested).permissions() & fs::perms::all, fs::perms(0600));
    EXPECT_TRUE(log.HasInfo("permissions of " + nested));
    EXPECT_EQ(Prefs::GetInt("x"), 1);
}

TEST_F(PrefsTest, ALinkOrAForeignFileInPlaceOfTheStoreIsRefusedBeforeAnythingIsTouched) {
    const struct {
        const char* name;
        const char* file;  // "" for the store, else the companion's suffix
        const char* expected;
    } cases[] = {
        {"link to nothing", "", "is a link"},
        {"link to a store", "", "is a link"},
        {"store is a pipe", "", "is a pipe"},
        {"log is a pipe", "-wal", "-wal is a pipe"},
        {"shared memory is a folder", "-shm", "-shm is a folder"},
        {"journal is a link", "-journal", "-journal is a link"},
        {"store too large", "", "is larger than 256 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir caseDir;
        fs::permissions(caseDir.path(), fs::perms(0755));
        const std::string store = caseDir.File("prefs.db");
        const std::string target = caseDir.File("elsewhere.db");
        // The path where the obstacle is put: the store itself for an empty suffix, else the
        // companion file that SQLite would use beside it.
        const std::string file = store + c.file;
        const std::string name = c.name;
        if (name == "link to nothing" || name == "journal is a link") {
            // The target does not exist. Opening the store through such a link with leave to
            // create would make a file at the far end, which the check on `target` below would
            // catch.
            fs::create_symlink(target, file);
        } else if (name == "link to a store") {
            // Here the link leads to a sound store, so the refusal must come from the link itself
            // and not from what it points to.
            ASSERT_TRUE(Prefs::Open(target));
            Prefs::Close();
            fs::create_symlink(target, file);
        } else if (name == "shared memory is a folder") {
            fs::create_directory(file);
            fs::permissions(file, fs::perms(0755));
        } else if (name == "store too large") {
            // Sparse: five GiB that take no room on the disk.
            WriteWholeFile(file, "x");
            // 5ll << 30 is 5,368,709,120 bytes, twenty times the limit of 256 MiB. The ll suffix
            // is needed because the result does not fit a 32-bit int.
            ASSERT_EQ(::truncate(file.c_str(), 5ll << 30), 0);
            fs::permissions(file, fs::perms(0644));
        } else {
            ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
            // mkfifo applies the process's umask to the mode it is given, so the mode is set again
            // to a known value.
            fs::permissions(file, fs::perms(0644));
        }
        const bool targetExisted = fs::exists(target);
        // symlink_status looks at the link and not at its target, so it also works for a link to
        // nothing.
        const auto modeOf = [](const std::string& p) { return fs::symlink_status(p).permissions() & fs::perms::all; };
        const fs::perms fileMode = modeOf(file);
        const Prefs::OpenResult opened = Prefs::Open(store);
        EXPECT_FALSE(opened);
        // The message must name the file in the way, which for a companion is not the path passed
        // to Open.
        EXPECT_NE(opened.message.find(file), std::string::npos) << opened.message;
        EXPECT_NE(opened.message.find(c.expected), std::string::npos) << opened.message;
        // Nothing was made, narrowed or moved: no store at a link's target, modes as they were.
        EXPECT_EQ(fs::exists(target), targetExisted);
        EXPECT_EQ(modeOf(file), fileMode);
        EXPECT_EQ(modeOf(caseDir.path()), fs::perms(0755));
        for (const auto& entry : fs::directory_iterator(caseDir.path()))
            EXPECT_EQ(entry.path().filename().string().find("damaged"), std::string::npos) << "moved aside";
        Prefs::Close();
    }
}

TEST_F(PrefsTest, MissingFoldersAreCreated) {
    const std::string nested = dir.File("a/b/prefs.db");
    // Neither "a" nor "a/b" is there beforehand, so Open has to make both levels.
    ASSERT_TRUE(Prefs::Open(nested));
    Prefs::SetInt("x", 1);
    Prefs::Close();
    EXPECT_TRUE(fs::exists(nested));
}

TEST_F(PrefsTest, ReadFileChangesNothingAndSeesWritesOfARunningGame) {
    ASSERT_TRUE(Prefs::Open(path));
    Prefs::SetString("a", "1");
    Prefs::SetInt("b", 2);
    // The game still runs: the writes may sit in the write-ahead log.
    std::vector<Prefs::Entry> entries;
    std::string error;
    // Reads beside the open store, so it must take in values that are still in the log and not yet
    // in the main file.
    ASSERT_TRUE(Prefs::ReadFile(path, entries, error)) << error;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].integer, 2);
    Prefs::Close();

    // The store is closed now, so the folder is at rest. The listing must be the same after the
    // read, which means that ReadFile may leave no companion file behind.
    const std::vector<std::string> before = FilesStartingWith("prefs.db");
    const std::string bytes = ReadWholeFile(path);
    ASSERT_TRUE(Prefs::ReadFile(path, entries, error)) << error;
    // Still two and not four: ReadFile replaces what the caller's vector held.
    EXPECT_EQ(entries.size(), 2u);
    EXPECT_EQ(FilesStartingWith("prefs.db"), before);
    EXPECT_TRUE(ReadWholeFile(path) == bytes) << "the file was changed";

    // Unlike Open, ReadFile reports an unreadable file and leaves it where it is, with no file set
    // aside and no fresh store.
    WriteWholeFile(path, std::string(2000, 'z'));
    EXPECT_FALSE(Prefs::ReadFile(path, entries, error));
    EXPECT_NE(error.find(path), std::string::npos);
    EXPECT_EQ(ReadWholeFile(path), std::string(2000, 'z'));
    EXPECT_EQ(FilesStartingWith("prefs.db.damaged"), std::vector<std::string>{});
    // A missing file is an error, not an empty store.
    EXPECT_FALSE(Prefs::ReadFile(dir.File("missing.db"), entries, error));
}

} // namespace
} // namespace skewer
