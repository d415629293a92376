/* Starts a Windows program with an exact raw command line, read as bytes from
   a file, and returns the program's exit status. Cross-built for the tests:
   the line reaches the program with no shell or runtime quoting between.

   launch_raw PROGRAM LINE-FILE

   Statuses 120 and up are the launcher's own failures. */
#include <windows.h>

#include <stdio.h>

int _dowildcard = 0;

int main(int argc, char** argv)
{
    static char line[65536];
    FILE* in;
    size_t size;
    STARTUPINFOA startup;
    PROCESS_INFORMATION process;
    DWORD status;

    if (argc != 3)
        return 120;
    in = fopen(argv[2], "rb");
    if (in == NULL)
        return 121;
    size = fread(line, 1, sizeof line - 1, in);
    fclose(in);
    line[size] = '\0';

    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    if (!CreateProcessA(argv[1], line, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &process))
        return 122;
    WaitForSingleObject(process.hProcess, INFINITE);
    if (!GetExitCodeProcess(process.hProcess, &status))
        status = 123;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return (int)status;
}
