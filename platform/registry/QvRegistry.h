// Registry keys and values (HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER) kept in an ini file.
//
// The store is the file named by the environment variable QV_REGISTRY_FILE, otherwise
// "$HOME/.config/raysmith/registry.ini". Each key is one section "<hive>\<key path>"
// (e.g. "[HKEY_LOCAL_MACHINE\Software\Cameralink]"), each value one entry. Key paths
// and value names are case-insensitive; "/" and "\" both separate key parts and
// surrounding separators are ignored. String values are stored as their text; a
// DWORD as "dword:" and eight hex digits; a string that itself starts with "dword:"
// or "sz:" is stored with a "sz:" prefix, and one with blanks at its ends or in double
// quotes is stored in (one more pair of) double quotes, so every text reads back unchanged.
//
// The store is ini text read and written by the rules of every ini file (QVMemIniFile):
// comments and text before the first section stay, and it is written back in the encoding
// and with the line ends it has (a new store: Windows-1252 with CRLF). A store saved as
// UTF-16 is refused (0x3300000 naming it) by reads and writes alike, and keeps its bytes.
//
// Every call reads the file afresh and every change is made to the store as it is on disk
// then and written back at once (a temporary file renamed over it), one change at a time
// between programs as for the configuration (a lock on the folder the store's links lead
// to; a program holding it that does not let go within the wait raises 0x3600000 naming
// the store), so several processes may share one store, by whatever name. Missing keys
// and values are answers, not errors; bad names and unwritable stores raise qv errors
// (0x5100000 for a bad name or value text). The default value (empty name) is stored
// under "@".
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qvreg {

enum class THive { LocalMachine, CurrentUser };

// The store file in use now.
std::filesystem::path storeFile();

// "HKEY_LOCAL_MACHINE" / "HKEY_CURRENT_USER".
const char* hiveName(THive hive);

bool bKeyExists(THive hive, const std::string& key);
// Creates the key (and nothing else) when missing.
void vCreateKey(THive hive, const std::string& key);
// Removes the key with all its values and sub-keys; false when it did not exist.
bool bDeleteKey(THive hive, const std::string& key);
// Direct sub-key names (as first written), in file order.
std::vector<std::string> subKeys(THive hive, const std::string& key);
std::vector<std::string> valueNames(THive hive, const std::string& key);

// Empty when the key or value is missing; a DWORD value reads as nothing.
std::optional<std::string> readString(THive hive, const std::string& key, const std::string& name);
// Empty when the key or value is missing or the value is not a DWORD.
std::optional<uint32_t> readDword(THive hive, const std::string& key, const std::string& name);
// Creates the key when missing.
void vWriteString(THive hive, const std::string& key, const std::string& name, const std::string& value);
void vWriteDword(THive hive, const std::string& key, const std::string& name, uint32_t value);
// False when the value did not exist.
bool bDeleteValue(THive hive, const std::string& key, const std::string& name);

}  // namespace qvreg
