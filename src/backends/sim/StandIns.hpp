#pragma once

namespace skewer {

// For tests and tools that build the scenes without choosing every service: the share folder
// and an in-memory advertising layer that plays itself, each only where none is set.
void InstallMissingStandIns();

} // namespace skewer
