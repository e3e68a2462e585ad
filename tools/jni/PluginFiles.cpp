// The natives of the tools' PluginFiles class: what a plug-in file is and
// why the registry could not make a pen of it, for the main job's, the lab's
// and the pen check's one-line creation errors and the check's load and
// lifecycle checks. Not part of the library: it reads ELF files itself and
// calls only what libKelvoPenCommon exports (the registry's loadlibrary, so
// that a file is looked for exactly where the registry looks).
//
// [main thread] Each call stands alone; none keeps state between calls.
#include <dlfcn.h>
#include <elf.h>
#include <jni.h>
#include <link.h>

#include <cxxabi.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "JniStrings.h"
#include "KelvoPenCommon.h"
#include "renderer/RendererTestHooks.h"

namespace {

constexpr char kClass[] = "com/orvane/android/sdk/pen/tools/PluginFiles";

using KelvoTools::Strings;
using KelvoTools::Utf;

std::string Demangled(const char* name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && text ? std::string(text.get()) : std::string(name);
}

// A 64-bit little-endian ELF shared object's dynamic section and symbols, as
// "key\tvalue" lines: machine, needed, export (defined, global, default
// visibility, not weak), entry (an unmangled createPenInst function),
// mangled-entry (a C++ function named createPenInst), unique (a
// STB_GNU_UNIQUE symbol, which the loader never unmaps), nodelete
// (DF_1_NODELETE); error when the file cannot be read as one. Every offset is
// checked against the file's size, so a damaged file gives an error line.
std::vector<std::string> Inspect(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    if (!in) return {"error\tcannot read " + path + ": " + std::strerror(errno)};
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto fits = [&](uint64_t offset, uint64_t size) { return offset <= bytes.size() && size <= bytes.size() - offset; };
    if (!fits(0, sizeof(Elf64_Ehdr)) || std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0) {
        return {"error\t" + path + " is not an ELF file"};
    }
    Elf64_Ehdr header;
    std::memcpy(&header, bytes.data(), sizeof header);
    if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB) {
        return {"error\t" + path + " is not a 64-bit little-endian ELF file"};
    }
    if (header.e_type != ET_DYN) return {"error\t" + path + " is not a shared library"};
    lines.push_back("machine\t" + std::to_string(header.e_machine));
    if (header.e_shentsize != sizeof(Elf64_Shdr) || !fits(header.e_shoff, uint64_t{header.e_shnum} * sizeof(Elf64_Shdr))) {
        return {"error\t" + path + " has no readable section table"};
    }
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    std::memcpy(sections.data(), bytes.data() + header.e_shoff, sections.size() * sizeof(Elf64_Shdr));
    auto stringAt = [&](const Elf64_Shdr& table, uint64_t offset) -> std::string {
        if (!fits(table.sh_offset, table.sh_size) || offset >= table.sh_size) return {};
        const char* start = bytes.data() + table.sh_offset + offset;
        return std::string(start, strnlen(start, table.sh_size - offset));
    };
    for (const Elf64_Shdr& section : sections) {
        if (section.sh_link >= sections.size() || !fits(section.sh_offset, section.sh_size)) continue;
        const Elf64_Shdr& strings = sections[section.sh_link];
        if (section.sh_type == SHT_DYNAMIC) {
            for (uint64_t at = 0; at + sizeof(Elf64_Dyn) <= section.sh_size; at += sizeof(Elf64_Dyn)) {
                Elf64_Dyn entry;
                std::memcpy(&entry, bytes.data() + section.sh_offset + at, sizeof entry);
                if (entry.d_tag == DT_NULL) break;
                if (entry.d_tag == DT_NEEDED) lines.push_back("needed\t" + stringAt(strings, entry.d_un.d_val));
                if (entry.d_tag == DT_FLAGS_1 && (entry.d_un.d_val & DF_1_NODELETE) != 0) lines.push_back("nodelete\t1");
            }
        } else if (section.sh_type == SHT_DYNSYM) {
            for (uint64_t at = sizeof(Elf64_Sym); at + sizeof(Elf64_Sym) <= section.sh_size; at += sizeof(Elf64_Sym)) {
                Elf64_Sym symbol;
                std::memcpy(&symbol, bytes.data() + section.sh_offset + at, sizeof symbol);
                if (symbol.st_shndx == SHN_UNDEF) continue;
                const std::string name = stringAt(strings, symbol.st_name);
                const int binding = ELF64_ST_BIND(symbol.st_info);
                const int type = ELF64_ST_TYPE(symbol.st_info);
                if (ELF64_ST_VISIBILITY(symbol.st_other) != STV_DEFAULT || name.empty()) continue;
                if (binding == STB_GNU_UNIQUE) lines.push_back("unique\t" + Demangled(name.c_str()));
                if (type == STT_FUNC && name == "createPenInst") lines.push_back("entry\t" + name);
                if (type == STT_FUNC && name.compare(0, 2, "_Z") == 0) {
                    const std::string readable = Demangled(name.c_str());
                    if (readable.compare(0, 14, "createPenInst(") == 0) lines.push_back("mangled-entry\t" + readable);
                }
                if (binding == STB_GLOBAL && (type == STT_FUNC || type == STT_OBJECT)) {
                    lines.push_back("export\t" + Demangled(name.c_str()));
                }
            }
        }
    }
    return lines;
}

jobjectArray JniInspect(JNIEnv* env, jclass, jstring file) { return Strings(env, Inspect(Utf(env, file))); }

