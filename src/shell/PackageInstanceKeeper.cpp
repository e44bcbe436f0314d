#include "shell/PackageInstanceKeeper.hpp"

#include "engine/App.hpp"

namespace skewer {

Instance<PackageInstanceKeeper> PackageInstanceKeeper::instance;

void PackageInstanceKeeper::OnCreate() {
    if (PackageInstanceKeeper* kept = instance; kept && kept != this) {
        // Hidden first, so the copy's other components are never created or shown.
        object().SetActive(false);
        app().Destroy(&object());
        return;
    }
    instance = this;
    app().KeepAcrossLoads(&object());
    object().SetActive(true);
}

} // namespace skewer
