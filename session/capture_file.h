// The capture file of host printouts, "appo.txt" in the installation's Temp folder: emptied when a
// print starts, each chunk of the print appended raw (the host's Latin-1 bytes, escapes included).
// Nothing reads it back; it is there for the operator and support.
//
// Several sessions side by side (two operators' servers): the first to print holds "appo.txt" under
// a lock for its whole life; another process that finds it held writes "appo-PID.txt" (its own
// process number) in the same folder instead. No process empties or removes another's file.
//
// Folder: $FENDRIX_CAPTURE_DIR when set; else RootPath + "/Temp" (RootPath from the registry) when
// RootPath is set; else $XDG_STATE_HOME/fendrix/Temp (~/.local/state/fendrix/Temp). The folder is
// created (mode 0700) when missing, the file with mode 0600.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fendrix {

class FileCattura {
 public:
  FileCattura() = default;
  ~FileCattura();
  FileCattura(const FileCattura&) = delete;
  FileCattura& operator=(const FileCattura&) = delete;

  // The folder and file as chosen above.
  static std::string Cartella();
  static std::string Percorso();

  // Makes sure the folder exists and starts the file afresh (taking it on first use); false on a
  // file-system failure.
  bool Avvia();
  // The file this session writes ("" before its first print).
  const std::string& PercorsoInUso() const { return percorso_; }
  // Appends the chunk unchanged; false on a file-system failure.
  bool Accoda(std::string_view chunk);
  // The end of a print: nothing more is appended until the next Avvia (the file stays held).
  void Chiudi();

 private:
  int fd_ = -1;
  bool aperto_ = false;
  std::string percorso_;
};

}  // namespace fendrix
