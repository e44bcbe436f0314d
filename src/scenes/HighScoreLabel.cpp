/*
 * Rebuilds the best-score line on each LateUpdate and assigns it only when the text differs.
 */
#include "scenes/HighScoreLabel.hpp"

#include <string>

#include "game/GameManager.hpp"

namespace skewer {

void HighScoreLabel::LateUpdate() {
    if (!label) return;
    std::string text = "BEST " + std::to_string(GameManager::HighScore());
    if (label->text != text) label->text = std::move(text);
}

} // namespace skewer
