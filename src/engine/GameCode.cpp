/*
 * Turns the exception being handled into one log line with the hook and, when there is an owner,
 * its type and object name. It has to run inside a catch block, as CallGameCode does, because the
 * reason is found by rethrowing.
 */
#include "engine/GameCode.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <typeinfo>

#include "engine/Object.hpp"
#include "types/Log.hpp"

namespace skewer {
namespace {
std::string TypeName(const std::type_info& type) {
    int status = 0;
    // The demangled name is allocated with malloc, hence std::free as the deleter; on failure the
    // raw type name is used.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

std::string Reason() {
    try {
        // A bare throw with no exception in flight would end the program.
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an exception that is not a std::exception";
    }
}
} // namespace

namespace detail {
void ReportGameCodeFailure(const Component* owner, const char* hook) noexcept {
    try {
        std::string line = std::string(hook);
        if (owner) line += " of " + TypeName(typeid(*owner)) + " on \"" + owner->object().name + "\"";
        Log::Error(line + " failed: " + Reason() + "; the frame goes on");
    } catch (...) {
        // Out of memory while reporting: nothing more can be said.
    }
}
} // namespace detail

} // namespace skewer
