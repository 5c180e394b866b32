/*
 * Builds one line of debugger output for an exception that an event handler let escape, naming the
 * list class, the exception's class and its message. It learns the type by rethrowing the current
 * exception, so it has to run inside a catch block.
 */
#include "core/EventClasses.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>

#include "platform/base/DebugOutput.h"

namespace {

std::string ClassName(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle allocates with malloc, hence free as the deleter; if it fails, the mangled
    // name is returned.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

}  // namespace

void LogSwallowedEventException(const std::type_info& list) noexcept {
    try {
        std::string what;
        std::exception_ptr current = std::current_exception();
        try {
            if (current) std::rethrow_exception(current);
            what = "nothing";
        } catch (const std::exception& e) {
            what = ClassName(typeid(e)) + ": " + e.what();
        } catch (...) {
            what = "an exception that is not a std::exception";
        }
        OutputDebugString(ClassName(list) + ".Send: a handler raised " + what);
    } catch (...) {
        // nothing may leave a swallowed exception's report
    }
}
