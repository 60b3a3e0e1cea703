// `brisco serve`: the automation server. Owns org.velmoria.Fendrix.Brisco (with --name SUFFIX,
// org.velmoria.Fendrix.Brisco.SUFFIX) on the session bus, or on the system bus with --system, and
// serves its objects until SIGTERM, SIGINT or SIGHUP (the running operation's wait ends, every
// object is released and its host session left with DISC) or until the bus goes away.
//
// `brisco watch`: a read-only live view of a running server's host screen, drawn from its signals.
#pragma once

#include <ostream>
#include <string>

namespace fendrix::brisco {

struct ServeOptions {
  bool system = false;
  std::string name;  // suffix of the well-known name, "" for none
};

// Exit status: 0 after a clean stop, 1 when the bus or the name could not be had.
int Serve(const ServeOptions& options);

// Draws the server's screen on `out` as it changes: in place on a terminal, as successive 24-row
// blocks otherwise. Runs until SIGINT or SIGTERM; 1 when the bus cannot be reached.
int Watch(const ServeOptions& options, std::ostream& out, bool terminal);

// Writes the introspection XML of every interface into `folder` (one file per interface, named after
// it), as installed under share/dbus-1/interfaces/. 0 when written.
int WriteIntrospection(const std::string& folder);

}  // namespace fendrix::brisco
