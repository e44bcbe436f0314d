/*
 * Converts catalogue entries and the catalogue reply to and from JSON, and checks the form of an
 * entry's two identifiers. Reading does not run that check, so code that builds something from the
 * identifiers has to call HasSafeIdentifiers itself.
 */
#include "protocol/CatalogueRecords.hpp"

namespace skewer {

namespace {

template <class Io, class R> bool GameItemFields(Io& io, R& v) {
    io("StoreId", v.StoreId);
    io("GameId", v.GameId);
    io("GameName", v.GameName);
    io("isFeatured", v.isFeatured);
    return io.Ok();
}

template <class Io, class R> bool MoreGamesResponseFields(Io& io, R& v) {
    io("Succeeded", v.Succeeded);
    io("GamesData", v.GamesData);
    return io.Ok();
}

// Compares ASCII ranges directly, so the result does not depend on the locale and accented letters
// are refused.
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Cuts the text at each dot and tests every part. "com.example.game" gives three parts and passes,
// "com" gives one and fails.
bool IsPackageName(const std::string& id) {
    int parts = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = id.find('.', start);
        // After a trailing dot, as in "com.", `start` equals the length; substr then returns an
        // empty part, which the next line refuses.
        const std::string part = id.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part.empty() || !IsLetter(part[0])) return false;
        for (char c : part)
            if (!IsLetter(c) && !IsDigit(c) && c != '_') return false;
        ++parts;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return parts >= 2;
}

bool IsGameId(const std::string& id) {
    if (id.empty()) return false;
    for (char c : id)
        if (!IsLetter(c) && !IsDigit(c) && c != '_' && c != '-') return false;
    return true;
}

} // namespace

// Each optional is tested before it is dereferenced, so an entry with a missing identifier gives
// false.
bool GameItem::HasSafeIdentifiers() const { return StoreId && IsPackageName(*StoreId) && GameId && IsGameId(*GameId); }

void to_json(Json& j, const GameItem& v) {
    JsonObjectWriter out(j);
    GameItemFields(out, v);
}
bool from_json(const Json& j, GameItem& v) {
    JsonObjectReader in(j);
    return GameItemFields(in, v);
}
void to_json(Json& j, const MoreGamesResponse& v) {
    JsonObjectWriter out(j);
    MoreGamesResponseFields(out, v);
}
bool from_json(const Json& j, MoreGamesResponse& v) {
    JsonObjectReader in(j);
    return MoreGamesResponseFields(in, v);
}

} // namespace skewer
