#include "run_support.h"

#include "messages.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace {

std::vector<std::string> split_words(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    while (in >> word)
        words.push_back(word);
    return words;
}

// Reads both pipes to their end without letting either fill up.
void drain(int out_fd, int err_fd, std::string& out, std::string& err)
{
    char buffer[65536];
    fd_set fds;
    while (out_fd >= 0 || err_fd >= 0) {
        FD_ZERO(&fds);
        int top = -1;
        if (out_fd >= 0) {
            FD_SET(out_fd, &fds);
            top = out_fd;
        }
        if (err_fd >= 0) {
            FD_SET(err_fd, &fds);
            top = std::max(top, err_fd);
        }
        if (select(top + 1, &fds, nullptr, nullptr, nullptr) < 0)
            break;
        for (int* fd : {&out_fd, &err_fd}) {
            if (*fd >= 0 && FD_ISSET(*fd, &fds)) {
                ssize_t n = read(*fd, buffer, sizeof buffer);
                if (n <= 0) {
                    close(*fd);
                    *fd = -1;
                } else {
                    (fd == &out_fd ? out : err).append(buffer, static_cast<std::size_t>(n));
                }
            }
        }
    }
}

}  // namespace

std::string env_or(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : fallback;
}

std::string cpstamp_exe()
{
    return env_or("CPSTAMP_EXE", "cpstamp");
}

namespace {

run_result run_once(const std::vector<std::string>& argv, const std::string& dir,
                    const std::vector<std::string>& env, output out)
{
    int out_pipe[2];
    int err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0)
        throw std::runtime_error("pipe failed");
    if (out == output::reader_gone) {
        close(out_pipe[0]);
        out_pipe[0] = -1;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
        if (fd >= 0)
            posix_spawn_file_actions_addclose(&actions, fd);
    }
    // A harness that ignores SIGPIPE or SIGXFSZ would hide a program that
    // does not, as an ignored signal stays ignored across exec.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> env_strings;
    for (char** e = environ; *e != nullptr; ++e)
        env_strings.emplace_back(*e);
    env_strings.insert(env_strings.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& s : env_strings)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    std::vector<std::string> args = argv;
    std::vector<char*> c_args;
    for (std::string& s : args)
        c_args.push_back(s.data());
    c_args.push_back(nullptr);

    // posix_spawn has no portable way to change directory: do it around the
    // spawn, which is safe since the tests run on one thread.
    std::string here = std::filesystem::current_path().string();
    std::filesystem::current_path(dir);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, c_args[0], &actions, &attr, c_args.data(), envp.data());
    std::filesystem::current_path(here);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (rc != 0) {
        if (out_pipe[0] >= 0)
            close(out_pipe[0]);
        close(err_pipe[0]);
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    }

    run_result result;
    drain(out_pipe[0], err_pipe[0], result.out, result.err);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return result;
}

// What Wine prints, in place of the program's output, when a busy machine
// keeps it from loading the executable at all.
bool wine_did_not_start(const run_result& r)
{
    return r.out.rfind("Application could not be started, or no application associated", 0) == 0;
}

}  // namespace

run_result run_process(const std::vector<std::string>& argv, const std::string& dir,
                       const std::vector<std::string>& env, output out)
{
    // Nothing ran, so nothing was touched: starting again is safe.
    run_result result = run_once(argv, dir, env, out);
    for (int attempt = 1; attempt < 4 && wine_did_not_start(result); ++attempt)
        result = run_once(argv, dir, env, out);
    return result;
}

