/*
 * Fills the empty share and advertising slots, so services chosen beforehand stay and a second
 * call finds both filled and changes nothing.
 */
#include "backends/sim/StandIns.hpp"

#include <memory>
#include <vector>

#include "backends/sim/AdsSim.hpp"
#include "backends/sim/ShareFolder.hpp"

namespace skewer {

void InstallMissingStandIns() {
    if (!Share::Service()) Share::SetService(std::make_shared<ShareFolder>());
    if (!Ads::Service()) {
        auto ads = std::make_shared<AdsSim>(std::vector<int>{0, 6, 9, 2}, AdsSim::IN_MEMORY);
        ads->playsItself = true;
        Ads::SetService(ads);
    }
}

} // namespace skewer
