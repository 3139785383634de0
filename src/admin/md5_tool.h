// The MD5-tool checks: descriptions of one file on each player's machine
// (its size and the digest of a byte range) that the chores send to the
// players one after another.
#ifndef QV_ADMIN_MD5_TOOL_H
#define QV_ADMIN_MD5_TOOL_H

#include "admin/command_table.h"
#include "base/table_elements.h"

// Reads a specification (platform, version text, action, path, size,
// offset, length, expected) into `entry`; false when it lacks a platform,
// an action or a path.
bool parseMd5ToolEntry(const char* spec, stSvMd5Tool* entry);

void cmdMd5Tool(const stSvCmdArgs& args);
void cmdMd5ToolList(const stSvCmdArgs& args);
void cmdMd5ToolDelete(const stSvCmdArgs& args);
void cmdMd5ToolEmpty(const stSvCmdArgs& args);

#endif
