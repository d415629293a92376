// Times cpstamp's own work at sizes that no test should wait for. Each
// section runs on its own:
//   cpstamp_perftest [--million] [--dir=PATH] [--runner=CMD --program=EXE --floor=EXE]
//                    [section...]
//
// expansion: expand_wildcards on '*.dbf' through the real platform layer,
// against reading the same directory and sorting its names, folded to lower
// case, with std::sort, in a directory of 1,000 to 100,000 names (1,000,000
// with --million): with distinct names and with every name beside its twin
// in upper case, and with the names made in order and made in a random
// order. File systems that list in the order names were made (tmpfs) give
// the sort a nearly sorted listing or a shuffled one; ext4 lists by hash
// either way. It runs in /dev/shm (/tmp where there is none), and again in
// PATH when --dir= gives one: a directory on a disk's file system. Each side
// runs in child processes of its own, so that its peak resident set is its
// own, taking turns with the other.
//
// patching: patch_files over 1,000 to 100,000 small files (1,000,000 with
// --million), in process with standard output on /dev/null, against a bare
// open/pwrite/close loop over the same files; best of 3 each. With
// --program and --floor, whole runs instead: EXE -c VALUE NAME... against
// the floor program (bench/patch_floor.cpp) over the same names, each
// started by the runner (such as qemu-arm-static) where one is given; a
// million names do not fit on one command line.

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/expand.h"
#include "patch/patch.h"
#include "platform/platform.h"

