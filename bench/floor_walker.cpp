// The floors a full scan is measured against: walkers that do only what any walk
// of these drives must do, with nothing of the program's window or texts.
//
//   floor_walker raw            lists each directory once (FindFirstFileExA)
//   floor_walker design-plain   per directory: a listing of its subdirectories and
//                               one of its files, twelve lookups by exact name
//                               (FindFirstFileA), and one PeekMessageA per stop check
//   floor_walker design-cheap   the same, each lookup first asking GetFileAttributesA
//                               whether anything of that name exists
//   floor_walker none           walks nothing: what starting a program costs under
//                               Wine, which a console program's figure includes
//
// Walks c:\ to z:\ without q:\, breadth-first, as the program does, and prints
// "MODE directories files seconds".
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

namespace {

constexpr const char* kTargetNames[] = {
    "_desktop.ini", "acaddoc.lsp", "acad.lsp",   "acad.fas",   "acad.sys", "acad.ini",
    "lcm.fas",      "dwgrun.exe",  "dwgrun.bat", "winsys.ini", "lcm.fas",  "acad.vlx",
};

struct Totals {
    long long directories = 0;
    long long files = 0;
};

bool isDotEntry(const char* name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// The stop check's cost without its effect: a look at the message queue.
void stopCheck() {
    MSG message;
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
}

HANDLE startListing(const std::string& directory, WIN32_FIND_DATAA& entry) {
    return FindFirstFileExA((directory + "*.*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                            FIND_FIRST_EX_LARGE_FETCH);
}

// One listing: queues the subdirectories and counts the files; with `checks`, a
// stop check per directory entry, as the program's subdirectory listing makes.
void listOnce(const std::string& directory, std::deque<std::string>& queue, Totals& totals, bool checks) {
    WIN32_FIND_DATAA entry;
    HANDLE search = startListing(directory, entry);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (checks)
                stopCheck();
            if (!isDotEntry(entry.cFileName))
                queue.push_back(directory + entry.cFileName + "\\");
        } else {
            ++totals.files;
        }
    } while (FindNextFileA(search, &entry));
    FindClose(search);
}

// The program's file listing: a stop check per file.
void listAgain(const std::string& directory) {
    WIN32_FIND_DATAA entry;
    HANDLE search = startListing(directory, entry);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            stopCheck();
    } while (FindNextFileA(search, &entry));
    FindClose(search);
}

void lookUp(const std::string& path, bool cheap) {
    if (cheap && GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return;
    }
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(path.c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE)
        FindClose(search);
}

Totals walk(bool design, bool cheap) {
    std::deque<std::string> queue;
    for (char letter = 'c'; letter <= 'z'; ++letter) {
        if (letter != 'q')
            queue.push_back(std::string(1, letter) + ":\\");
    }
    Totals totals;
    while (!queue.empty()) {
        const std::string directory = queue.front();
        ++totals.directories;
        listOnce(directory, queue, totals, design);
        if (design) {
            listAgain(directory);
            stopCheck();
            for (int k = 0; k < 12; ++k) {
                lookUp(directory + kTargetNames[k], cheap);
                if (k < 11)
                    stopCheck();
            }
        }
        queue.pop_front();
    }
    return totals;
}

}  // namespace

int main(int argc, char** argv) {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode != "raw" && mode != "design-plain" && mode != "design-cheap" && mode != "none") {
        std::fprintf(stderr, "usage: floor_walker raw|design-plain|design-cheap|none\n");
        return 2;
    }
    if (mode == "none")
        return 0;
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    const Totals totals = walk(mode != "raw", mode == "design-cheap");
    QueryPerformanceCounter(&end);
    const double seconds = static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
    std::printf("%s %lld %lld %.3f\n", mode.c_str(), totals.directories, totals.files, seconds);
    return 0;
}
