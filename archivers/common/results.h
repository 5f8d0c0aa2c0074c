// Result values of the archiver libraries' command entry: 0 for success,
// one small nonzero value per kind of failure.
#pragma once

namespace arc {

enum Result {
  kOk = 0,
  kErrCommand = 1,      // the command text cannot be parsed, or names no archive
  kErrNoInput = 2,      // a named input file or folder is missing, or nothing matched
  kErrOpen = 3,         // an archive or input file cannot be opened or read
  kErrWrite = 4,        // an output file or folder cannot be created or written
  kErrNotArchive = 5,   // the file is no archive of the library's formats
  kErrDamaged = 6,      // the archive is damaged: bad header, truncated, CRC mismatch
  kErrUnsupported = 7,  // an entry uses a method or feature this library lacks
  kErrRefused = 8,      // unsafe entries (paths outside the folder, links) were refused
  kErrCancelled = 9,    // the user cancelled in the progress window
  kErrBusy = 10,        // a command of this library is already running
  kErrMemory = 11,      // out of memory, or an entry beyond the size limits
  kErrNotAvailable = 12, // a command this library does not offer (yet)
  kErrPassword = 13,     // a wrong password for encrypted entries, or none given
  kErrInternal = 14      // a fault of the library itself (the output line says what failed)
};

}  // namespace arc