namespace {

struct measurement {
    double seconds;
    long peak_kib;
    std::size_t names;
};

double now()
{
    using clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

long peak_kib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The floor: the names read, each folded to lower case, and the folded
// texts sorted. Short texts live inside their std::string, so the sort reads
// no memory outside its array.
std::size_t read_and_sort()
{
    std::vector<std::string> keys;
    DIR* dir = opendir(".");
    if (dir == nullptr)
        return 0;
    while (dirent* entry = readdir(dir)) {
        std::string key = entry->d_name;
        for (char& c : key) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        keys.push_back(std::move(key));
    }
    closedir(dir);
    std::sort(keys.begin(), keys.end());
    // The expansion leaves "." and ".." out.
    return keys.size() - 2;
}

std::size_t expand_all_dbf()
{
    char pattern[] = " *.dbf";
    char* marked[] = {pattern};
    code_page cp;
    platform_code_page(&cp);
    const directory_listing listing = platform_listing(&cp);
    int count = 0;
    char** vector = nullptr;
    // The program never frees the vector, and neither does this: freeing a
    // million names in sorted order, all over the heap, would time the
    // allocator. The child that ran it ends.
    if (expand_wildcards(1, marked, &cp, &listing, &count, &vector) != 0)
        return 0;
    return static_cast<std::size_t>(count);
}

// Runs work once in a child, and brings back its time and peak.
measurement in_child(std::size_t (*work)())
{
    measurement result{0, 0, 0};
    int channel[2];
    if (pipe(channel) != 0)
        return result;
    pid_t pid = fork();
    if (pid == 0) {
        double start = now();
        measurement m{0, 0, work()};
        m.seconds = now() - start;
        m.peak_kib = peak_kib();
        ssize_t written = write(channel[1], &m, sizeof m);
        _exit(written == sizeof m ? 0 : 1);
    }
    close(channel[1]);
    if (read(channel[0], &result, sizeof result) != static_cast<ssize_t>(sizeof result))
        result = measurement{0, 0, 0};
    close(channel[0]);
    waitpid(pid, nullptr, 0);
    return result;
}

struct side {
    measurement* best;
    std::size_t (*work)();
};

// The best of three for each side, the sides taking turns so that neither
// gets a quieter moment of a shared machine.
void best_of_three(measurement* base, measurement* ours)
{
    *base = measurement{1e30, 0, 0};
    *ours = measurement{1e30, 0, 0};
    for (int round = 0; round < 3; ++round) {
        const side sides[] = {{base, read_and_sort}, {ours, expand_all_dbf}};
        for (const side& s : sides) {
            measurement m = in_child(s.work);
            s.best->seconds = std::min(s.best->seconds, m.seconds);
            s.best->peak_kib = std::max(s.best->peak_kib, m.peak_kib);
            s.best->names = m.names;
        }
    }
}

bool make_file(const std::string& name)
{
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

void remove_tree(const std::string& dir)
{
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* entry = readdir(d)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                unlink((dir + "/" + entry->d_name).c_str());
        }
        closedir(d);
    }
    rmdir(dir.c_str());
}

// A directory outside tmpfs to run the expansion in as well (--dir).
const char* disk_directory = nullptr;

// The names to make: each number once, or twice with its twin in upper
// case, in order or shuffled.
std::vector<std::string> expansion_names(std::size_t size, bool twins, bool shuffled)
{
    std::vector<std::string> names;
    names.reserve(size);
    char name[32];
    for (std::size_t i = 0; names.size() < size; ++i) {
        std::snprintf(name, sizeof name, "t%07zu.dbf", i);
        names.emplace_back(name);
        if (twins && names.size() < size) {
            std::snprintf(name, sizeof name, "T%07zu.DBF", i);
            names.emplace_back(name);
        }
    }
    // A fixed generator, so that every run makes the same listing.
    std::uint64_t state = 0x9e3779b97f4a7c15u;
    for (std::size_t i = names.size(); shuffled && i > 1; --i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        std::swap(names[i - 1], names[state % i]);
    }
    return names;
}

// Makes the names from a child: a forked child's peak starts from this
// process's resident set, which a million names would leave large.
bool make_names(const std::string& dir, std::size_t size, bool twins, bool shuffled)
{
    pid_t pid = fork();
    if (pid == 0) {
        std::string path;
        for (const std::string& name : expansion_names(size, twins, shuffled)) {
            path.assign(dir).append("/").append(name);
            if (!make_file(path)) {
                std::perror("creating the names");
                _exit(1);
            }
        }
        _exit(0);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

int expansion_case(const char* base_directory, std::size_t size, bool twins, bool shuffled)
{
    std::string templ = std::string(base_directory) + "/cpstamp_perftest.XXXXXX";
    if (mkdtemp(&templ[0]) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = templ;
    if (!make_names(dir, size, twins, shuffled)) {
        remove_tree(dir);
        return 1;
    }
    std::string here(4096, '\0');
    if (getcwd(&here[0], here.size()) == nullptr || chdir(dir.c_str()) != 0) {
        remove_tree(dir);
        return 1;
    }
    measurement base;
    measurement ours;
    best_of_three(&base, &ours);
    if (chdir(here.c_str()) != 0)
        std::perror("chdir");
    remove_tree(dir);

    std::printf("%9zu %-8s %-5s %11.1f %9ld %11.1f %9ld %6.2f\n", size,
                shuffled ? "shuffled" : "in order", twins ? "yes" : "no", base.seconds * 1e3,
                base.peak_kib, ours.seconds * 1e3, ours.peak_kib,
                base.seconds > 0 ? ours.seconds / base.seconds : 0.0);
    std::fflush(stdout);
    return ours.names == size && base.names == size ? 0 : 1;
}

int expansion_in(const char* base_directory, bool million)
{
    std::printf("expansion of '*.dbf' in %s against readdir + folding + std::sort (best of 3; "
                "peaks in KiB)\n",
                base_directory);
    std::printf("%9s %-8s %-5s %11s %9s %11s %9s %6s\n", "names", "made", "twins", "sort ms",
                "sort peak", "expand ms", "exp. peak", "ratio");
    std::vector<std::size_t> sizes = {1000, 10000, 100000};
    if (million)
        sizes.push_back(1000000);
    int status = 0;
    for (std::size_t size : sizes) {
        for (bool shuffled : {false, true}) {
            for (bool twins : {false, true})
                status |= expansion_case(base_directory, size, twins, shuffled);
        }
    }
    return status;
}

int expansion_section(bool million)
{
    struct stat shm {};
    int status = expansion_in(
        stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) ? "/dev/shm" : "/tmp", million);
    if (disk_directory != nullptr)
        status |= expansion_in(disk_directory, million);
    return status;
}

// Times of one pass over every file, the best of three for each side; the
// sides take turns so that neither gets the warmer cache.
struct patch_times {
    double bare;
    double ours;
    int status;
};

int bare_patch(const std::vector<char*>& names, unsigned char byte)
{
    for (char* name : names) {
        int fd = open(name, O_RDWR);
        if (fd < 0)
            return 1;
        ssize_t written = pwrite(fd, &byte, 1, language_id_offset);
        close(fd);
        if (written != 1)
            return 1;
    }
    return 0;
}

patch_times time_patching(std::vector<char*>& names)
{
    patch_times best{1e30, 1e30, 0};
    // cpstamp's messages go to /dev/null through a fully buffered stream, as
    // they do when its output is redirected; the results go back to the
    // original standard output afterwards.
    std::fflush(stdout);
    int saved = dup(fileno(stdout));
    if (saved < 0 || std::freopen("/dev/null", "w", stdout) == nullptr) {
        best.status = 1;
        return best;
    }
    const int count = static_cast<int>(names.size());
    for (int round = 0; round < 3; ++round) {
        const std::int32_t value = 80 + round;
        double start = now();
        best.status |= patch_files(value, count, names.data());
        std::fflush(stdout);
        best.ours = std::min(best.ours, now() - start);
        start = now();
        best.status |= bare_patch(names, static_cast<unsigned char>(value + 10));
        best.bare = std::min(best.bare, now() - start);
    }
    std::fflush(stdout);
    dup2(saved, fileno(stdout));
    close(saved);
    return best;
}

// The programs of the patching section's whole runs; empty for the
// in-process loops.
struct whole_runs {
    std::string runner;
    std::string program;
    std::string floor;
};
whole_runs external;

// Runs command in dir with standard output on /dev/null; its time, or a
// negative one where it failed.
double time_run(const std::string& dir, std::vector<std::string> command)
{
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (std::string& word : command)
        argv.push_back(&word[0]);
    argv.push_back(nullptr);
    const double start = now();
    const pid_t pid = fork();
    if (pid == 0) {
        // Room for 100,000 names on the command line (a quarter of the stack).
        rlimit stack{};
        getrlimit(RLIMIT_STACK, &stack);
        stack.rlim_cur = std::min<rlim_t>(stack.rlim_max, rlim_t{64} << 20);
        setrlimit(RLIMIT_STACK, &stack);
        const int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd < 0 || dup2(null_fd, 1) < 0 || chdir(dir.c_str()) != 0)
            _exit(127);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return -1;
    return now() - start;
}

patch_times time_whole_runs(const std::string& dir, const std::vector<std::string>& names)
{
    patch_times best{1e30, 1e30, 0};
    for (int round = 0; round < 3; ++round) {
        const std::string value = std::to_string(80 + round);
        for (const std::string* exe : {&external.program, &external.floor}) {
            std::vector<std::string> command;
            if (!external.runner.empty())
                command.push_back(external.runner);
            command.push_back(*exe);
            if (exe == &external.program)
                command.emplace_back("-c");
            command.push_back(value);
            command.insert(command.end(), names.begin(), names.end());
            const double t = time_run(dir, command);
            best.status |= t < 0 ? 1 : 0;
            double& side = exe == &external.program ? best.ours : best.bare;
            side = std::min(side, t);
        }
    }
    return best;
}

int patching_case(std::size_t size)
{
    char templ[] = "/tmp/cpstamp_perftest.XXXXXX";
    if (mkdtemp(templ) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = templ;
    // A table header's worth of bytes, so that the byte lands inside the file.
    const std::vector<char> header(64, 0);
    std::vector<std::string> paths;
    paths.reserve(size);
    char name[32];
    for (std::size_t i = 0; i < size; ++i) {
        std::snprintf(name, sizeof name, "/t%07zu.dbf", i);
        paths.push_back(dir + name);
        int fd = open(paths.back().c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        bool made = fd >= 0 &&
                    write(fd, header.data(), header.size()) == static_cast<ssize_t>(header.size());
        if (fd >= 0)
            close(fd);
        if (!made) {
            std::perror("creating the files");
            remove_tree(dir);
            return 1;
        }
    }
    std::vector<char*> names;
    names.reserve(size);
    for (std::string& path : paths)
        names.push_back(&path[0]);

    std::vector<std::string> relative;
    relative.reserve(paths.size());
    for (const std::string& path : paths)
        relative.push_back(path.substr(dir.size() + 1));
    const patch_times t =
        external.program.empty() ? time_patching(names) : time_whole_runs(dir, relative);
    remove_tree(dir);
    const double per_file = 1e6 / static_cast<double>(size);
    std::printf("%9zu %15.2f %15.2f %6.2f\n", size, t.bare * per_file, t.ours * per_file,
                t.ours / t.bare);
    std::fflush(stdout);
    return t.status;
}

int patching_section(bool million)
{
    if (external.program.empty()) {
        std::printf("patching: patch_files against open/pwrite/close (best of 3; us per file)\n");
    } else {
        std::printf("patching: %s against %s, whole runs%s%s (best of 3; us per file)\n",
                    external.program.c_str(), external.floor.c_str(),
                    external.runner.empty() ? "" : " under ", external.runner.c_str());
    }
    std::printf("%9s %15s %15s %6s\n", "files", "bare us/file", "cpstamp us/file", "ratio");
    std::vector<std::size_t> sizes = {1000, 10000, 100000};
    if (million)
        sizes.push_back(1000000);
    int status = 0;
    for (std::size_t size : sizes)
        status |= patching_case(size);
    return status;
}

struct section {
    const char* name;
    int (*run)(bool million);
};

const section sections[] = {
    {"expansion", expansion_section},
    {"patching", patching_section},
};

}  // namespace

int main(int argc, char** argv)
{
    bool million = false;
    std::vector<std::string> wanted;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--million")
            million = true;
        else if (arg.rfind("--dir=", 0) == 0)
            disk_directory = argv[i] + 6;
        else if (arg.rfind("--runner=", 0) == 0)
            external.runner = arg.substr(9);
        else if (arg.rfind("--program=", 0) == 0)
            external.program = arg.substr(10);
        else if (arg.rfind("--floor=", 0) == 0)
            external.floor = arg.substr(8);
        else
            wanted.emplace_back(argv[i]);
    }
    if (external.program.empty() != external.floor.empty()) {
        std::fprintf(stderr, "--program and --floor go together\n");
        return 2;
    }
    // The runs start in the files' directory.
    for (std::string* exe : {&external.program, &external.floor}) {
        if (char* full = exe->empty() ? nullptr : realpath(exe->c_str(), nullptr)) {
            *exe = full;
            std::free(full);
        }
    }
    int status = 0;
    for (const section& s : sections) {
        if (wanted.empty() || std::find(wanted.begin(), wanted.end(), s.name) != wanted.end())
            status |= s.run(million);
    }
    return status;
}
