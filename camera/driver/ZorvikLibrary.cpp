#include "camera/driver/ZorvikLibrary.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <fenv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstring>

#include "camera/driver/ZorvikAPIUtilities.h"
#include "camera/driver/ZorvikExceptions.h"
#include "camera/driver/ZorvikTrace.h"

// Each variable starts with a stand-in of its own signature that fails.
#define ZORVIK_FUNCTION_STUB_(name, ret, args) \
    static ret Stub_##name args { return ret{}; }
ZORVIK_FUNCTIONS(ZORVIK_FUNCTION_STUB_)
#undef ZORVIK_FUNCTION_STUB_

#define ZORVIK_FUNCTION_DEFINE_(name, ret, args) Tqv_##name qv_##name = Stub_##name;
ZORVIK_FUNCTIONS(ZORVIK_FUNCTION_DEFINE_)
#undef ZORVIK_FUNCTION_DEFINE_

namespace {

void* TheLibrary = nullptr;

#define ZORVIK_FUNCTION_ADDRESS_(name, ret, args) reinterpret_cast<void**>(&qv_##name),
void** const kVariables[ZORVIK_FUNCTION_COUNT] = {ZORVIK_FUNCTIONS(ZORVIK_FUNCTION_ADDRESS_)};
#undef ZORVIK_FUNCTION_ADDRESS_

#define ZORVIK_FUNCTION_STUB_ADDRESS_(name, ret, args) reinterpret_cast<void*>(&Stub_##name),
void* const kStubs[ZORVIK_FUNCTION_COUNT] = {ZORVIK_FUNCTIONS(ZORVIK_FUNCTION_STUB_ADDRESS_)};
#undef ZORVIK_FUNCTION_STUB_ADDRESS_

bool IsExistingFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);  // stat follows links
}

// `offset` + `length` lies inside a file of `size` bytes.
bool Inside(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
    return offset <= size && length <= size - offset;
}

// Whether the file is a whole shared library of this machine's kind: an ELF
// header, a program header table, and every segment the system loader would
// map, all inside the file. The loader maps segments without looking at the
// file's length, so a file cut short faults (SIGBUS) in the loader's first
// touch of the missing pages instead of failing.
bool IsWholeLibrary(const std::string& path) {
    // not blocking: whatever took the file's place since it was looked at must not stall the start
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    auto readAt = [fd](void* into, std::size_t n, std::uint64_t offset) {
        return ::pread(fd, into, n, static_cast<off_t>(offset)) == static_cast<ssize_t>(n);
    };
    Elf64_Ehdr eh {};
    if (!readAt(&eh, sizeof eh, 0)) return false;
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
        eh.e_ident[EI_DATA] != (std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB) ||
        eh.e_type != ET_DYN || eh.e_phentsize != sizeof(Elf64_Phdr) || eh.e_phnum == 0 ||
        eh.e_phnum == PN_XNUM)
        return false;
    if (!Inside(eh.e_phoff, std::uint64_t(eh.e_phnum) * sizeof(Elf64_Phdr), size)) return false;
    for (std::uint16_t i = 0; i < eh.e_phnum; ++i) {
        Elf64_Phdr ph {};
        if (!readAt(&ph, sizeof ph, eh.e_phoff + std::uint64_t(i) * sizeof ph)) return false;
        if (ph.p_filesz > 0 && !Inside(ph.p_offset, ph.p_filesz, size)) return false;
    }
    return true;
}

}  // namespace

void ResetZorvikFunctions() {
    for (int i = 0; i < ZORVIK_FUNCTION_COUNT; ++i) *kVariables[i] = kStubs[i];
}

void LoadZorvikLibrary(const std::string& path) {
    UnloadZorvikLibrary();  // one library at a time: never leak the handle of the previous one
    // Only an absolute path is opened: a bare name would make the loader search
    // the library path for whatever file carries that name.
    if (path.empty() || path[0] != '/' || !IsExistingFile(path)) throw EZorvikSearchFail(path);
    // A trace installed while no library was loaded stays installed: the
    // library is bound beneath it, into the functions the trace calls.
    const bool traced = IsZorvikTraceInstalled();
    RemoveZorvikTrace();
    try {
        if (!IsWholeLibrary(path)) throw EZorvikLoadFail(path);
        fenv_t fpu;
        fegetenv(&fpu);
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        fesetenv(&fpu);  // a library's initialisers must not change our floating-point state
        if (!handle) throw EZorvikLoadFail(path);
        TheLibrary = handle;
        try {
            BindZorvikFunctions();
        } catch (...) {
            UnloadZorvikLibrary();
            throw;
        }
    } catch (...) {
        if (traced) InstallZorvikTrace();
        throw;
    }
    if (traced) InstallZorvikTrace();
}

void BindZorvikFunctions() {
    for (int i = 0; i < ZORVIK_FUNCTION_COUNT; ++i) {
        auto f = static_cast<TZorvikFunction>(i);
        void* address = TheLibrary ? dlsym(TheLibrary, ZorvikFunctionName(f)) : nullptr;
        if (!address) {
            *kVariables[i] = kStubs[i];
            throw EZorvikLinkFail(f);
        }
        *kVariables[i] = address;
    }
}

void UnloadZorvikLibrary() {
    if (!IsZorvikLibraryLoaded()) return;
    // The trace must not keep addresses inside a library that is going away.
    RemoveZorvikTrace();
    ResetZorvikFunctions();
    dlclose(TheLibrary);
    TheLibrary = nullptr;
}

bool IsZorvikLibraryLoaded() { return TheLibrary != nullptr; }
