// Stands in for Windows' certutil.exe in the fleet's scenarios: Wine 8's own
// `certutil -hashfile` prints nothing and exits 0, so a start-up script that
// trusted its exit code would pass anything there. This one prints what
// Windows prints, in the console's bytes:
//
//   certutil -hashfile FILE SHA256
//     SHA256 hash of FILE:
//     <64 lower-case hexadecimal digits>
//     CertUtil: -hashfile command completed successfully.
//
// With CERTUTIL_STAND_IN=windows7 in the environment it prints as Windows 7
// does: "SHA256 hash of file FILE:" and the digits in pairs parted by blanks.
// A file it cannot read gets certutil's failure lines and exit code
// 0x80070002; anything else, its usage line and exit code 1.
#include <windows.h>
// wincrypt.h needs the types of windows.h first.
#include <wincrypt.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The file's SHA-256 in lower-case hexadecimal; empty when it cannot be read.
std::string sha256Of(const char* path) {
    const HANDLE file =
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::string();
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    std::string hex;
    if (CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT) &&
        CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash)) {
        char buffer[65536];
        DWORD got = 0;
        bool read = true;
        while ((read = ReadFile(file, buffer, sizeof buffer, &got, nullptr)) && got > 0)
            CryptHashData(hash, reinterpret_cast<BYTE*>(buffer), got, 0);
        BYTE digest[32];
        DWORD size = sizeof digest;
        if (read && CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0)) {
            for (DWORD i = 0; i < size; ++i) {
                char pair[3];
                std::snprintf(pair, sizeof pair, "%02x", digest[i]);
                hex += pair;
            }
        }
    }
    if (hash)
        CryptDestroyHash(hash);
    if (provider)
        CryptReleaseContext(provider, 0);
    CloseHandle(file);
    return hex;
}

void line(const std::string& text) {
    std::fputs((text + "\r\n").c_str(), stdout);
}

}  // namespace

int main(int argc, char** argv) {
    _setmode(_fileno(stdout), _O_BINARY);  // the line ends as given
    if (argc != 4 || _stricmp(argv[1], "-hashfile") != 0 || _stricmp(argv[3], "SHA256") != 0) {
        std::fputs("certutil stand-in: certutil -hashfile FILE SHA256\r\n", stderr);
        return 1;
    }
    const char* style = std::getenv("CERTUTIL_STAND_IN");
    const bool windows7 = style && std::strcmp(style, "windows7") == 0;
    const std::string hex = sha256Of(argv[2]);
    if (hex.empty()) {
        line("CertUtil: -hashfile command FAILED: 0x80070002 (WIN32: 2 ERROR_FILE_NOT_FOUND)");
        line("CertUtil: The system cannot find the file specified.");
        return static_cast<int>(0x80070002);
    }
    line(std::string(windows7 ? "SHA256 hash of file " : "SHA256 hash of ") + argv[2] + ":");
    if (windows7) {
        std::string spaced;
        for (std::size_t i = 0; i < hex.size(); i += 2)
            spaced += hex.substr(i, 2) + " ";
        line(spaced);
    } else {
        line(hex);
    }
    line("CertUtil: -hashfile command completed successfully.");
    return 0;
}