std::vector<std::string> cpstamp_command(const std::vector<std::string>& args,
                                         const std::vector<std::string>& before,
                                         const std::string& exe)
{
    std::vector<std::string> argv = before;
    for (const std::string& word : split_words(env_or("CPSTAMP_RUNNER", "")))
        argv.push_back(word);
    argv.push_back(exe);
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

run_result run_cpstamp(const std::vector<std::string>& args, const std::string& dir)
{
    return run_process(cpstamp_command(args), dir);
}

bool target_is_windows()
{
    return env_or("CPSTAMP_CRLF", "0") == "1";
}

bool target_is_emulated()
{
    return !target_is_windows() && !env_or("CPSTAMP_RUNNER", "").empty();
}

bool target_takes_preload()
{
    return !target_is_windows() && env_or("CPSTAMP_STATIC", "0") != "1";
}

bool python_imports(const std::string& module)
{
    try {
        return run_process({debian_python, "-c", "import " + module}, ".").status == 0;
    } catch (const std::runtime_error&) {
        return false;
    }
}

std::string as_printed(const std::string& text)
{
    if (!target_is_windows())
        return text;
    std::string crlf;
    for (char c : text) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    return crlf;
}

temp_dir::temp_dir()
{
    std::string templ = (std::filesystem::temp_directory_path() / "cpstamp-test-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = templ;
}

temp_dir::~temp_dir()
{
    std::error_code ignored;
    // Tests take write permission away from files and directories; give it
    // back so that everything can be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        if (!it->is_symlink(ignored))
            chmod(it->path().c_str(), 0700);
    }
    std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool file_exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::string pattern_bytes(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + 3) % 251);
    return bytes;
}

std::string with_language_id(std::string bytes, unsigned char value)
{
    if (bytes.size() < 30)
        bytes.resize(30, '\0');
    bytes[29] = static_cast<char>(value);
    return bytes;
}

std::string table_bytes()
{
    return pattern_bytes(40);
}

void make_entries(const temp_dir& dir, const std::vector<std::string>& entries)
{
    for (const std::string& entry : entries) {
        const std::filesystem::path path = dir / entry;
        if (!entry.empty() && entry.back() == '/') {
            std::filesystem::create_directories(path);
        } else {
            std::filesystem::create_directories(path.parent_path());
            write_file(path.string(), table_bytes());
        }
    }
}

void expect_tables(const temp_dir& dir, const std::vector<std::string>& entries,
                   const std::vector<std::string>& patched, unsigned char value)
{
    for (const std::string& entry : entries) {
        if (!entry.empty() && entry.back() == '/')
            continue;
        bool is_patched = false;
        for (const std::string& name : patched)
            is_patched = is_patched || name == entry;
        EXPECT_EQ(read_file(dir / entry),
                  is_patched ? with_language_id(table_bytes(), value) : table_bytes())
            << entry;
    }
}

int count_out_of_memory_runs(const std::function<run_result(int)>& run, const temp_dir& dir,
                             const std::vector<std::string>& tables, int limit, run_result& last)
{
    int failed = 0;
    for (int n = 1; n < limit; ++n) {
        last = run(n);
        if (last.status != 255)
            break;
        ++failed;
        SCOPED_TRACE("run " + std::to_string(n));
        EXPECT_EQ(last.err, out_of_memory_text);
        EXPECT_EQ(last.out, "");
        expect_tables(dir, tables, {});
        if (testing::Test::HasFailure())
            break;
    }
    return failed;
}

std::string markdown_section(const std::string& path, const std::string& title)
{
    const std::string text = read_file(path);
    const std::string::size_type from = text.find("## " + title + "\n");
    if (from == std::string::npos)
        return "";
    return text.substr(from, text.find("\n## ", from + 1) - from);
}

std::vector<std::string> code_lines(const std::string& text, const std::string& indent)
{
    std::vector<std::string> code;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.size() > indent.size() && line.compare(0, indent.size(), indent) == 0 &&
            line[indent.size()] != ' ')
            code.push_back(line.substr(indent.size()));
    return code;
}

std::string little_endian(unsigned value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xff);
    return out;
}

std::string dbase3_table(int language_id, const std::string& text, unsigned width)
{
    std::string header;
    header += '\x03';                         // dBase III, no memo
    header += "\x7c\x01\x0f";                 // last update 2024-01-15
    header += little_endian(1, 4);            // records
    header += little_endian(32 + 32 + 1, 2);  // header length
    header += little_endian(1 + width, 2);    // record length
    header += std::string(17, '\0');
    header += static_cast<char>(language_id);
    header += std::string(2, '\0');

    std::string field = "NAME";
    field.resize(11, '\0');
    field += 'C';
    field += std::string(4, '\0');
    field += static_cast<char>(width);
    field += std::string(15, '\0');

    std::string record = " " + text;
    record.resize(1 + width, ' ');
    return header + field + "\x0d" + record + "\x1a";
}
