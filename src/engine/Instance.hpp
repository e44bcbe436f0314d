#pragma once
#include "engine/Object.hpp"
#include "types/Statics.hpp"

namespace skewer {

// A static `instance` field of a component class. It reads empty once its component is destroyed
// (it holds a weak reference) and is cleared when the app is torn down, so no field anywhere needs
// its own reset block or its own clearing in OnDestroy.
//   static Instance<SoundManager> instance;          // in the class
//   Instance<SoundManager> SoundManager::instance;   // in the .cpp
//   instance = this;                                 // in OnCreate
template <class T>
class Instance {
public:
    Instance() {
        Statics::Register([this] { ref_ = nullptr; });
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    Instance& operator=(T* target) {
        ref_ = Ref<T>(target);
        return *this;
    }
    T* get() const { return ref_.get(); }
    operator T*() const { return ref_.get(); }
    T* operator->() const { return ref_.get(); }

private:
    Ref<T> ref_;
};

} // namespace skewer
