// The file servers' side of update files: turns module bytes into the text
// the module converts back (the module deflated, written as hexadecimal
// digits in data tags behind a header with the sizes and both digests), and
// spoils any part of it on request. The digests are the module's own MD5
// (held to RFC 1321's vectors by its tests), so whoever links this links the
// module's code too.
#ifndef QV_HOST_UPDATE_FILE_MAKER_H
#define QV_HOST_UPDATE_FILE_MAKER_H

#include <string>

namespace qvhost {

struct UpdateFileOptions {
    int bytesPerTag = 32;        // data bytes in each data tag
    int level = 9;               // deflate level
    std::string before;          // text before the header tag
    std::string headerOpener = "<p>";
    std::string headerLead;      // before the header letter
    char letter = 'S';
    std::string afterLetter;     // between the letter and the packed size
    std::string blank = " ";     // between the header fields
    long long packedSize = -1;   // -1: the stream's length
    long long unpackedSize = -1; // -1: the module's length
    bool lowerCaseSizes = false;
    std::string sizeSuffix;      // right after each size
    std::string digestA;         // empty: the right one
    std::string digestB;
    bool lowerCaseDigests = false;
    std::string headerRest = "</p>\r\n";
    std::string dataOpener = "<p>";
    std::string dataLead;        // right after each data tag's opener
    std::string closer = "</p>\r\n";
    std::string breakText;       // put between the digits of a tag ...
    int breakEvery = 0;          // ... after every so many digits
    bool lowerCaseDigits = false;
    bool singleDigitSmallBytes = false;  // a byte below 16 as one digit, ending its tag
    bool extraByte = false;      // one data byte beyond the packed size
    bool leaveLastOpen = false;  // no '<' after the last data tag
    int spoilStreamAt = -1;      // flips the bits of one stream byte (digests follow the spoilt stream)
    bool useStream = false;      // carry `stream` in place of the deflated module
    std::string stream;
};

// The deflated module as zlib's compress2 gives it.
std::string deflateModule(const std::string& module, int level = 9);
// 32 upper-case hexadecimal digits.
std::string md5Text(const std::string& bytes);
// The 16 bytes of the MD5 digest.
std::string md5Bytes(const std::string& bytes);

std::string makeUpdateFile(const std::string& module, const UpdateFileOptions& o = UpdateFileOptions());

}  // namespace qvhost

#endif
