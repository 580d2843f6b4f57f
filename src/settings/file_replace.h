#pragma once
// Replacing a file's contents so that it is never left half-written: the new bytes go to a
// temporary file beside it, which takes the file's name only when every write and the close
// succeeded. Used for everything the program writes into files of the user's choosing.
#include <cstddef>
#include <string>

// Writes size bytes from data to path. On any failure (the temporary file cannot be created, a
// write fails or comes up short -- a full disk, a file size limit --, the close fails, or the
// rename does -- path is a folder, or may not be replaced) the temporary file is removed, an
// existing file at path is left exactly as it was, and the result is false. A new file gets the
// mode that creating it would have given (0666 less the umask).
bool ReplaceFile(const std::string& path, const void* data, std::size_t size);
