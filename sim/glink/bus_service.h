// The emulator's automation interface GlinkApi served over the D-Bus peer connection its client
// handed over (a socket descriptor): method calls go to the Emulatore, its events become the signal
// onGlinkEvent. When the client goes away the service says so through OnClosed.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "sim/glink/emulator.h"

namespace fendrix::glinksim {

class BusService {
 public:
  BusService(Emulatore& emulator, std::function<void()> onClosed);
  ~BusService();
  BusService(const BusService&) = delete;
  BusService& operator=(const BusService&) = delete;

  // Takes the socket descriptor and starts serving; false with the reason in `why`.
  bool Serve(int fd, std::string& why);
  // Sends what is queued (the last events before the program ends).
  void Flush();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace fendrix::glinksim
