// Reading a web request: when it is whole, which of its parts count, the
// field search and the URL decoding.
#ifndef QV_WEBTOOL_WEB_REQUEST_H
#define QV_WEBTOOL_WEB_REQUEST_H

// The earliest occurrence of name in text without regard to case, or none;
// an empty name is found at the start. Stops at the text's first NUL.
const char* findFormField(const char* text, const char* name);

// In place: "+" a blank, "&" a line feed, "%" and up to two hex digits the
// byte they give (two places always taken).
void urlDecodeRequest(char* text);

// True once the bytes hold the headers and the body they declare, or fill
// the request's room.
bool requestWhole(const char* bytes, int length, int room);

// Leaves only the request line and the body, so that no header (a Referer
// naming another screen, say) can choose the action or offer the key.
// Returns the new length.
int keepRequestLineAndBody(char* text, int length);

#endif
