// qvmkupdate MODULE UPDATE_FILE [BYTES_PER_TAG]: makes the update file a file
// server would deliver for a module file, and prints the line of security
// information that vouches for the module.
#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "update_file_maker.h"

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        fprintf(stderr, "usage: qvmkupdate MODULE UPDATE_FILE [BYTES_PER_TAG]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        fprintf(stderr, "qvmkupdate: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream module;
    module << in.rdbuf();
    qvhost::UpdateFileOptions o;
    if (argc == 4) o.bytesPerTag = atoi(argv[3]);
    if (o.bytesPerTag < 1) o.bytesPerTag = 1;
    std::ofstream out(argv[2], std::ios::binary);
    out << qvhost::makeUpdateFile(module.str(), o);
    out.close();
    if (!out) {
        fprintf(stderr, "qvmkupdate: cannot write %s\n", argv[2]);
        return 1;
    }
    const std::string m = module.str();
    printf("size %zX digests %s %s\n", m.size(), qvhost::md5Text(m).c_str(),
           qvhost::md5Text(m.empty() ? m : m.substr(1)).c_str());
    return 0;
}
