#include "common/message_box.h"

#include <cstdio>

namespace fendrix {
namespace {
std::function<void(const ShownBox&)>& Sink() {
  static std::function<void(const ShownBox&)> sink;
  return sink;
}
}  // namespace

void MessageBox(const std::string& text, const std::string& caption, BoxIcon icon) {
  ShownBox box{caption, text, icon};
  if (Sink()) {
    Sink()(box);
    return;
  }
  std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
  std::fflush(stderr);
}

void SetMessageBoxSink(std::function<void(const ShownBox&)> sink) { Sink() = std::move(sink); }

}  // namespace fendrix
