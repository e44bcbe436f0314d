#pragma once

namespace skewer::backend::ConsoleAssets {

// The console's style sheet and its one script (the dashboard's plots), served from /static/.
extern const char* const STYLE_CSS;
extern const char* const CONSOLE_JS;

} // namespace skewer::backend::ConsoleAssets
