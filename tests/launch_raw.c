/* Starts a Windows program with an exact raw command line, read as bytes from
   a file, and returns the program's exit status. Cross-built for the tests:
   the line reaches the program with no shell or runtime quoting between.

   launch_raw PROGRAM LINE-FILE [HELD-FILE SHARE]

   With HELD-FILE, that file is held open for reading and writing while the
   program runs, shared as SHARE says (the decimal FILE_SHARE_* bits).
   Statuses 120 and up are the launcher's own failures. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

int _dowildcard = 0;

int main(int argc, char** argv)
{
    static char line[65536];
    FILE* in;
    size_t size;
    STARTUPINFOA startup;
    PROCESS_INFORMATION process;
    DWORD status;
    HANDLE held = INVALID_HANDLE_VALUE;
    int attempt;

    if (argc != 3 && argc != 5)
        return 120;
    in = fopen(argv[2], "rb");
    if (in == NULL)
        return 121;
    size = fread(line, 1, sizeof line - 1, in);
    fclose(in);
    line[size] = '\0';

    if (argc == 5) {
        held = CreateFileA(argv[3], GENERIC_READ | GENERIC_WRITE, (DWORD)strtoul(argv[4], NULL, 10),
                           NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
        if (held == INVALID_HANDLE_VALUE)
            return 124;
    }

    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    /* On a busy machine Wine now and then fails to start a program it starts
       at other times; nothing has run then, so trying again is safe. */
    for (attempt = 1;
         !CreateProcessA(argv[1], line, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &process);
         ++attempt) {
        if (attempt == 5) {
            fprintf(stderr, "launch_raw: cannot start %s: error %lu\n", argv[1],
                    (unsigned long)GetLastError());
            return 122;
        }
        Sleep(200 * attempt);
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    if (!GetExitCodeProcess(process.hProcess, &status))
        status = 123;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (held != INVALID_HANDLE_VALUE)
        CloseHandle(held);
    return (int)status;
}
