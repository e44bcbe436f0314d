#pragma once
#include <string>
#include <vector>

#include "services/Share.hpp"

namespace skewer {

// The share sheet's stand-in: the screenshot is saved as a PNG in the "shares" folder of the
// player's data folder (or a folder given), and the log says where.
class ShareFolder : public ShareService {
public:
    // Empty: <data folder>/shares.
    explicit ShareFolder(std::string folder = {}) : folder_(std::move(folder)) {}

    void ShareScreenshot(const std::string& fileName, const std::string& subject, const std::string& message) override;
    // Saves the text as a .txt file beside the screenshots.
    void ShareText(const std::string& title, const std::string& text) override;

    std::string Folder() const;
    // Paths saved so far, oldest first.
    const std::vector<std::string>& saved() const { return saved_; }

private:
    std::string folder_;
    std::vector<std::string> saved_;
};

} // namespace skewer
