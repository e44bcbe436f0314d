#pragma once
#include <string>

namespace skewer {

// Why RegisterScenes could not register the scenes (the level data is missing or faulty, with the
// file and its first fault named); empty when it did. The program prints it and exits.
const std::string& ScenesStartupError();

} // namespace skewer
