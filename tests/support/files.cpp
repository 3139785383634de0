/*
 * Creates, reads, writes and removes the files and directories that tests work in. Failures raise
 * no error: readFile gives an empty string for a file it cannot open, just as for an empty one, so
 * fileExists is what tells the two apart.
 */
#include "module_files.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

std::string makeTempDir(const char* prefix) {
    std::string tmpl = std::string("/tmp/") + prefix + "XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    // mkdtemp writes the final name over the X's, so it needs a writable, NUL-terminated buffer.
    buf.push_back(0);
    char* d = mkdtemp(buf.data());
    return d ? std::string(d) : std::string();
}

void removeTree(const std::string& path) {
    if (path.empty()) return;
    DIR* d = opendir(path.c_str());
    if (d) {
        while (struct dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n == "." || n == "..") continue;
            std::string full = path + "/" + n;
            struct stat st;
            // lstat does not follow links, so a link to a directory is unlinked and its target
            // stays untouched.
            if (lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) removeTree(full);
            else unlink(full.c_str());
        }
        closedir(d);
    }
    rmdir(path.c_str());
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool fileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

