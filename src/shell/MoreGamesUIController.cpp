/*
 * Fills a screen with games from a catalogue that comes from the encrypted save while it is fresh
 * and from the server otherwise. Start picks the source, and both ways lead to loadGamesInList,
 * which creates the entries, gathers the icon URLs that the image cache may keep and then picks
 * the featured game. Icons and the catalogue arrive through callbacks that hold Ref handles, so a
 * callback checks its target before it writes. Text from the catalogue is checked or
 * percent-encoded before it goes into a URL.
 */
#include "shell/MoreGamesUIController.hpp"

#include <algorithm>
#include <cctype>
#include <set>

#include "types/WallClock.hpp"
#include "api_client/BrimoGamesConstants.hpp"
#include "shell/ImageDownloader.hpp"
#include "shell/OpenStore.hpp"
#include "storage/EncryptedSave.hpp"

namespace skewer {

namespace {
std::string Lower(std::string s) {
    // std::tolower is undefined for negative values, so each character passes through unsigned
    // char.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}
} // namespace

// ---- an entry ----

void GameItemController::SetForItem(const std::optional<GameItem>& item) {
    if (!item) {
        object().SetActive(false);
        return;
    }
    itemData = item;
    if (title) title->SetText(item->GameName.value_or(""));
    if (!effectsController) effectsController = app().FindComponent<HapticAndSoundController>();
    if (std::optional<std::string> url = MoreGamesUIController::IconUrl(item->GameId))
        if (ImageDownloader* downloader = ImageDownloader::instance) {
            // The callback holds the image and not this controller, so an icon that arrives after
            // the entry is gone is dropped.
            Ref<UiImage> target = image;
            downloader->GetTexture(*url, [target](SpriteRef texture) {
                if (texture && target) target->sprite = texture;
            });
        }
}

void GameItemController::SendToStore() {
    if (!itemData) return;
    if (effectsController) effectsController->PerformSoundAndHaptic();
    MoreGamesUIController::OpenStoreFor(*itemData);
}

// ---- the screen ----

std::optional<std::string> MoreGamesUIController::IconUrl(const std::optional<std::string>& gameId) {
    const std::string base = BrimoGamesConstants::GAME_ICON_URL_TEMPLATE();
    // The id becomes a file name in the URL, so a character that could change the path is refused:
    // "abc_1" gives "abc_1.png" under the folder, while "a/b" gives nothing.
    if (!gameId || gameId->empty() || gameId->size() > 64) return std::nullopt;
    for (unsigned char c : *gameId)
        if (!std::isalnum(c) && c != '_' && c != '-') return std::nullopt;
    // The same rule as for the server: https, or plain http to this machine (the local server).
    if (base.empty() || !BrimoGamesConstants::CheckServerUrl(base).empty() || base.back() != '/') return std::nullopt;
    return base + *gameId + ".png";
}

std::string MoreGamesUIController::StoreWebUrl(const std::string& storeId) {
    return "https://play.google.com/store/apps/details?id=" + OpenStore::PercentEncode(storeId);
}

// An entry without a StoreId passes an empty identifier, which OpenPlatformSpecificStore refuses,
// so nothing opens.
void MoreGamesUIController::OpenStoreFor(const GameItem& item) {
    const std::string storeId = item.StoreId.value_or("");
    std::string web = StoreWebUrl(storeId);
    if (!OpenStore::IsWebUrl(web)) web.clear();
    OpenStore::OpenPlatformSpecificStore(storeId, BrimoGamesConstants::APPLE_APP_ID, web);
}

bool MoreGamesUIController::IsThisGame(const GameItem& item) {
    // Case is ignored, so "MyGame" and "mygame" are the same game.
    return Lower(item.GameId.value_or("")) == Lower(BrimoGamesConstants::GAME_ID);
}

bool MoreGamesUIController::IsListable(const GameItem& item) {
    return item.GameId && !item.GameId->empty() && item.StoreId && !item.StoreId->empty();
}

bool MoreGamesUIController::ShouldRefreshGames() const {
    const DateTime last = EncryptedSave::secureFetchOrDefault<DateTime>(TIMESTAMP_KEY);
    // Strictly later: with 24 hours, a list saved at 10:00 is still fresh at exactly 10:00 the
    // next day and is fetched again after that.
    return WallClock::UtcNow() > last.AddHours(BrimoGamesConstants::ALL_GAMES_REFRESH_HOURS);
}

std::optional<GameList> MoreGamesUIController::GetGamesFromCache() {
    return EncryptedSave::secureFetchOrDefault<std::optional<GameList>>(CACHE_KEY);
}

void MoreGamesUIController::SetGameCache(const GameList& list) {
    EncryptedSave::secureSave(CACHE_KEY, list);
    // The timestamp is saved with the list because ShouldRefreshGames looks at nothing else;
    // without it the next start would fetch again.
    SetRefreshTimestamp();
}

void MoreGamesUIController::SetRefreshTimestamp() { EncryptedSave::secureSave(TIMESTAMP_KEY, WallClock::UtcNow()); }

void MoreGamesUIController::Start() {
    if (!generalHTTPService) generalHTTPService = object().GetComponent<GeneralHTTPService>();
    if (!ShouldRefreshGames()) {
        loadGamesInList(GetGamesFromCache());
        return;
    }
    if (!generalHTTPService) return;
    Ref<MoreGamesUIController> self(this);
    generalHTTPService->FetchAllGames([self](std::optional<GameList> list) {
        // A failed fetch leaves the cache and its timestamp as they were, so the next start asks
        // the server again. The screen may also be gone by the time the reply comes.
        if (!list || !self) return;
        SetGameCache(*list);
        self->loadGamesInList(list);
    });
}

void MoreGamesUIController::loadGamesInList(const std::optional<GameList>& games) {
    // A missing list and an empty one are treated alike.
    if (!games || games->empty()) {
        if (listPanel) listPanel->SetActive(false);
        if (loadFailurePanel) loadFailurePanel->SetActive(true);
        return;
    }
    std::set<std::string> icons;
    for (const GameItem& game : *games) {
        if (!IsListable(game) || IsThisGame(game)) continue;
        // Taken before the template check, so a game keeps its cached icon even when no entry can
        // be created for it.
        if (std::optional<std::string> url = IconUrl(game.GameId)) icons.insert(*url);
        if (!entryTemplate || !listParent) continue;
        Object* entry = app().Instantiate(entryTemplate, {0, 0}, 0, listParent.get());
        if (GameItemController* controller = entry->GetComponent<GameItemController>()) {
            controller->SetForItem(game);
            if (Button* button = entry->GetComponent<Button>()) {
                Ref<GameItemController> ref(controller);
                button->onClick += [ref] {
                    if (ref) ref->SendToStore();
                };
            }
        }
    }
    // The loop above skips this game, so its icon is added here; otherwise KeepOnly would not be
    // told to keep it.
    for (const GameItem& game : *games)
        if (IsListable(game) && IsThisGame(game))
            if (std::optional<std::string> url = IconUrl(game.GameId)) icons.insert(*url);
    // The icon cache follows the catalogue: games that left it leave the cache.
    if (ImageDownloader* downloader = ImageDownloader::instance) downloader->KeepOnly(icons);
    setupFeaturedGame(*games);
}

// Takes the first listable entry marked as featured. If that is this game, the first other
// listable game stands in, marked or not: with this game marked, followed by A and B, the result
// is A. When no entry is marked, nothing changes.
void MoreGamesUIController::setupFeaturedGame(const GameList& games) {
    const GameItem* featured = nullptr;
    for (const GameItem& game : games)
        if (IsListable(game) && game.isFeatured) {
            featured = &game;
            break;
        }
    if (!featured) return;
    if (IsThisGame(*featured)) {
        featured = nullptr;
        for (const GameItem& game : games)
            if (IsListable(game) && !IsThisGame(game)) {
                featured = &game;
                break;
            }
        if (!featured) return;
    }
    // Stored as a copy, because `featured` points into the caller's list, which may be gone when
    // the player taps.
    featuredItem = *featured;
    std::optional<std::string> url = IconUrl(featuredItem->GameId);
    ImageDownloader* downloader = ImageDownloader::instance;
    if (!url || !downloader) return;
    Ref<UiImage> icon = featuredIcon;
    Ref<Object> block = featuredBlock;
    downloader->GetTexture(*url, [icon, block](SpriteRef texture) {
        if (!texture) return;
        if (icon) icon->sprite = texture;
        // The block is turned on only after its texture has arrived, so a failed download leaves
        // it as it was.
        if (block) block->SetActive(true);
    });
}

void MoreGamesUIController::SendToFeaturedGameStore() {
    if (featuredItem) OpenStoreFor(*featuredItem);
}

} // namespace skewer
