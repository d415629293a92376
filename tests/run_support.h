// Runs the built cpstamp in a directory of its own and captures what it does.
// The binary and how to start it come from the environment that CTest sets:
// CPSTAMP_EXE (the program), CPSTAMP_RUNNER (a launcher put before it, such as
// wine; empty for a native binary) and CPSTAMP_CRLF (1 when its standard
// output ends lines with CR LF).
#ifndef CPSTAMP_RUN_SUPPORT_H
#define CPSTAMP_RUN_SUPPORT_H

#include <string>
#include <vector>

struct run_result {
    int status = -1;  // exit status, or -1 when the process did not exit normally
    std::string out;
    std::string err;
};

// Starts cpstamp with args in dir, standard input from /dev/null.
run_result run_cpstamp(const std::vector<std::string>& args, const std::string& dir);

// Runs argv as given (argv[0] looked up on PATH) in dir, with extra
// environment assignments "NAME=value" added.
run_result run_process(const std::vector<std::string>& argv, const std::string& dir,
                       const std::vector<std::string>& env = {});

// The text the program prints for a text written with "\n" line ends.
std::string as_printed(const std::string& text);

// True when the program under test is a Windows executable.
bool target_is_windows();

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

#endif
