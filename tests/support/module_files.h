// File helpers for tests that look at what the module wrote.
#ifndef QV_TEST_MODULE_FILES_H
#define QV_TEST_MODULE_FILES_H

#include <string>

std::string makeTempDir(const char* prefix);
void removeTree(const std::string& path);
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);
void writeFile(const std::string& path, const std::string& content);

#endif