// Opens "libKelvo" + library + ".so" the registry's way: "ok\t<path opened>"
// (closed again at once) or "fail\t<the loader's error>".
jstring JniOpenAsRegistry(JNIEnv* env, jclass, jstring library) {
    Kelvo::String name;
    name.Construct(Utf(env, library).c_str());
    dlerror();
    void* handle = Kelvo::PenManagerST::GetInstance()->loadlibrary(&name);
    std::string answer;
    if (handle == nullptr) {
        const char* error = dlerror();
        answer = std::string("fail\t") + (error != nullptr ? error : "the loader gave no reason");
    } else {
        link_map* map = nullptr;
        answer = "ok\t";
        if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr) {
            answer += map->l_name;
        }
        Kelvo::PenManagerST::GetInstance()->unloadlibrary(handle);
    }
    return env->NewStringUTF(answer.c_str());
}

// The folders the loader searches for a file opened by bare name from
// libKelvoPenCommon, the registry's own: LD_LIBRARY_PATH, the library's run
// path, the system's folders.
jobjectArray JniSearchPath(JNIEnv* env, jclass) {
    std::vector<std::string> folders;
    Dl_info info{};
    void* handle = nullptr;
    if (dladdr(reinterpret_cast<void*>(&Kelvo::createRT), &info) != 0 && info.dli_fname != nullptr) {
        handle = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    }
    Dl_serinfo size{};
    if (handle != nullptr && dlinfo(handle, RTLD_DI_SERINFOSIZE, &size) == 0 && size.dls_size >= sizeof(Dl_serinfo)) {
        std::vector<char> storage(size.dls_size);
        auto* search = reinterpret_cast<Dl_serinfo*>(storage.data());
        *search = size;
        if (dlinfo(handle, RTLD_DI_SERINFO, search) == 0) {
            for (unsigned i = 0; i < search->dls_cnt; ++i) folders.emplace_back(search->dls_serpath[i].dls_name);
        }
    }
    if (handle != nullptr) dlclose(handle);
    return Strings(env, folders);
}

// Calls the createPenInst of file as the registry would, to tell why no pen
// came: "null", "threw\t<what>", "pen\t<min size>\t<max size>" (the pen is
// deleted again), or "fail\t<why it was not called>".
jstring JniProbeEntry(JNIEnv* env, jclass, jstring file) {
    const std::string path = Utf(env, file);
    dlerror();
    void* handle = dlopen(path.c_str(), RTLD_NOW);
    if (handle == nullptr) {
        const char* error = dlerror();
        return env->NewStringUTF((std::string("fail\t") + (error != nullptr ? error : path)).c_str());
    }
    using Create = Kelvo::IPen* (*)();
    auto create = reinterpret_cast<Create>(dlsym(handle, "createPenInst"));
    std::string answer = "fail\tno createPenInst";
    if (create != nullptr) {
        try {
            Kelvo::IPen* pen = create();
            if (pen == nullptr) {
                answer = "null";
            } else {
                char range[64];
                std::snprintf(range, sizeof range, "pen\t%g\t%g", pen->GetMinSettingValue(), pen->GetMaxSettingValue());
                answer = range;
                delete pen;
            }
        } catch (const std::exception& e) {
            answer = std::string("threw\t") + e.what();
        } catch (...) {
            answer = "threw\tan exception that is no std::exception";
        }
    }
    dlclose(handle);
    return env->NewStringUTF(answer.c_str());
}

// True when every task posted to the render thread before the call has run
// (at once when there is no render thread); false when it finished none
// for stallMs.
jboolean JniAwaitRenderWork(JNIEnv*, jclass, jint stallMs) {
    Kelvo::RenderThreadGL* thread = Kelvo::m_renderThread;
    if (thread == nullptr) return JNI_TRUE;
    return KelvoStandIn::WaitForIdleWhileRunning(thread->GetMsgQueue(), stallMs) == KelvoStandIn::IdleWait::kIdle;
}

// The largest bitmap side the render thread's context takes (made on
// first need, as the bridge makes it); 0 without a GL context.
jint JniMaxBitmapSide(JNIEnv*, jclass) {
    Kelvo::createRT();
    Kelvo::RenderThreadGL* thread = Kelvo::m_renderThread;
    if (thread == nullptr) return 0;
    KelvoStandIn::WaitForIdle(thread->GetMsgQueue());
    return KelvoStandIn::MaxTextureSize(thread->GetMsgQueue());
}

const JNINativeMethod kMethods[] = {
    {const_cast<char*>("native_inspect"), const_cast<char*>("(Ljava/lang/String;)[Ljava/lang/String;"),
     reinterpret_cast<void*>(JniInspect)},
    {const_cast<char*>("native_openAsRegistry"), const_cast<char*>("(Ljava/lang/String;)Ljava/lang/String;"),
     reinterpret_cast<void*>(JniOpenAsRegistry)},
    {const_cast<char*>("native_searchPath"), const_cast<char*>("()[Ljava/lang/String;"),
     reinterpret_cast<void*>(JniSearchPath)},
    {const_cast<char*>("native_probeEntry"), const_cast<char*>("(Ljava/lang/String;)Ljava/lang/String;"),
     reinterpret_cast<void*>(JniProbeEntry)},
    {const_cast<char*>("native_awaitRenderWork"), const_cast<char*>("(I)Z"),
     reinterpret_cast<void*>(JniAwaitRenderWork)},
    {const_cast<char*>("native_maxBitmapSide"), const_cast<char*>("()I"), reinterpret_cast<void*>(JniMaxBitmapSide)},
};

}  // namespace

// Called from the tools library's JNI_OnLoad.
bool RegisterPluginFiles(JNIEnv* env) {
    jclass files = env->FindClass(kClass);
    if (files == nullptr) return false;
    const jint registered = env->RegisterNatives(files, kMethods, sizeof(kMethods) / sizeof(kMethods[0]));
    env->DeleteLocalRef(files);
    return registered == JNI_OK;
}
