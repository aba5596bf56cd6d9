#pragma once
// cpp-httplib's plain HTTP server with a connection loop of its own. The library waits for the
// next request on a kept-alive connection by polling for 10 ms and then sleeping 1 ms, so a
// request that comes during a sleep waits up to a millisecond before it is read, which the
// benchmarks would count as their callers' time. Here the loop waits on the socket itself until
// a request comes, the keep-alive time ends or the server stops (the server shuts the
// connections' sockets): a request is read the moment it arrives, as a real service reads it.
// The keep-alive time, the number of requests a connection serves and the read and write time
// limits are the library's settings, as before.
#include <httplib.h>

namespace dunra {

class PromptHttpServer : public httplib::Server {
 private:
  bool process_and_close_socket(socket_t sock) override;
};

}  // namespace dunra
