// Packing a file for storage: the file goes into a new one-member storage
// archive, whose first 35 bytes are then scrambled with the deployment's
// scramble key (a reader applies the same exclusive-or again before it opens
// the archive). The scramble hides the archive's look; it protects nothing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/os/FileDescriptor.h"

namespace keltrix {

// Number of leading bytes of a stored archive that the scramble changes.
inline constexpr std::size_t kScrambledBytes = 35;
// Length of the scramble key.
inline constexpr std::size_t kScrambleKeyLength = 10;

// The scramble key: the setting "archive_scramble_key", 10 characters,
// shared with every reader of stored files. Raises std::runtime_error when
// the setting is missing or not 10 characters long (the message never
// holds the value).
std::string ArchiveScrambleKey();

// Xors bytes 0..34 of `head` (those there are) with the key, the byte at
// offset b with Key[(b + 1) mod 10]. Applying it twice gives back the bytes.
// Raises std::invalid_argument when Key is not 10 characters long.
void ScrambleArchiveHead(std::string& head, std::string_view Key);

// Packs FileName into the new archive ArchiveName at the best compression
// and scrambles its head. Result is ArchiveName on success, else empty;
// failures (an existing ArchiveName, an unreadable file, a missing key ...)
// raise nothing, and their reason goes to *Why when it is given. An existing
// ArchiveName is left untouched; an archive written before a later step
// failed stays on disk.
void EncodeFile(const std::string& FileName, const std::string& ArchiveName, std::string& Result,
                std::string* Why = nullptr);
// EncodeFile of the regular file open in Source, whose name FileName gives
// the member its name and is not opened again.
void EncodeFile(const FileDescriptor& Source, const std::string& FileName, const std::string& ArchiveName,
                std::string& Result, std::string* Why = nullptr);

}  // namespace keltrix
