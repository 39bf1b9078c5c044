#include <dlfcn.h>
#include <elf.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/dynamic_library.h"

namespace {

#if defined(__x86_64__)
constexpr unsigned OWN_MACHINE = EM_X86_64;
const char NOT_A_MODULE[] = "not an x86-64 shared object";
#elif defined(__aarch64__)
constexpr unsigned OWN_MACHINE = EM_AARCH64;
const char NOT_A_MODULE[] = "not an AArch64 shared object";
#else
constexpr unsigned OWN_MACHINE = EM_NONE;  // not checked
const char NOT_A_MODULE[] = "not a shared object for this system";
#endif

// Why a file is no shared object this tool can load, told from its ELF
// headers; empty when they are right (or the file cannot be read), and the
// loader's own reason stands: a missing library, a missing symbol. Asked
// before the loader, which maps a file cut short and dies on touching what
// is not there (SIGBUS).
std::string elfProblem(const std::string &file) {
    std::FILE *stream = std::fopen(file.c_str(), "rb");
    if (stream == nullptr) return {};
    Elf64_Ehdr header{};
    size_t got = std::fread(&header, 1, sizeof header, stream);
    struct stat status {};
    bool sized = fstat(fileno(stream), &status) == 0;
    (void)std::fclose(stream);  // only read
    if (!sized || !S_ISREG(status.st_mode)) return {};
    const std::string prefix = std::string(NOT_A_MODULE) + ": ";
    if (got < EI_NIDENT || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) return prefix + "it is no ELF file";
    if (header.e_ident[EI_CLASS] != ELFCLASS64) return prefix + "it is a 32-bit ELF file";
    if (got < sizeof header) return prefix + "the file is cut short";
    if (OWN_MACHINE != EM_NONE && header.e_machine != OWN_MACHINE)
        return prefix + "it is made for another processor (ELF machine " + std::to_string(header.e_machine) + ")";
    if (header.e_type != ET_DYN) return prefix + "it is a program or an object file";
    // Where the headers and each segment the loader maps end in the file.
    uint64_t end = header.e_shoff + uint64_t{header.e_shnum} * header.e_shentsize;
    if (header.e_phentsize == sizeof(Elf64_Phdr)) {
        std::vector<Elf64_Phdr> segments(header.e_phnum);
        stream = std::fopen(file.c_str(), "rb");
        bool read = stream != nullptr && std::fseek(stream, static_cast<long>(header.e_phoff), SEEK_SET) == 0 &&
                    std::fread(segments.data(), sizeof(Elf64_Phdr), segments.size(), stream) == segments.size();
        if (stream != nullptr) (void)std::fclose(stream);
        if (!read) return prefix + "the file is cut short";
        for (const Elf64_Phdr &segment : segments)
            if (segment.p_type == PT_LOAD) end = std::max<uint64_t>(end, segment.p_offset + segment.p_filesz);
    }
    if (end > static_cast<uint64_t>(status.st_size))
        return prefix + "the file is cut short (" + std::to_string(status.st_size) + " of " + std::to_string(end) +
               " bytes)";
    return {};
}

}  // namespace

std::unique_ptr<DynamicLibrary> DynamicLibrary::open(const std::string &path, std::string &error) {
    // A bare name would make dlopen search the system paths; a host names a file.
    std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    error = elfProblem(file);
    if (!error.empty()) return nullptr;
    void *handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char *reason = dlerror();
        error = reason != nullptr ? reason : "unknown loader error";
        return nullptr;
    }
    return std::unique_ptr<DynamicLibrary>(new DynamicLibrary(handle));
}

DynamicLibrary::~DynamicLibrary() { dlclose(handle_); }

void *DynamicLibrary::symbol(const char *name) const { return dlsym(handle_, name); }
