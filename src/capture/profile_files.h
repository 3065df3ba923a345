// The two profile files: the station software's currdat.lst (read only) and our settings
// file beside the executable. Paths are worked out anew at every call.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ini_file.h"
#include "settings_keys.h"

namespace profile_files {

// Where the running program's files are; a value so tests can point it anywhere.
struct Places {
    std::string programFolder;         // folder holding the executable
    std::string baseName;              // executable file name without extension
    std::string keyFolder;             // folder of the password key file
    std::string settingsFileOverride;  // a settings file named by the user, or the user's
                                       // own for an installed program; "" = none
    std::string replyFolder = {};      // folder of the reply file; "" = the current directory
    std::string stateFolder = {};      // what the services remember across runs; "" = nothing
};

// What decides where the settings file of a program started without --config lies.
struct SettingsFileFacts {
    std::string programFolder;
    std::string baseName;
    bool fileBeside = false;      // programFolder/baseName.cfg exists
    bool folderWritable = false;  // a file can be created in programFolder
    bool installed = false;       // IsInstalled(programFolder, ...)
    std::string xdgConfigHome;    // $XDG_CONFIG_HOME as set ("" when unset)
    std::string home;             // the user's home folder
};

// The four values that drive sending, all texts.
struct Settings {
    std::string ID;
    std::string PASSWORD;
    std::string TInterval;
    std::string Pathcurrdat;
};

// Places of the process: /proc/self/exe for folder and base name, the default key folder,
// the user's settings file and state folder for an installed program.
Places PlacesOfRunningProgram();

// True for a folder under /usr, /usr/local, /opt (or /bin, /sbin): an installed program,
// whose folder is the system's, not the user's, even when root can write it.
bool UnderSystemPrefix(std::string_view folder);

// The window module's file; beside the executable in a build or unpacked folder, under
// <prefix>/lib once installed.
inline constexpr std::string_view kWindowModuleFile = "morvent-window.so";

// True for a program installed under any prefix: under a system prefix, or in a folder
// named bin without its window module beside it (`cmake --install --prefix ~/.local`). A
// build folder or an unpacked one (the module beside) is portable.
bool IsInstalled(std::string_view folder, bool moduleBeside);

// An installed program: $XDG_CONFIG_HOME/morvent/morvent.cfg (an unset or relative
// XDG_CONFIG_HOME means home/.config), whatever lies beside it, so that the window, the
// console runs and the user unit all use one file. A portable one: the file beside the
// executable when it exists or its folder can be written, else the same XDG file.
std::string ChooseSettingsFile(const SettingsFileFacts& facts);

// The reply file's folder: for an installed program $XDG_STATE_HOME/morvent (unset or
// relative: home/.local/state/morvent); "" (the current directory) for a portable one.
std::string ChooseReplyFolder(bool installed, std::string_view xdgStateHome, std::string_view home);

// pathcurrdat + "/currdat.lst"; one separator is always inserted.
std::string CurrdatFilePath(std::string_view pathcurrdat);

// programFolder + "/" + baseName + ".cfg", or the override when set.
std::string SettingsFilePath(const Places& places);

// Beyond this currdat.lst is "too large" and not read: a real one is about 1 KB.
inline constexpr std::size_t kMaxCurrdatBytes = 16 * 1024 * 1024;
// The bound on a settings file: far beyond any, short of exhausting memory.
inline constexpr std::size_t kMaxSettingsBytes = 64 * 1024 * 1024;

// currdat.lst read once, whole: its text, or in words why it could not be read.
struct CurrdatText {
    std::string text;
    std::string problem;            // "" when read
    bool changedWhileRead = false;  // the station's program was writing it meanwhile
    std::int64_t modifiedNanoseconds = 0;  // its modification time when read
    ini::LineEnds lineEnds = ini::LineEnds::Lf;  // what ends text's lines (CRs are left as read)
};

// One open, one bounded read of currdat.lst in folder pathcurrdat. The problem names the
// folder: "currdat.lst not found in /x", "folder not found: /x", "currdat.lst in /x is not
// a regular file", "... is too large ...", "... cannot be read: <reason>".
CurrdatText ReadCurrdatFile(std::string_view pathcurrdat);
// currdat.lst as the INI reader takes it: UTF-16 (with its byte-order mark) made UTF-8,
// lines ended by CR alone split there; anything else as it is.
std::string CurrdatAsBytes(std::string text);

// One value of currdat.lst in folder pathcurrdat, or "" (missing file, section or key).
std::string ReadCurrdat(std::string_view pathcurrdat, std::string_view section,
                        std::string_view key);

// One value of the settings file, or ""; the protected keys come back unprotected.
std::string ReadCfg(const Places& places, std::string_view section, std::string_view key);
std::string ReadCfg(const Places& places, const settings_keys::Key& key);

// The settings file read once, for several values of one moment.
class CfgText {
  public:
    explicit CfgText(std::string text) : text_(std::move(text)) {}
    // What ReadCfg(places, key) gives for a key that is not protected: the value cut to
    // 254 bytes, or the key's default when empty.
    std::string Value(const settings_keys::Key& key) const;
    // The value as the file holds it, cut as Value cuts it, without the default: what a box
    // that may be left empty shows. A protected value comes back as it is stored.
    std::string Stored(const settings_keys::Key& key) const;
    // What ReadCfg(places, key) gives, from this one read: the protected keys unprotected
    // with the key in keyFolder.
    std::string Read(const settings_keys::Key& key, const std::string& keyFolder) const;
    // Why the key's value is refused: longer than a value can be read back whole (a hand
    // edit), naming the key; "" when it is not.
    std::string TooLong(const settings_keys::Key& key) const;
    // The value as a whole number of at least minimum, at most maximum (a larger one is
    // maximum); the key's default for anything else.
    int WholeNumber(const settings_keys::Key& key, int minimum, int maximum) const;

