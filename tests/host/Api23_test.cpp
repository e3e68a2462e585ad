// The registry's second attempt on a level-23 platform: a plug-in that is not
// beside libKelvoPenCommon.so is opened from the application's own library
// folder, /data/data/<package>/lib/, where <package> is the first word of the
// process's command line (at most 63 bytes of it).
//
// That folder exists only inside a child process with private user and mount
// namespaces: the child builds a root of its own on a tmpfs (bind mounts of
// the real top-level folders plus a made-up /data), chroots into it and
// re-executes this binary with the package as argv[0]. There main() runs the
// scenario instead of the test suite: it asks the registry for the pen and
// prints what happened, which the test below checks. Nothing outside the
// child's namespace is ever written.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <link.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/PenManagerST.h"
#include "pen/IPen.h"
#include "platform/String.h"
#include "sysprop/SystemPropertiesTestHooks.h"
#include "testing/LogCapture.h"

extern char** environ;

namespace {

// Present (with any value) only in the re-executed child.
const char kScenarioVariable[] = "KELVO_API23_SCENARIO";
// The platform level the child sets before asking for the pen; absent: unset.
const char kSdkVariable[] = "KELVO_API23_SDK";

const char kTag[] = "KelvoPenManagerST";
const char kPenName[] = "com.orvane.android.sdk.pen.pen.preload.Eraser";
const char kPluginFile[] = "libKelvoEraser.so";
const char kFunction[] = "bool Kelvo::isAndroidAPI23()";
// The registry reads one 64-byte block and keeps it terminated.
constexpr size_t kPackageNameMax = 63;
constexpr int kChildTimeoutMs = 30000;

// ---------------------------------------------------------------------------
// Child side: runs inside the sandbox, under the package's name.

std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

int PrintPluginMapping(dl_phdr_info* info, size_t, void*) {
    std::string name = info->dlpi_name ? info->dlpi_name : "";
    const std::string suffix = std::string("/") + kPluginFile;
    if (name == kPluginFile ||
        (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0))
        std::printf("loaded: %s\n", name.c_str());
    return 0;
}

// Output, one record a line: "pen: made|none", "loaded: <path>" for every
// mapping of the plug-in, "log: <priority> <text>" (backslash-escaped) for
// every registry log line.
int RunScenario() {
    KelvoTesting::LogCapture logs;
    if (const char* sdk = std::getenv(kSdkVariable)) KelvoStandIn::SetSystemProperty("ro.build.version.sdk", sdk);
    Kelvo::String name;
    if (!name.Construct(kPenName)) return 2;
    Kelvo::IPen* pen = Kelvo::PenManagerST::GetInstance()->GetPen(&name);
    std::printf("pen: %s\n", pen ? "made" : "none");
    dl_iterate_phdr(PrintPluginMapping, nullptr);
    for (const auto& line : logs.LinesWithTag(kTag))
        std::printf("log: %d %s\n", line.priority, Escape(line.text).c_str());
    if (pen) Kelvo::PenManagerST::GetInstance()->RemovePen(pen);
    std::fflush(stdout);
    return 0;
}

// ---------------------------------------------------------------------------
// Parent side: plans the sandbox, forks, and reads what the child printed.

// Everything the forked child needs is prepared before the fork, so that the
// child itself only makes system calls.
struct Step {
    enum Kind { MakeDir, Bind, Symlink };
    Kind kind;
    std::string a;  // MakeDir: path; Bind: source; Symlink: target
    std::string b;  // Bind, Symlink: path in the new root
    mode_t mode;
};

struct SandboxPlan {
    std::string uidMap;
    std::string gidMap;
    std::string pluginSource;
    std::string pluginCopy;  // path inside the staging root
    std::string staging;      // the top-level folder the tmpfs covers
    std::string stagingRoot;
    std::vector<Step> steps;
    std::vector<std::string> argvText;
    std::vector<std::string> envText;
};

// The top-level folder the sandbox's tmpfs covers: one that holds neither the
// test binary nor the fixture (a clone may well live under /tmp).
std::string ChooseStaging() {
    char self[4096] = {0};
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    const std::string exe = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
    const std::string plugin = KELVO_API23_PLUGIN;
    for (const char* candidate : {"/mnt", "/media", "/srv", "/opt", "/tmp"}) {
        struct stat info;
        if (lstat(candidate, &info) != 0 || !S_ISDIR(info.st_mode)) continue;
        const std::string prefix = std::string(candidate) + "/";
        if (exe.rfind(prefix, 0) == 0 || plugin.rfind(prefix, 0) == 0) continue;
        return candidate;
    }
    return "";
}

SandboxPlan PlanSandbox(const std::string& package, const char* sdk) {
    SandboxPlan plan;
    plan.staging = ChooseStaging();
    plan.stagingRoot = plan.staging + "/kelvo-root";
    const std::string root = plan.stagingRoot;
    // Root inside, this user outside: no privilege beyond our own is needed.
    plan.uidMap = "0 " + std::to_string(getuid()) + " 1";
    plan.gidMap = "0 " + std::to_string(getgid()) + " 1";
    plan.steps.push_back({Step::MakeDir, root, "", 0755});
    // The real top level, as it is; the staging folder and /data are the
    // sandbox's own.
    if (DIR* top = opendir("/")) {
        while (dirent* entry = readdir(top)) {
            std::string name = entry->d_name;
            std::string real = "/" + name;
            if (name == "." || name == ".." || real == plan.staging || name == "data") continue;
            struct stat info;
            if (lstat(real.c_str(), &info) != 0) continue;
            if (S_ISDIR(info.st_mode)) {
                plan.steps.push_back({Step::MakeDir, root + real, "", 0755});
                plan.steps.push_back({Step::Bind, real, root + real, 0});
            } else if (S_ISLNK(info.st_mode)) {
                char target[4096];
                ssize_t n = readlink(real.c_str(), target, sizeof target - 1);
                if (n <= 0) continue;
                plan.steps.push_back({Step::Symlink, std::string(target, static_cast<size_t>(n)), root + real, 0});
            }
            // Plain files at the top level are nothing a process needs.
        }
        closedir(top);
    }
    struct stat staging;
    mode_t stagingMode = stat(plan.staging.c_str(), &staging) == 0 ? (staging.st_mode & 07777) : 0755;
    plan.steps.push_back({Step::MakeDir, root + plan.staging, "", stagingMode});
    std::string folder = "/data/data/" + package.substr(0, kPackageNameMax) + "/lib";
    std::string made = root;
    std::stringstream parts(folder.substr(1));
    for (std::string part; std::getline(parts, part, '/');) {
        made += "/" + part;
        plan.steps.push_back({Step::MakeDir, made, "", 0755});
    }
    plan.pluginSource = KELVO_API23_PLUGIN;
    plan.pluginCopy = made + "/" + kPluginFile;

    plan.argvText = {package, "kelvo-api23-child"};  // the package is only the first word
    for (char** env = environ; *env; ++env) {
        std::string entry = *env;
        if (entry.rfind(std::string(kScenarioVariable) + "=", 0) == 0 ||
            entry.rfind(std::string(kSdkVariable) + "=", 0) == 0)
            continue;
        plan.envText.push_back(entry);
    }
    plan.envText.push_back(std::string(kScenarioVariable) + "=1");
    if (sdk) plan.envText.push_back(std::string(kSdkVariable) + "=" + sdk);
    return plan;
}

// Reports a failed step on the child's stdout and ends the child.
[[noreturn]] void SandboxFailed(const char* what, const std::string& a, const std::string& b) {
    int error = errno;
    char message[8192];
    int n = std::snprintf(message, sizeof message, "sandbox: %s %s %s: %s\n", what, a.c_str(), b.c_str(),
                          std::strerror(error));
    if (n > 0) (void)!write(STDOUT_FILENO, message, std::min(static_cast<size_t>(n), sizeof message - 1));
    _exit(70);
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void WriteProcFile(const char* path, const std::string& text) {
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0 || !WriteAll(fd, text.data(), text.size())) SandboxFailed("write", path, text);
    close(fd);
}

[[noreturn]] void EnterSandboxAndExec(const SandboxPlan& plan, char* const* argv, char* const* envp) {
    if (plan.staging.empty()) {
        errno = ENOENT;
        SandboxFailed("find a staging folder", "(/mnt /media /srv /opt /tmp)", "");
    }
    // Opened first: the tmpfs about to cover the staging folder could hide it.
    int plugin = open(plan.pluginSource.c_str(), O_RDONLY | O_CLOEXEC);
    if (plugin < 0) SandboxFailed("open plug-in", plan.pluginSource, "");
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) SandboxFailed("unshare", "CLONE_NEWUSER|CLONE_NEWNS", "");
    // Without CAP_SETGID outside, the group map may only be written once
    // setgroups is denied; kernels without the file need no such step.
    if (access("/proc/self/setgroups", F_OK) == 0) WriteProcFile("/proc/self/setgroups", "deny");
    WriteProcFile("/proc/self/uid_map", plan.uidMap);
    WriteProcFile("/proc/self/gid_map", plan.gidMap);
    // Keep every mount below inside this namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) SandboxFailed("make private", "/", "");
    if (mount("kelvo-api23", plan.staging.c_str(), "tmpfs", 0, "mode=0755") != 0)
        SandboxFailed("mount tmpfs on", plan.staging, "");
    for (const Step& step : plan.steps) {
        switch (step.kind) {
            case Step::MakeDir:
                // chmod: the umask must not narrow a mode such as /tmp's sticky 1777.
                if (mkdir(step.a.c_str(), step.mode) != 0 || chmod(step.a.c_str(), step.mode) != 0)
                    SandboxFailed("mkdir", step.a, "");
                break;
            case Step::Bind:
                // Recursive: a namespace may not bind a mount without the mounts on top of it.
                if (mount(step.a.c_str(), step.b.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
                    SandboxFailed("bind", step.a, step.b);
                break;
            case Step::Symlink:
                if (symlink(step.a.c_str(), step.b.c_str()) != 0) SandboxFailed("symlink", step.a, step.b);
                break;
        }
    }
    int copy = open(plan.pluginCopy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
    if (copy < 0) SandboxFailed("create", plan.pluginCopy, "");
    char buffer[65536];
    for (;;) {
        ssize_t n = read(plugin, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) SandboxFailed("read", plan.pluginSource, "");
        if (n == 0) break;
        if (!WriteAll(copy, buffer, static_cast<size_t>(n))) SandboxFailed("write", plan.pluginCopy, "");
    }
    close(copy);
    close(plugin);
    if (chroot(plan.stagingRoot.c_str()) != 0) SandboxFailed("chroot", plan.stagingRoot, "");
    if (chdir("/") != 0) SandboxFailed("chdir", "/", "");
    // /proc/self/exe still names this binary after the chroot.
    execve("/proc/self/exe", argv, envp);
    SandboxFailed("execve", "/proc/self/exe", argv[0]);
}

struct ChildRun {
    pid_t pid = -1;
    bool finished = false;  // false: killed at the deadline
    int status = 0;
    std::string out;
    std::string err;
};

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts) pointers.push_back(&text[0]);
    pointers.push_back(nullptr);
    return pointers;
}

ChildRun RunInSandbox(const std::string& package, const char* sdk) {
    SandboxPlan plan = PlanSandbox(package, sdk);
    std::vector<char*> argv = Pointers(plan.argvText);
    std::vector<char*> envp = Pointers(plan.envText);
    ChildRun run;
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) return run;
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return run;
    }
    std::fflush(nullptr);
    run.pid = fork();
    if (run.pid == 0) {
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        EnterSandboxAndExec(plan, argv.data(), envp.data());
    }
    close(outPipe[1]);
    close(errPipe[1]);
    if (run.pid < 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return run;
    }

    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kChildTimeoutMs);
    auto remainingMs = [&] {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        return left.count() > 0 ? static_cast<int>(left.count()) : 0;
    };
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int openPipes = 2;
    while (openPipes > 0 && remainingMs() > 0) {
        int ready = poll(fds, 2, remainingMs());
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --openPipes;
            }
        }
    }
    for (auto& fd : fds)
        if (fd.fd >= 0) close(fd.fd);
    for (;;) {
        pid_t done = waitpid(run.pid, &run.status, WNOHANG);
        if (done == run.pid) {
            run.finished = true;
            break;
        }
        if (done < 0 && errno != EINTR) break;
        if (remainingMs() == 0) {
            kill(run.pid, SIGKILL);
            waitpid(run.pid, &run.status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return run;
}

std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            ++i;
            out += text[i] == 'n' ? '\n' : text[i];
        } else {
            out += text[i];
        }
    }
    return out;
}

