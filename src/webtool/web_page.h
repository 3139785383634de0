// The page buffer of one web request, its bounded appends and the frame
// that every page of the web tool shares.
#ifndef QV_WEBTOOL_WEB_PAGE_H
#define QV_WEBTOOL_WEB_PAGE_H

#include <stdint.h>

#include "base/text.h"
#include "qv/qvsv.h"

#define QV_PAGE_SIZE 30000
#define QV_REQUEST_MAX 4096

// Holds the request first and then the page that replaces it. The length
// is kept beside the text so that an append never measures the page again.
struct stSvPage {
    char text[QV_PAGE_SIZE];
    int32_t length;
    // Whether the request came URL-encoded: its "&" were separators then.
    int32_t urlEncoded;
};

// trf and traf on the page: text that no longer fits is cut, and the page
// always ends within its buffer.
void pageStart(stSvPage* page, const char* fmt, ...) QV_PRINTF(2, 3);
void pageAdd(stSvPage* page, const char* fmt, ...) QV_PRINTF(2, 3);
// All of the text or none of it: false, and the page unchanged, when the
// text and the page's ending zero would not fit below limit.
bool pageAddWithin(stSvPage* page, int limit, const char* fmt, ...) QV_PRINTF(3, 4);

// A screen whose middle can grow past the page writes its end first, from
// at on, and parks it at the buffer's end; the middle then goes in below
// the returned limit, and the end is brought back behind it.
int pageParkEnd(stSvPage* page, int at);
void pageUnparkEnd(stSvPage* page, int parked);

// How a text from outside the page's own literals is made harmless: between
// tags, inside a quoted attribute, or as an unquoted attribute.
enum { HTML_TEXT, HTML_QUOTED, HTML_UNQUOTED };
const char* htmlEscape(char* out, int size, const char* in, int mode);

// Starts the page afresh at the buffer's start; refreshQuery none = no
// auto-refresh, and key is then not used.
void httpPageHead(stQvSv* game, stSvPage* page, const char* title, const char* refreshQuery, const char* key);
// The message is our own HTML and goes in as given.
void httpPageFoot(stSvPage* page, const char* message);

#endif
