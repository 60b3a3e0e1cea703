/*
 * Routes boxes and notes through replaceable function-local callbacks. MessageBox hands each box
 * to the presenter when one is set and then to the sink, printing to standard error only when no
 * sink is set. Avviso does the same with its own note sink, and the setters just swap the
 * callbacks.
 */
#include "common/message_box.h"

#include <cstdio>

namespace fendrix {
namespace {
// A function-local static exists from its first use, so sinks can be set or used during other
// static initialisation.
std::function<void(const ShownBox&)>& Sink() {
  static std::function<void(const ShownBox&)> sink;
  return sink;
}

std::function<void(const ShownBox&)>& Presenter() {
  static std::function<void(const ShownBox&)> presenter;
  return presenter;
}
}  // namespace

void MessageBox(const std::string& text, const std::string& caption, BoxIcon icon) {
  ShownBox box{caption, text, icon};
  // The presenter runs in addition to the sink or the stderr line; a sink is what replaces the
  // stderr line.
  if (Presenter()) Presenter()(box);
  if (Sink()) {
    Sink()(box);
    return;
  }
  std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
  std::fflush(stderr);
}

void SetBoxPresenter(std::function<void(const ShownBox&)> presenter) { Presenter() = std::move(presenter); }

void SetMessageBoxSink(std::function<void(const ShownBox&)> sink) { Sink() = std::move(sink); }

namespace {
std::function<void(const std::string&)>& NoteSink() {
  static std::function<void(const std::string&)> sink;
  return sink;
}
}  // namespace

void Avviso(const std::string& text) {
  if (NoteSink()) {
    NoteSink()(text);
    return;
  }
  std::fprintf(stderr, "fendrix: %s\n", text.c_str());
  std::fflush(stderr);
}

void SetAvvisoSink(std::function<void(const std::string&)> sink) { NoteSink() = std::move(sink); }

}  // namespace fendrix