struct ScenarioOutput {
    std::string pen;
    std::vector<std::string> loaded;
    std::vector<KelvoTesting::LogLine> logs;
    std::string sandboxError;
};

ScenarioOutput Parse(const std::string& out) {
    ScenarioOutput parsed;
    std::stringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        auto field = [&](const char* key) -> const char* {
            size_t length = std::strlen(key);
            return line.compare(0, length, key) == 0 ? line.c_str() + length : nullptr;
        };
        if (const char* value = field("pen: ")) {
            parsed.pen = value;
        } else if (const char* value = field("loaded: ")) {
            parsed.loaded.push_back(value);
        } else if (const char* value = field("sandbox: ")) {
            parsed.sandboxError = value;
        } else if (const char* value = field("log: ")) {
            char* rest = nullptr;
            long priority = std::strtol(value, &rest, 10);
            if (*rest == ' ') ++rest;
            parsed.logs.push_back({static_cast<int>(priority), kTag, Unescape(rest)});
        }
    }
    return parsed;
}

std::string Pointer(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}

int CountStartingWith(const std::vector<KelvoTesting::LogLine>& logs, const std::string& prefix) {
    int n = 0;
    for (const auto& line : logs)
        if (line.text.compare(0, prefix.size(), prefix) == 0) ++n;
    return n;
}

