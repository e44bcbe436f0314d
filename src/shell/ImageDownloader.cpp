/*
 * Serves catalogue icons by URL from a map backed by the preference store, and downloads those
 * that are not there. A request for a known icon is answered at once; otherwise its handler joins
 * a waiting list and the first one starts the download. A finished icon is saved as PNG, the map
 * is rebuilt from the store, and then the waiting handlers are called. Failures reach the handlers
 * as a null sprite.
 */
#include "shell/ImageDownloader.hpp"

#include "engine/render/Art.hpp"
#include "http/Http.hpp"
#include "types/Log.hpp"
#include "api_client/BaseHTTPService.hpp"
#include "shell/PngCodec.hpp"
#include "storage/EncryptedSave.hpp"

namespace skewer {

Instance<ImageDownloader> ImageDownloader::instance;

void ImageDownloader::OnCreate() {
    // The stored icons are loaded before the instance is published, so users of the instance find
    // the map already filled.
    FetchTextures();
    instance = this;
}

void ImageDownloader::GetTexture(const std::string& url, TextureHandler resultHandler) {
    // On a hit the handler runs before GetTexture returns, so callers must be ready for an
    // immediate answer.
    if (auto it = textureMap.find(url); it != textureMap.end()) {
        resultHandler(it->second);
        return;
    }
    StartTextureDownload(url, std::move(resultHandler));
}

void ImageDownloader::StartTextureDownload(const std::string& url, TextureHandler resultHandler) {
    // try_emplace reports whether the URL was new. Three requests during one download leave three
    // handlers in the list, but only the first gets past the check below.
    auto [pending, first] = waiting_.try_emplace(url);
    pending->second.push_back(std::move(resultHandler));
    if (!first) return;
    Ref<ImageDownloader> self(this);
    StartTask(DownloadTexture(url, [self, url](SpriteRef texture) {
        if (!self) return;
        // The list is taken out and its entry erased before any handler runs. A handler that asks
        // for the same failed URL again thereby starts a fresh download instead of joining a
        // finished one.
        std::vector<TextureHandler> handlers = std::move(self->waiting_[url]);
        self->waiting_.erase(url);
        if (texture) {
            self->textureMap.emplace(url, texture);
            self->SaveTextures();
            // Rebuilds the entire map from the store, so the handlers get the sprite decoded from
            // the saved bytes. If the icon did not survive the round trip, the lookup below yields
            // null.
            self->FetchTextures();
            auto it = self->textureMap.find(url);
            texture = it != self->textureMap.end() ? it->second : nullptr;
        }
        for (const TextureHandler& handler : handlers) handler(texture);
    }));
}

// The URL and the handler are taken by value because the coroutine outlives the call that started
// it; references could dangle after the wait.
Task ImageDownloader::DownloadTexture(std::string url, TextureHandler onTextureDownloaded) {
    HttpRequestOptions options;
    options.url = url;
    options.timeoutSeconds = DOWNLOAD_TIMEOUT_SECONDS;
    // Must come before Send, which takes the finished options.
    BaseHTTPService::SetupCertificateHandler(options);
    HttpRequest request = HttpClient::Instance().Send(options);
    co_await HttpReply(request);
    const HttpResponse& reply = request.response();
    // No reply and any status outside 200 to 299 are treated alike; a failure is not cached, so a
    // later request tries again.
    if (!reply.received || reply.status < 200 || reply.status >= 300) {
        onTextureDownloaded(nullptr);
        co_return;
    }
    // Icons are small: a large download or picture is refused rather than kept in the store.
    if (reply.bytes.size() > MAX_ICON_BYTES) {
        Log::Error("a catalogue icon is larger than " + std::to_string(MAX_ICON_BYTES) + " bytes and is refused");
        onTextureDownloaded(nullptr);
        co_return;
    }
    const std::vector<std::uint8_t> bytes(reply.bytes.begin(), reply.bytes.end());
    std::optional<Image> image = PngCodec::Decode(bytes, MAX_ICON_SIDE);
    if (!image) {
        Log::Error("a catalogue icon is not a PNG of at most " + std::to_string(MAX_ICON_SIDE) + " pixels a side");
        onTextureDownloaded(nullptr);
        co_return;
    }
    onTextureDownloaded(Art::MakeSprite(std::move(*image), "icon"));
}

void ImageDownloader::SaveTextures() {
    ByteMap stored;
    // Writes the full map each time, replacing the stored one; entries without a picture are left
    // out.
    for (const auto& [url, texture] : textureMap)
        if (texture && texture->image) stored[url] = PngCodec::Encode(*texture->image);
    EncryptedSave::Save(TEXTURES_KEY, stored);
}

void ImageDownloader::FetchTextures() {
    textureMap.clear();
    const ByteMap stored = EncryptedSave::FetchOrDefault<ByteMap>(TEXTURES_KEY);
    // Bytes that do not decode within the side limit are skipped, so that icon is missing from the
    // map and is downloaded at its next request.
    for (const auto& [url, bytes] : stored)
        if (std::optional<Image> image = PngCodec::Decode(bytes, MAX_ICON_SIDE))
            textureMap.emplace(url, Art::MakeSprite(std::move(*image), "icon"));
}

void ImageDownloader::KeepOnly(const std::set<std::string>& urls) {
    bool dropped = false;
    for (auto it = textureMap.begin(); it != textureMap.end();) {
        if (urls.count(it->first)) {
            ++it;
        } else {
            // erase returns the next valid iterator, which is why only the other branch advances.
            it = textureMap.erase(it);
            dropped = true;
        }
    }
    // Encoding and storing the whole map is costly, so it is skipped when nothing was removed.
    if (dropped) SaveTextures();
}

} // namespace skewer
