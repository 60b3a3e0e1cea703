// The VT220 terminal component: the local screen model of the host's 24x80 screen (libvterm inside).
// Write() takes the host's 8-bit output (Latin-1 letters, 8-bit C1 controls) and the session's own
// local sequences; ScreenText() gives UTF-8.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/screen_source.h"

namespace fendrix::platform {

class Vt220 : public ScreenSource {
 public:
  Vt220();
  ~Vt220() override;
  Vt220(const Vt220&) = delete;
  Vt220& operator=(const Vt220&) = delete;

  // Clears the screen model and the terminal state.
  void Reset();
  void SetSize(int rows, int cols);
  int Rows() const override;
  int Cols() const override;

  // Applies host output or local control sequences (bytes, Latin-1 / 8-bit C1). Sequences that would
  // crash or hang the screen model are cut or dropped first (Vt220Guard); an escape split across
  // writes is completed by the next write.
  void Write(std::string_view bytes);

  // Forgets an escape sequence begun by an earlier write (the host stopped sending to the screen).
  void DropPendingSequence();

  // Every row (trailing blanks kept, full width) followed by CR LF; row r is element r-1 of the
  // split at CR LF. Built once per change of the screen; the reference stays valid until the next
  // Write, Reset, SetSize or Clear.
  const std::string& ScreenText() const override;
  // The same text with ASCII and Latin-1 letters in upper case, for case-insensitive searches; also
  // built once per change.
  const std::string& ScreenTextUpper() const;

  // 1-based cursor position.
  int CursorRow() const;
  int CursorCol() const;

  bool InputEnabled() const { return inputEnabled_; }
  void SetInputEnabled(bool on) { inputEnabled_ = on; }

  // Clears the view (screen contents), keeping the terminal modes.
  void Clear();

  VtAppearance& Appearance() { return appearance_; }
  const VtAppearance& Appearance() const { return appearance_; }

  // For whoever draws the view (see ScreenSource).
  ScreenCell Cell(int row, int col) const override;
  int CursorRow0() const override;
  int CursorCol0() const override;
  bool CursorShown() const override;
  const VtAppearance& Look() const override { return appearance_; }
  void TrackDamage(std::function<void()> changed) override;
  void StopTrackingDamage() override;
  ScreenDamage TakeDamage() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  bool inputEnabled_ = false;
  VtAppearance appearance_;
};

}  // namespace fendrix::platform