// Where the registry opens plug-ins by bare name: beside itself.
std::string RegistryFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&Kelvo::PenManagerST::GetInstance), &info) == 0 || !info.dli_fname) return "";
    std::string path = info.dli_fname;
    return path.substr(0, path.rfind('/'));
}

struct RetryCase {
    const char* name;
    const char* sdk;  // null: the property is unset
    std::string package;
    bool retries;  // the level counts as 23
};

std::string LongPackage() {
    std::string package = "com.orvane.kelvotest.long";
    while (package.size() < 100) package += static_cast<char>('0' + package.size() % 10);
    return package;
}

// Test names in ctest and in failures say which case, not its bytes.
void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }

class PenManagerSTApi23 : public ::testing::TestWithParam<RetryCase> {};

TEST_P(PenManagerSTApi23, RetriesFromApplicationLibraryFolderOnlyAtLevel23) {
    const RetryCase& c = GetParam();
    std::string beside = RegistryFolder() + "/" + kPluginFile;
    ASSERT_NE(access(beside.c_str(), F_OK), 0)
        << beside << " exists: the bare-name dlopen would succeed and the retry would never run";

    ChildRun run = RunInSandbox(c.package, c.sdk);
    ASSERT_GT(run.pid, 0) << "could not start the child: " << std::strerror(errno);
    ASSERT_TRUE(run.finished) << "the child did not finish within " << kChildTimeoutMs
                              << " ms and was killed\nstdout:\n" << run.out << "\nstderr:\n" << run.err;
    ScenarioOutput result = Parse(run.out);
    ASSERT_EQ(result.sandboxError, "")
        << "no private user and mount namespace sandbox for the child (it needs unshare(CLONE_NEWUSER|CLONE_NEWNS), "
           "a tmpfs and recursive bind mounts); the retry cannot be tested without one\nstderr:\n"
        << run.err;
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0)
        << "child status " << run.status << "\nstdout:\n" << run.out << "\nstderr:\n" << run.err;

    std::string dump;
    for (const auto& line : result.logs) dump += std::to_string(line.priority) + "/" + kTag + ": " + line.text + "\n";
    SCOPED_TRACE("registry log of the child:\n" + dump);

    const std::string cut = c.package.substr(0, kPackageNameMax);
    std::vector<std::string> expected;
    expected.push_back(c.sdk ? std::string(kFunction) + " - device Android API: " + c.sdk
                             : std::string(kFunction) + " could not get Android API");
    if (c.retries) {
        expected.push_back("process id: " + std::to_string(run.pid));
        expected.push_back("package name: " + cut);
    }
    // The level is read once, only after the bare name failed, and the
    // loader's result follows the retry directly.
    ASSERT_EQ(CountStartingWith(result.logs, kFunction), 1);
    size_t at = 0;
    while (at < result.logs.size() && result.logs[at].text != expected[0]) ++at;
    ASSERT_LE(at + expected.size() + 1, result.logs.size()) << "missing: " << expected[0];
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(result.logs[at + i].text, expected[i]);
        EXPECT_EQ(result.logs[at + i].priority, 4) << expected[i];
    }
    const auto& loadLine = result.logs[at + expected.size()];
    const std::string loadPrefix = "PenManagerST::loadlibrary ";
    ASSERT_EQ(loadLine.text.compare(0, loadPrefix.size(), loadPrefix), 0) << loadLine.text;
    EXPECT_EQ(loadLine.priority, 4);
    EXPECT_EQ(loadLine.text == loadPrefix + Pointer(nullptr), !c.retries) << loadLine.text;
    EXPECT_EQ(CountStartingWith(result.logs, "process id:"), c.retries ? 1 : 0);
    EXPECT_EQ(CountStartingWith(result.logs, "package name:"), c.retries ? 1 : 0);

    EXPECT_EQ(result.pen, c.retries ? "made" : "none");
    std::vector<std::string> loaded;
    if (c.retries) loaded.push_back("/data/data/" + cut + "/lib/" + kPluginFile);
    EXPECT_EQ(result.loaded, loaded);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, PenManagerSTApi23,
    ::testing::Values(RetryCase{"Level23", "23", "com.orvane.kelvotest", true},
                      RetryCase{"Level230CountsAs23", "230", "com.orvane.kelvotest", true},
                      RetryCase{"Level22FirstFailureIsFinal", "22", "com.orvane.kelvotest", false},
                      RetryCase{"LevelUnsetFirstFailureIsFinal", nullptr, "com.orvane.kelvotest", false},
                      RetryCase{"PackageNameCutTo63Bytes", "23", LongPackage(), true}),
    [](const ::testing::TestParamInfo<RetryCase>& info) { return std::string(info.param.name); });

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv(kScenarioVariable)) return RunScenario();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
