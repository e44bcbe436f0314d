// skewer-tool: support and operations.
//
//   skewer-tool encrypt [--pass-file FILE]     standard input -> cipher text
//   skewer-tool decrypt [--pass-file FILE]     cipher text on standard input -> text
//   skewer-tool prefs dump FILE [--reveal] [--pass-file FILE]
//
// The pass phrase comes from SKEWER_PASS_PHRASE or from a file, never from the command line,
// where other users of the machine could read it. Exit codes: 0 done, 1 the input could not be
// used (a cipher text that does not decrypt, a store that cannot be read), 2 bad arguments or no
// pass phrase.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "types/CommandLine.hpp"
#include "types/Config.hpp"
#include "types/Files.hpp"
#include "types/Json.hpp"
#include "prefs/Prefs.hpp"
#include "protocol/StringCipher.hpp"
#include "storage/EncryptedSave.hpp"

namespace {

using skewer::Prefs;
using skewer::StringCipher;

constexpr int EXIT_BAD_INPUT = 1;
constexpr int EXIT_USAGE = 2;
// Upper bound handed to Files::ReadBounded when --pass-file is read; the value is shared through
// Config instead of being repeated here.
constexpr std::size_t PASS_FILE_MAX_BYTES = skewer::Config::PASS_PHRASE_FILE_MAX_BYTES;

constexpr const char* USAGE =
    "usage:\n"
    "  skewer-tool encrypt [--pass-file FILE]   encrypt standard input\n"
    "  skewer-tool decrypt [--pass-file FILE]   decrypt the cipher text on standard input\n"
    "  skewer-tool prefs dump FILE [--reveal] [--pass-file FILE]\n"
    "                                           list a preference store, secure values decrypted;\n"
    "                                           --reveal also shows the password and push token\n"
    "The pass phrase is read from the environment variable SKEWER_PASS_PHRASE or from the file\n"
    "given with --pass-file (its content, without the trailing newline).\n"
    "  skewer-tool --help | --version\n";

// Returns the exit code as well as printing, so a caller can write `return Usage(...)` in one
// step. The text goes to standard error, which keeps standard output free for results.
int Usage(std::string_view problem) {
    std::cerr << "skewer-tool: " << problem << "\n" << USAGE;
    return EXIT_USAGE;
}

// Drops one trailing line break ("\n" or "\r\n").
void TrimNewline(std::string& text) {
    // At most one line break goes: "abc\r\n" becomes "abc", "abc\n\n" becomes "abc\n". A lone "\r"
    // at the end stays, because it is only looked at after a "\n" was removed.
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
        if (!text.empty() && text.back() == '\r') text.pop_back();
    }
}

std::string ReadStandardInput() {
    std::string text;
    char buffer[65536];
    // A read of zero bytes ends the loop. Appending by count, not as a C string, keeps any zero
    // bytes in the input.
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) text.append(buffer, n);
    return text;
}

struct Options {
    // Kept in command-line order with options taken out, so `prefs --reveal dump FILE` gives
    // {"prefs", "dump", FILE}.
    std::vector<std::string> words;  // the command and its operands
    std::optional<std::string> passFile;
    bool reveal = false;
};

// std::nullopt (after printing the usage, the version or what is wrong) when there is nothing to run.
std::optional<Options> ParseOptions(int argc, char** argv, int& exitCode) {
    static const skewer::CommandSpec SPEC{{{"pass-file", "FILE"}, {"reveal"}}, false, true};
    std::string error;
    const std::optional<skewer::CommandLine> line =
        skewer::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), SPEC, error);
    if (!line) {
        exitCode = Usage(error);
        return std::nullopt;
    }
    if (line->help || line->version) {
        std::cout << (line->help ? std::string(USAGE) : skewer::VersionLine("skewer-tool") + "\n");
        exitCode = 0;
        return std::nullopt;
    }
    Options options;
    options.words = line->operands;
    if (const std::string* file = line->Value("pass-file")) options.passFile = *file;
    options.reveal = line->Has("reveal");
    return options;
}

// The pass phrase, or std::nullopt after printing why there is none.
std::optional<std::string> LoadPassPhrase(const Options& options) {
    std::string phrase;
    // The file takes precedence: once --pass-file is given, the environment is not consulted, even
    // if the file turns out to be empty.
    if (options.passFile) {
        skewer::Files::ReadResult file = skewer::Files::ReadBounded(*options.passFile, PASS_FILE_MAX_BYTES);
        if (!file.ok()) {
            std::cerr << "skewer-tool: cannot read the pass phrase file: "
                      << (file.missing() ? *options.passFile + " does not exist" : file.error) << "\n";
            return std::nullopt;
        }
        phrase = std::move(file.content);
        // Without this, the newline that many editors put at the end of a file would become part
        // of the phrase.
        TrimNewline(phrase);
    } else if (const char* env = std::getenv("SKEWER_PASS_PHRASE")) {
        phrase = env;
    }
    // Covers an unset variable, one set to nothing, and a file that holds just a line break.
    if (phrase.empty()) {
        std::cerr << "skewer-tool: no pass phrase: set SKEWER_PASS_PHRASE or give --pass-file FILE\n";
        return std::nullopt;
    }
    return phrase;
}

