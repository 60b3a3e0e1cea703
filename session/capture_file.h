// The capture file of host printouts, "appo.txt" in the installation's Temp folder: deleted when a
// print starts, each chunk of the print appended raw (the host's Latin-1 bytes, escapes included).
// Nothing reads it back; it is there for the operator and support.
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

  // Makes sure the folder exists and deletes the file; false on a file-system failure.
  bool Avvia();
  // Appends the chunk unchanged; false on a file-system failure.
  bool Accoda(std::string_view chunk);
  // Closes the file (the end of a print).
  void Chiudi();

 private:
  int fd_ = -1;
};

}  // namespace fendrix
