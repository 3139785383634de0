// qvmkupdate MODULE UPDATE_FILE [BYTES_PER_TAG]: makes the update file a file
// server would deliver for a module file, and prints the line of security
// information that vouches for the module.
#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "program_options.h"
#include "update_file_maker.h"

int main(int argc, char** argv) {
    const char* usage =
        "usage: qvmkupdate MODULE UPDATE_FILE [BYTES_PER_TAG]\n"
        "  makes UPDATE_FILE from the module file MODULE, as a file server delivers it, and prints\n"
        "  its size and digests for the security information's file-check entry\n";
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        fputs(usage, stdout);
        return 0;
    }
    if (argc < 3 || argc > 4) {
        fputs(usage, stderr);
        return 2;
    }
    qvhost::UpdateFileOptions o;
    std::string err;
    if (argc == 4 && !qvhost::optionNumber("BYTES_PER_TAG", argv[3], 1, 1 << 20, o.bytesPerTag, err))
        return qvhost::optionError("qvmkupdate", err);
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        fprintf(stderr, "qvmkupdate: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream module;
    module << in.rdbuf();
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
