#pragma once
#include <optional>
#include <string>

#include "game/SettingUI.hpp"
#include "engine/App.hpp"
#include "engine/Object.hpp"
#include "engine/ui/Ui.hpp"
#include "protocol/CatalogueRecords.hpp"
#include "api_client/GeneralHTTPService.hpp"

namespace skewer {

using GameList = std::vector<GameItem>;

// One entry of the more-games list.
class GameItemController : public Component {
public:
    Ref<Text> title;
    std::optional<GameItem> itemData;
    Ref<UiImage> image;
    Ref<HapticAndSoundController> effectsController;

    void SetForItem(const std::optional<GameItem>& item);
    void SendToStore();
};

// The more-games screen: the maker's other games, one featured, each opening its store page.
// The catalogue is cached and refreshed at most once every 24 hours.
class MoreGamesUIController : public Component {
public:
    Ref<Object> listPanel;
    Ref<Object> listParent;
    Ref<Object> loadFailurePanel;
    Ref<Object> featuredBlock;
    Ref<UiImage> featuredIcon;
    Template entryTemplate;  // one entry, with a GameItemController
    Ref<GeneralHTTPService> generalHTTPService;
    std::optional<GameItem> featuredItem;

    static constexpr const char* CACHE_KEY = "allGamesCache";
    static constexpr const char* TIMESTAMP_KEY = "RefreshGamesTimestamp";

    bool ShouldRefreshGames() const;
    static std::optional<GameList> GetGamesFromCache();
    static void SetGameCache(const GameList& list);
    static void SetRefreshTimestamp();
    void loadGamesInList(const std::optional<GameList>& games);
    void setupFeaturedGame(const GameList& games);
    void SendToFeaturedGameStore();

    // The icon of a game: the https icon folder of the settings followed by the GameId and
    // ".png"; absent when the folder is not an https URL ending in "/" or the id is not 1 to 64
    // letters, digits, "_" or "-".
    static std::optional<std::string> IconUrl(const std::optional<std::string>& gameId);
    // The store's web page of a package, percent-encoded.
    static std::string StoreWebUrl(const std::string& storeId);
    // Opens the store page of a catalogue entry.
    static void OpenStoreFor(const GameItem& item);
    static bool IsThisGame(const GameItem& item);
    // Entries that can be listed: with a GameId and a StoreId.
    static bool IsListable(const GameItem& item);

protected:
    void Start() override;
};

} // namespace skewer