    const std::string& text() const { return text_; }
    // Why a settings file that is there was not read (too large, unreadable); "" when it
    // was read or is not there.
    const std::string& problem() const { return problem_; }

  private:
    friend CfgText ReadCfgText(const Places& places);
    std::string text_;
    std::string problem_;
};
CfgText ReadCfgText(const Places& places);

// What tells one version of the settings file from another without reading it: the file
// itself (a rewrite puts a new one in place), its size and its times to the nanosecond.
struct SettingsStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedSeconds = 0;
    std::int64_t changedNanoseconds = 0;
    bool operator==(const SettingsStamp&) const = default;
};
// The settings file's stamp now; nothing when it is not there or cannot be looked at.
std::optional<SettingsStamp> StampSettingsFile(const Places& places);

// A warning, as ssh gives for keys, when the settings file holds a password or key in the
// clear (written by hand) and its group or others may read it; "" otherwise.
std::string PlainSecretReadableByOthers(const Places& places, const CfgText& file);

// One settings value to write.
struct CfgEntry {
    std::string_view section;
    std::string_view key;
    std::string_view value;
    CfgEntry(std::string_view s, std::string_view k, std::string_view v)
        : section(s), key(k), value(v) {}
    CfgEntry(const settings_keys::Key& k, std::string_view v)
        : section(k.section), key(k.name), value(v) {}
};

// Why a value cannot be stored ("Morvent/Pathcurrdat is 320 bytes long; at most 254 ..."),
// or "" when it can: reading cuts every value at 254 bytes.
std::string ValueTooLong(std::string_view section, std::string_view key, std::string_view value);

// Writes all the values in one replacement of the settings file (the protected ones
// protected): all stand afterwards, or none and the file is as it was. Refuses a value
// that would not read back whole, naming its key.
ini::WriteStatus WriteCfgAll(const Places& places, std::span<const CfgEntry> entries);

// Writes one value to the settings file; the protected keys are stored protected.
ini::WriteStatus WriteCfg(const Places& places, std::string_view section, std::string_view key,
                          std::string_view value);
ini::WriteStatus WriteCfg(const Places& places, const settings_keys::Key& key,
                          std::string_view value);

}  // namespace profile_files
