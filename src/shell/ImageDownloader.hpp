#pragma once
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/render/DrawList.hpp"
#include "engine/Instance.hpp"
#include "engine/Object.hpp"

namespace skewer {

// The process-wide icon cache of the catalogue: each icon is downloaded once and kept as PNG in
// the preference store, so later requests, also across restarts, are served from the map.
class ImageDownloader : public Component {
public:
    static Instance<ImageDownloader> instance;
    std::map<std::string, SpriteRef> textureMap;

    using TextureHandler = std::function<void(SpriteRef)>;

    static constexpr const char* TEXTURES_KEY = "textures";
    static constexpr std::size_t MAX_ICON_BYTES = 512 * 1024;
    static constexpr int MAX_ICON_SIDE = 512;
    static constexpr int DOWNLOAD_TIMEOUT_SECONDS = 10;

    void GetTexture(const std::string& url, TextureHandler resultHandler);
    void StartTextureDownload(const std::string& url, TextureHandler resultHandler);
    void SaveTextures();
    void FetchTextures();
    // Drops every cached icon whose URL is not in `urls` (the current catalogue). Pictures on
    // screen keep their own reference, so nothing shown is freed.
    void KeepOnly(const std::set<std::string>& urls);

protected:
    void OnCreate() override;

private:
    Task DownloadTexture(std::string url, TextureHandler onTextureDownloaded);
    // Handlers waiting for an icon already being downloaded: one download per icon.
    std::map<std::string, std::vector<TextureHandler>> waiting_;
};

} // namespace skewer
