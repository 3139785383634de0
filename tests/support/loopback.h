// TCP over 127.0.0.1 for tests that talk to a listening web tool.
#pragma once

// A port nobody listens on at the moment of asking.
int freePort();
// A connected socket, or -1 when nothing listens there.
int connectTo(int port);