int RunEncrypt(const std::string& passPhrase) {
    std::string text = ReadStandardInput();
    // Lets `echo text | skewer-tool encrypt` encrypt "text" without the newline that echo adds.
    TrimNewline(text);
    try {
        // Encrypt finishes before its result is inserted, so when it throws, nothing has reached
        // standard output.
        std::cout << StringCipher::Encrypt(text, passPhrase) << "\n";
    } catch (const std::exception& e) {
        std::cerr << "skewer-tool: cannot encrypt: " << e.what() << "\n";
        return EXIT_BAD_INPUT;
    }
    return 0;
}

int RunDecrypt(const std::string& passPhrase) {
    std::string text = ReadStandardInput();
    // Removes the newline that RunEncrypt prints after the cipher text, so the output of one
    // command can be piped into the other.
    TrimNewline(text);
    try {
        std::cout << StringCipher::Decrypt(text, passPhrase) << "\n";
    } catch (const std::exception& e) {
        std::cerr << "skewer-tool: cannot decrypt: " << e.what() << "\n";
        return EXIT_BAD_INPUT;
    }
    return 0;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Folds only A to Z, independent of the locale; other bytes must match exactly.
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The e-mail credentials with the password replaced; anything that is not a JSON object is hidden
// whole, since it might be the password itself.
std::string HidePassword(const std::string& json) {
    std::optional<skewer::Json> value = skewer::ParseJsonValue(json);
    // Parsing alone is not enough: a bare 12345 is valid JSON, yet it could be a password, so it
    // is hidden too.
    if (!value || !value->is_object()) return "(hidden)";
    // field refers into *value, so the assignment changes the object that is dumped below. Every
    // spelling such as "Password" or "PASSWORD" is replaced.
    for (auto& [name, field] : value->items())
        if (EqualsIgnoringCase(name, "password")) field = "(hidden)";
    return skewer::DumpJson(*value);
}

std::string PlainValue(const Prefs::Entry& entry) {
    switch (entry.type) {
    case Prefs::Entry::Type::Int:
        return std::to_string(entry.integer);
    case Prefs::Entry::Type::Float: {
        char text[64];
        // Nine significant digits are enough to tell any two 32-bit floats apart; a 32-bit 0.1
        // prints as 0.100000001.
        std::snprintf(text, sizeof text, "%.9g", entry.real);
        return text;
    }
    case Prefs::Entry::Type::String:
        break;
    }
    return entry.text;
}

int RunDump(const std::string& path, const std::string& passPhrase, bool reveal) {
    std::vector<Prefs::Entry> entries;
    std::string error;
    if (!Prefs::ReadFile(path, entries, error)) {
        std::cerr << "skewer-tool: " << error << "\n";
        return EXIT_BAD_INPUT;
    }
    for (const Prefs::Entry& entry : entries) {
        std::string value;
        std::string_view form = "";
        if (skewer::EncryptedSave::IsSecureKey(entry.key) && entry.type == Prefs::Entry::Type::String) {
            form = " (encrypted)";
            try {
                value = StringCipher::Decrypt(entry.text, passPhrase);
                if (!reveal && entry.key == "fcm_token") value = "(hidden)";
                if (!reveal && entry.key == "LocalAccountData") value = HidePassword(value);
            } catch (const std::exception&) {
                value = "(unreadable)";
            }
        } else {
            value = PlainValue(entry);
        }
        std::cout << entry.key << form << " = " << value << "\n";
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    int exitCode = 0;
    const std::optional<Options> options = ParseOptions(argc, argv, exitCode);
    if (!options) return exitCode;
    const std::vector<std::string>& words = options->words;
    if (words.empty()) return Usage("no command given");

    const std::string& command = words[0];
    const bool isCipher = command == "encrypt" || command == "decrypt";
    // The size test must come first, since `prefs` alone leaves no words[1] to compare.
    const bool isDump = command == "prefs" && words.size() >= 2 && words[1] == "dump";
    if (!isCipher && !isDump) return Usage("unknown command " + command);
    if (isCipher && words.size() != 1) return Usage(command + " takes no operands; the text is read from standard input");
    if (isDump && words.size() != 3) return Usage("prefs dump needs exactly one FILE");
    if (options->reveal && !isDump) return Usage("--reveal belongs to prefs dump");

    // Loaded only after the arguments have been accepted, so a mistyped command is reported before
    // a missing phrase, and before standard input is read. A dump needs the phrase too, whatever
    // the store contains.
    const std::optional<std::string> passPhrase = LoadPassPhrase(*options);
    if (!passPhrase) return EXIT_USAGE;
    if (command == "encrypt") return RunEncrypt(*passPhrase);
    if (command == "decrypt") return RunDecrypt(*passPhrase);
    // words[2] exists, because a dump with other than three words was turned away above.
    return RunDump(words[2], *passPhrase, options->reveal);
}
