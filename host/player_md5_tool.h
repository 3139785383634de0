// The players' client module answering the server's MD5-tool query
// BN"<path>" <AT> <LEN>: it digests that byte range of its own copy of the
// file, looked up under a folder of the player's, and reports it as the
// query 'N' the server reads.
#ifndef QV_HOST_PLAYER_MD5_TOOL_H
#define QV_HOST_PLAYER_MD5_TOOL_H

#include <string>

namespace qvhost {

// N"<path>" SZ<size> AT<at> LEN<len> <digest>, the digest in upper-case
// hexadecimal; NOT_FOUND in place of the size for a file it has not got,
// READ_FAIL in place of the length for a range past the file's end. "" for
// a text that is no MD5-tool query.
std::string md5ToolAnswer(const std::string& query, const std::string& root);

}  // namespace qvhost

#endif
