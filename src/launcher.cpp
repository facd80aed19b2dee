// harvexa: starts the program a command line needs. --engine http runs
// harvexa-http, built without the browser, so that Chromium's libraries are
// never loaded (they cost more memory than such a run needs in all); every
// other command line, the window included, runs harvexa-browser. Both sit
// in this program's folder.

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

std::string ownFolder()
{
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    path[n] = '\0';
    const std::string self(path);
    return self.substr(0, self.rfind('/') + 1);
}

// As the option parser reads --engine: "--engine http" or "--engine=http",
// options ending at "--".
bool wantsHttpEngine(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            return false;
        if (std::strcmp(argv[i], "--engine=http") == 0)
            return true;
        if (std::strcmp(argv[i], "--engine") == 0)
            return i + 1 < argc && std::strcmp(argv[i + 1], "http") == 0;
        if (std::strncmp(argv[i], "--engine=", 9) == 0)
            return false;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string program = ownFolder() + (wantsHttpEngine(argc, argv) ? "harvexa-http" : "harvexa-browser");
    execv(program.c_str(), argv);
    std::fprintf(stderr, "harvexa: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    return 127;
}
