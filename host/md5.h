// MD5 for the stand-in servers, which sign what they send as the real
// servers do.
#ifndef QV_HOST_MD5_H
#define QV_HOST_MD5_H

#include <string>

namespace qvhost {

// The 16 raw digest bytes.
std::string md5(const std::string& data);

}  // namespace qvhost

#endif
