#pragma once
// The device's native share sheet, as the game uses it: a screenshot of the last drawn frame,
// handed over with a file name, a subject and a message. On this platform a stand-in
// (backends/sim) takes the sheet's place.
#include <memory>
#include <string>
#include <utility>

#include "types/Log.hpp"
#include "types/Statics.hpp"

namespace skewer {

class ShareService {
public:
    virtual ~ShareService() = default;
    // Shares a screenshot of the frame drawn last; `fileName` without extension.
    virtual void ShareScreenshot(const std::string& fileName, const std::string& subject, const std::string& message) = 0;
    // Shares a text under a title (the sheet is cleared, titled, given the text and shown).
    virtual void ShareText(const std::string& title, const std::string& text) {
        Log::Info("shared \"" + title + "\": " + text);
    }
};

class Share {
public:
    // The service in use until the app is torn down.
    static void SetService(std::shared_ptr<ShareService> service) { Slot() = std::move(service); }
    static ShareService* Service() { return Slot().get(); }

    // Hands the screenshot to the service; without one, logs that nothing can be shared.
    static void ShareScreenshot(const std::string& fileName, const std::string& subject, const std::string& message) {
        if (ShareService* s = Service())
            s->ShareScreenshot(fileName, subject, message);
        else
            Log::Error("there is no share service; the screenshot is not shared");
    }

    static void ShareText(const std::string& title, const std::string& text) {
        if (ShareService* s = Service())
            s->ShareText(title, text);
        else
            Log::Error("there is no share service; the text is not shared");
    }

private:
    static std::shared_ptr<ShareService>& Slot() {
        static std::shared_ptr<ShareService>* slot = [] {
            static std::shared_ptr<ShareService> s;
            Statics::Register([] { s.reset(); });
            return &s;
        }();
        return *slot;
    }
};

} // namespace skewer
