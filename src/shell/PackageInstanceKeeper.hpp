#pragma once
#include "engine/Instance.hpp"
#include "engine/Object.hpp"

namespace skewer {

// Keeps one object of the maker's service components for the whole app. It must be the first
// component of its object: a copy that a later scene brings is hidden and destroyed before any of
// its other components is created, so the copy makes no subscription and no request.
class PackageInstanceKeeper : public Component {
public:
    static Instance<PackageInstanceKeeper> instance;

protected:
    void OnCreate() override;
};

} // namespace skewer
