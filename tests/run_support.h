// Runs the built cpstamp in a directory of its own and captures what it does,
// and makes and checks the files it works on. The binary and how to start it
// come from the environment that CTest sets: CPSTAMP_EXE (the program),
// CPSTAMP_RUNNER (a launcher put before it, such as wine or qemu; empty for a
// native binary), CPSTAMP_CRLF (1 when its standard output ends lines with
// CR LF) and CPSTAMP_STATIC (1 for a statically linked Linux executable).
#ifndef CPSTAMP_RUN_SUPPORT_H
#define CPSTAMP_RUN_SUPPORT_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct run_result {
    int status = -1;  // exit status, or -1 when the process did not exit normally
    std::string out;
    std::string err;
};

// The value of the environment variable name, or fallback when it is unset.
std::string env_or(const char* name, const char* fallback = "");

// The program under test (CPSTAMP_EXE; "cpstamp" from PATH when unset).
std::string cpstamp_exe();

// The command that starts exe as the program under test with args: the words
// before (a command that starts another, such as prlimit), the runner's, exe.
std::vector<std::string> cpstamp_command(const std::vector<std::string>& args,
                                         const std::vector<std::string>& before = {},
                                         const std::string& exe = cpstamp_exe());

// Starts cpstamp with args in dir, standard input from /dev/null.
run_result run_cpstamp(const std::vector<std::string>& args, const std::string& dir);

// Where a process's standard output goes: a pipe read to its end, or a pipe
// whose reader is gone before the process starts, as when the reader of a
// shell pipeline quits early.
enum class output { captured, reader_gone };

// Runs argv as given (argv[0] looked up on PATH) in dir, with extra
// environment assignments "NAME=value" added.
run_result run_process(const std::vector<std::string>& argv, const std::string& dir,
                       const std::vector<std::string>& env = {}, output out = output::captured);

// The text the program prints for a text written with "\n" line ends.
std::string as_printed(const std::string& text);

// True when the program under test is a Windows executable.
bool target_is_windows();

// True when a Linux executable runs under a user-mode emulator (qemu): a
// trace would show the emulator's calls, and its own descriptors and limits
// stand among the program's.
bool target_is_emulated();

// True when the program under test loads a library preloaded by LD_PRELOAD:
// a native, dynamically linked build.
bool target_takes_preload();

// Debian's python3, the one that loads Debian's python3-* packages (another
// python3 may come first on PATH).
inline constexpr const char* debian_python = "/usr/bin/python3";

// True when debian_python imports module (such as "dbfread", "osgeo.ogr").
bool python_imports(const std::string& module);

// A fresh empty directory under the system's temporary directory, removed
// with everything in it when the object goes.
class temp_dir {
public:
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);

// A file of size bytes, byte i being (i * 7 + 3) mod 251, so that any
// change of place or value shows.
std::string pattern_bytes(std::size_t size);

// bytes as they should be once value is written at offset 29 (a short file
// grows to 30 bytes, zero-filled on POSIX).
std::string with_language_id(std::string bytes, unsigned char value);

// What make_entries writes into each file: pattern_bytes(40).
std::string table_bytes();

// Makes each entry below dir, and the directories it lies in: a name ending
// in '/' is a directory, any other a file of table_bytes().
void make_entries(const temp_dir& dir, const std::vector<std::string>& entries);

// Expects each file among entries (directories are passed over) to hold
// table_bytes(), with value at offset 29 in those that patched names.
void expect_tables(const temp_dir& dir, const std::vector<std::string>& entries,
                   const std::vector<std::string>& patched, unsigned char value = 0x57);

// Runs run(1), run(2) and on, below limit, for as long as each ends with
// status 255, and expects each such run to have written the out-of-memory
// message alone and to have left the files tables as make_entries made them.
// Returns how many runs ended so; last is the first run that did not.
int count_out_of_memory_runs(const std::function<run_result(int)>& run, const temp_dir& dir,
                             const std::vector<std::string>& tables, int limit, run_result& last);

// The section of the Markdown file at path under "## title", up to the next
// such heading; "" when there is none.
std::string markdown_section(const std::string& path, const std::string& title);

// The lines of text that start with indent and then a non-blank: the
// commands of its code blocks at that depth, in order.
std::vector<std::string> code_lines(const std::string& text, const std::string& indent);

// value as a little-endian number of the given bytes.
std::string little_endian(unsigned value, int bytes);

// A dBase III table with one character field NAME of width bytes and one
// record that holds text.
std::string dbase3_table(int language_id, const std::string& text, unsigned width);

#endif
